// The keyboard and the first joystick, as the ten handheld keys see them.
//
// Keyboard keys are counted by their hardware position (the X keycode of the
// key event, turned into the key table's code), so bindings do not depend on
// the keyboard layout. Key events reach an InputDevices object only while it
// is acquired and only from its owner window, so typing into another window
// presses nothing. The joystick is read through SDL on the UI thread.
//
// The pressed handheld keys are kept as one atomic snapshot, which ReadKeys
// reads on any thread.
#pragma once

#include <array>
#include <atomic>
#include <string>

#include "frontend/app/key_names.h"

class wxKeyEvent;
class wxWindow;
struct _SDL_Joystick;

class InputDevices {
public:
    InputDevices() = default;
    ~InputDevices();
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;

    // Binds the object to its owner window and opens the first joystick
    // (none is not an error). False with the reason in *why.
    bool Create(wxWindow* owner, std::string* why);
    void Release();

    // On: the owner's key events and the joystick count. Off: everything
    // reads as released.
    void Acquire(bool on);
    bool Acquired() const { return acquired_.load(); }

    // One name per handheld key (A, B, SELECT, START, RIGHT, LEFT, UP,
    // DOWN, R, L); an unknown name is never pressed.
    void SetKeyMap(const std::array<std::string, kHandheldKeys>& names);

    // Bit i set: handheld key i is pressed. Any thread.
    u16 PressedKeys() const { return pressed_.load(); }

    // Reads the joystick into the snapshot (UI thread).
    void PollJoystick();
    // A key pressed and released again between two frames counts as held
    // for one whole frame: this ends that frame.
    void EndFrame();
    bool HasJoystick() const { return joystick_ != nullptr; }

    // The lowest named keyboard key held or pressed since the last call,
    // else the lowest joystick button held, else a joystick direction held;
    // kNoInput when nothing is.
    InputCode FirstPressed();

    // Tab and the arrow keys pressed in the owner window only count as keys
    // and do not move the focus (the Key Config dialog binds them).
    void SetSwallowNavigation(bool on) { swallowNavigation_ = on; }

    // From the program's key event filter, for every key event: counts it
    // for the objects it belongs to. True when the event must go no
    // further.
    static bool FeedKeyEvent(const wxKeyEvent& event);

    // Axis thresholds of the joystick (SDL's axes run from -32768 to 32767).
    static constexpr int kAxisLow = -8192;
    static constexpr int kAxisHigh = 8191;

private:
    void Recompute();
    bool IsPressed(InputCode code) const;

    wxWindow* owner_ = nullptr;
    bool registered_ = false;
    bool sdlJoystick_ = false;
    _SDL_Joystick* joystick_ = nullptr;
    std::array<bool, 256> keyState_{};
    std::array<bool, 256> tapped_{};
    std::array<InputCode, kHandheldKeys> keyCodes_{kNoInput, kNoInput, kNoInput, kNoInput, kNoInput,
                                                   kNoInput, kNoInput, kNoInput, kNoInput, kNoInput};
    int joyX_ = 0, joyY_ = 0;
    u32 joyButtons_ = 0;
    bool swallowNavigation_ = false;
    std::atomic<bool> acquired_{false};
    std::atomic<u16> pressed_{0};
};
