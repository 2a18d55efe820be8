/*
 * Turns key events and joystick readings into pressed_, a mask with one bit for each mapped
 * handheld key. FeedKeyEvent stores keys in the registered objects whose owner is the event's
 * top-level window, PollJoystick stores the stick and buttons, and both finish in Recompute, which
 * tests the mapped codes with IsPressed. A key pressed and released between two frames stays in
 * tapped_ until EndFrame, so it is not lost. Create must come before Acquire(true), because
 * without an owner nothing is acquired.
 */
#include "frontend/app/input_devices.h"

#include <SDL2/SDL.h>
#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <vector>

namespace {

// Every created object, for the key event filter (UI thread only).
std::vector<InputDevices*> Registered;

// X keycodes are evdev codes + 8.
constexpr u32 kXKeycodeOffset = 8;

// Keycode 38 becomes evdev code 30. Keycodes up to 8 give 0, which FeedKeyEvent treats as no key.
u8 KeyCodeOfEvent(const wxKeyEvent& event) {
    const u32 x = event.GetRawKeyFlags();
    return x > kXKeycodeOffset ? KeyCodeOfEvdev(x - kXKeycodeOffset) : 0;
}

bool IsNavigationKey(u8 code) {
    return code == 0x0F || code == 0xC8 || code == 0xCB || code == 0xCD || code == 0xD0;  // Tab, arrows
}

void InitJoystickSubsystem() {
    // The program handles its own signals; SDL must not install handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL otherwise ignores joysticks while no window of its own has the focus, and the windows
    // here belong to wx.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

}  // namespace

InputDevices::~InputDevices() { Release(); }

bool InputDevices::Create(wxWindow* owner, std::string* why) {
    // Makes a second Create start afresh instead of registering the object twice.
    Release();
    if (owner == nullptr) {
        if (why) *why = "no window to read keys for";
        return false;
    }
    owner_ = owner;
    Registered.push_back(this);
    registered_ = true;

    InitJoystickSubsystem();
    // A missing joystick or a failed SDL start is no error: Create still returns true and the
    // keyboard works.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
        sdlJoystick_ = true;
        // The joystick is read frame by frame (PollJoystick); nothing takes
        // events out of SDL's queue, which would otherwise gain one with
        // every move of a stick until it is full.
        SDL_JoystickEventState(SDL_IGNORE);
        for (int i = 0; i < SDL_NumJoysticks() && joystick_ == nullptr; ++i) joystick_ = SDL_JoystickOpen(i);
    }
    return true;
}

void InputDevices::Release() {
    Acquire(false);
    // The joystick is closed before its subsystem is shut down. The cleared pointer and flags let
    // Release run again, as it does from the destructor.
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    if (sdlJoystick_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    sdlJoystick_ = false;
    if (registered_) Registered.erase(std::find(Registered.begin(), Registered.end(), this));
    registered_ = false;
    owner_ = nullptr;
}

void InputDevices::Acquire(bool on) {
    acquired_ = on && owner_ != nullptr;
    // Key releases are not recorded while input is not acquired, so a key held at that moment
    // would otherwise stay down.
    if (!acquired_) {
        keyState_.fill(false);
        tapped_.fill(false);
        joyX_ = joyY_ = 0;
        joyButtons_ = 0;
    }
    Recompute();
}

void InputDevices::SetKeyMap(const std::array<std::string, kHandheldKeys>& names) {
    // The position in names is the bit number in pressed_.
    for (size_t i = 0; i < names.size(); ++i) keyCodes_[i] = ParseKeyName(names[i]);
    Recompute();
}

void InputDevices::PollJoystick() {
    if (joystick_ == nullptr || !acquired_) return;
    SDL_JoystickUpdate();
    // A joystick that cannot be read counts as centred with no button held.
    joyX_ = joyY_ = 0;
    joyButtons_ = 0;
    if (SDL_JoystickGetAttached(joystick_)) {
        if (SDL_JoystickNumAxes(joystick_) > 0) joyX_ = SDL_JoystickGetAxis(joystick_, 0);
        if (SDL_JoystickNumAxes(joystick_) > 1) joyY_ = SDL_JoystickGetAxis(joystick_, 1);
        const int buttons = std::min(SDL_JoystickNumButtons(joystick_), kPadButtons);
        for (int b = 0; b < buttons; ++b)
            if (SDL_JoystickGetButton(joystick_, b)) joyButtons_ |= 1u << b;
    }
    Recompute();
}

void InputDevices::EndFrame() {
    bool any = false;
    for (bool& t : tapped_) {
        any = any || t;
        t = false;
    }
    // Only a dropped tap can change the mask here.
    if (any) Recompute();
}

bool InputDevices::IsPressed(InputCode code) const {
    if (code >= 0 && code < 256) return keyState_[static_cast<size_t>(code)] || tapped_[static_cast<size_t>(code)];
    // Codes below 256 were keys; joystick codes are negative.
    if (code >= 0 || code == kNoInput || joystick_ == nullptr) return false;
    if (code == kPadRight) return joyX_ > kAxisHigh;
    if (code == kPadLeft) return joyX_ < kAxisLow;
    if (code == kPadDown) return joyY_ > kAxisHigh;
    if (code == kPadUp) return joyY_ < kAxisLow;
    // With the directions handled above, clearing the sign bit leaves the button number.
    const u32 button = static_cast<u32>(code) & 0x7FFFFFFFu;
    return button < static_cast<u32>(kPadButtons) && (joyButtons_ >> button & 1) != 0;
}

void InputDevices::Recompute() {
    u16 pressed = 0;
    if (acquired_)
        for (size_t i = 0; i < keyCodes_.size(); ++i)
            if (IsPressed(keyCodes_[i])) pressed |= static_cast<u16>(1u << i);
    pressed_ = pressed;
}

// Keys come before buttons and buttons before axes; among several keys or buttons the lowest code
// wins.
InputCode InputDevices::FirstPressed() {
    InputCode found = kNoInput;
    for (int code = 0; code < 256 && found == kNoInput; ++code)
        if ((keyState_[static_cast<size_t>(code)] || tapped_[static_cast<size_t>(code)]) && IsNamedKey(code))
            found = code;
    // Cleared so that a short tap is reported once; a key still held remains in keyState_.
    tapped_.fill(false);
    if (found != kNoInput || joystick_ == nullptr) return found;
    PollJoystick();
    for (int b = 0; b < kPadButtons; ++b)
        if (joyButtons_ >> b & 1) return kPadButton0 + b;
    if (joyX_ < kAxisLow) return kPadLeft;
    if (joyX_ > kAxisHigh) return kPadRight;
    if (joyY_ < kAxisLow) return kPadUp;
    if (joyY_ > kAxisHigh) return kPadDown;
    return kNoInput;
}

bool InputDevices::FeedKeyEvent(const wxKeyEvent& event) {
    const wxEventType type = event.GetEventType();
    // The char hook counts as a press too; a repeated press only sets the same flags again.
    const bool down = type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK;
    if (!down && type != wxEVT_KEY_UP) return false;
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (window == nullptr) return false;
    wxWindow* top = wxGetTopLevelParent(window);
    const u8 code = KeyCodeOfEvent(event);
    bool swallow = false;
    for (InputDevices* input : Registered) {
        if (input->owner_ != top || !input->acquired_) continue;
        if (code != 0) {
            input->keyState_[code] = down;
            if (down) input->tapped_[code] = true;
            input->Recompute();
        }
        // Navigation keys are recorded as usual and, if the object asks for it, also reported as
        // swallowed, on press and release alike.
        if (input->swallowNavigation_ && IsNavigationKey(code)) swallow = true;
    }
    return swallow;
}
