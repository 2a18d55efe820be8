// Keys as a user presses them (XTest through the X server): the handheld
// keys by key position, counted only while the main window is active, the
// joystick, the accelerators, the Key Config dialog and the hex-only edit.
#include <SDL2/SDL.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "frontend/app/command_ids.h"
#include "frontend/app/hex_edit.h"
#include "frontend/app/key_config_dialog.h"
#include "tests/app/app_fixture.h"
#include "tests/support/child_process.h"

namespace {

using app_test::Cart;
using gui_test::FocusWindow;
using gui_test::HoldKey;
using gui_test::ModalAnswerer;
using gui_test::PumpUntil;

constexpr u16 kA = 1u << 0, kB = 1u << 1, kSelect = 1u << 2, kStart = 1u << 3, kRight = 1u << 4, kUp = 1u << 6,
              kR = 1u << 8;

// A plain window of another kind, with an edit box to type into.
class OtherWindow : public wxFrame {
public:
    explicit OtherWindow(wxWindow* parent = nullptr, long style = wxDEFAULT_FRAME_STYLE)
        : wxFrame(parent, wxID_ANY, "other", wxPoint(700, 100), wxSize(250, 120), style) {
        edit = new wxTextCtrl(this, wxID_ANY);
        Show();
    }
    wxTextCtrl* edit;
};

// GTK popup windows on screen (menus).
int ShownPopups() {
    int n = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next)
        if (gtk_window_get_window_type(GTK_WINDOW(w->data)) == GTK_WINDOW_POPUP && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            ++n;
    g_list_free(windows);
    return n;
}

class InputTest : public app_test::AppTest {
protected:
    // The picture cartridge running in the focused main window, frames as
    // fast as they go.
    void StartFocused(const std::string& cart = Cart("app_picture.gba")) {
        Start(cart, true);
        App().LimitFps = false;
        ASSERT_TRUE(FocusWindow(App().MainWnd));
        ASSERT_TRUE(PumpUntil([&] { return App().Active && App().Input.Acquired(); }));
        ASSERT_TRUE(RunFrames(20));  // the cartridge has drawn and reads its keys
    }
    void TearDown() override {
        if (other_) other_->Destroy();
        AppTest::TearDown();
    }

    // The keys the program read last (it copies KEYINPUT to IWRAM).
    static u16 GameKeys() {
        emu::EmulationLock lock;
        return emu::Peek16(0x03000000).value_or(0);
    }
    static bool Pressed(u16 keys) { return GameKeys() == (emu::kNoKeysPressed & ~keys); }
    bool SeesPressed(u16 keys) {
        return PumpUntil([&] { return Pressed(keys); });
    }
    void Bind(int key, const std::string& name) {
        App().KeyNames[static_cast<size_t>(key)] = name;
        App().Input.SetKeyMap(App().KeyNames);
    }

    OtherWindow* other_ = nullptr;
};

TEST_F(InputTest, KeysPressTheHandheldKeysTheyAreBoundTo) {
    StartFocused();
    Bind(2, "RCONTROL");     // SELECT
    Bind(3, "NUMPADENTER");  // START
    struct Case {
        const char* keysym;
        u16 keys;
    };
    const Case cases[] = {{"v", kA}, {"b", kB}, {"g", kR}, {"Up", kUp}, {"Right", kRight},
                          {"KP_Enter", kStart}, {"Control_R", kSelect}};
    for (const Case& c : cases) {
        ASSERT_TRUE(HoldKey(c.keysym, true)) << c.keysym;
        EXPECT_TRUE(SeesPressed(c.keys)) << c.keysym << ": " << std::hex << GameKeys();
        HoldKey(c.keysym, false);
        EXPECT_TRUE(SeesPressed(0)) << c.keysym;
    }
    // Two at once.
    HoldKey("v", true);
    HoldKey("Up", true);
    EXPECT_TRUE(SeesPressed(kA | kUp));
    HoldKey("v", false);
    HoldKey("Up", false);
    EXPECT_TRUE(SeesPressed(0));
}

TEST_F(InputTest, AKeyTappedBetweenTwoFramesStillCountsForOneFrame) {
    StartFocused();
    Command(cmd::kLimitSpeed);  // frames far apart
    ASSERT_TRUE(App().LimitFps);
    {
        emu::EmulationLock lock;
        emu::Poke16(0x03000004, emu::kNoKeysPressed);
    }
    ASSERT_TRUE(gui_test::PressKey("v"));
    ASSERT_TRUE(RunFrames(2));
    EXPECT_TRUE(Pressed(0));
    emu::EmulationLock lock;
    EXPECT_EQ(emu::Peek16(0x03000004), emu::kNoKeysPressed & ~kA);
}

TEST_F(InputTest, BindingsFollowKeyPositionsWhateverTheLayout) {
    StartFocused();
    // Layouts are the X server's: set one, and the usual one back after.
    struct Layout {
        ~Layout() { testing_support::RunProgram({"/usr/bin/setxkbmap", "us"}); }
    } restore;
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/setxkbmap", "de"}).exitCode, 0);
    const auto query = testing_support::RunProgram({"/usr/bin/setxkbmap", "-query"});
    ASSERT_NE(query.out.find("de"), std::string::npos) << query.out;
    gui_test::SyncWithServer();

    Bind(0, "Z");  // A on the key that says Y on a German keyboard
    // X keycodes: 52 is the key left of X (Z on an American, Y on a German
    // keyboard), 29 the key right of T (Y there, Z here).
    gui_test::HoldKeycode(52, true);
    EXPECT_TRUE(SeesPressed(kA));
    gui_test::HoldKeycode(52, false);
    EXPECT_TRUE(SeesPressed(0));
    gui_test::HoldKeycode(29, true);
    ASSERT_TRUE(RunFrames(5));
    EXPECT_TRUE(Pressed(0));
    gui_test::HoldKeycode(29, false);
}

TEST_F(InputTest, KeysAreReleasedWhenTheMainWindowIsDeactivated) {
    StartFocused();
    App().PWI = false;  // frames go on while another window is active
    ASSERT_TRUE(HoldKey("v", true));
    ASSERT_TRUE(SeesPressed(kA));
    other_ = new OtherWindow;
    ASSERT_TRUE(FocusWindow(other_->edit));
    EXPECT_TRUE(PumpUntil([&] { return !App().Input.Acquired(); }));
    EXPECT_TRUE(SeesPressed(0));  // although the key is still down
    HoldKey("v", false);
}

TEST_F(InputTest, TypingIntoAnotherWindowPressesNoHandheldKey) {
    StartFocused();
    App().PWI = false;
    other_ = new OtherWindow;
    ASSERT_TRUE(FocusWindow(other_->edit));
    for (const char* key : {"v", "b", "Up"}) {
        ASSERT_TRUE(HoldKey(key, true));
        ASSERT_TRUE(RunFrames(3));
        EXPECT_TRUE(Pressed(0)) << key;
        HoldKey(key, false);
    }
    EXPECT_EQ(other_->edit->GetValue(), "vb");
}

TEST_F(InputTest, AcceleratorsRunOnlyEnabledCommandsFromTheMainAndToolWindows) {
    Start("", true);
    ASSERT_TRUE(FocusWindow(App().MainWnd));
    // No cartridge: Run/Stop is gray and F4 does nothing.
    ASSERT_TRUE(gui_test::PressKey("F4"));
    EXPECT_FALSE(App().Running);

    ASSERT_TRUE(Load(Cart("app_picture.gba")));
    App().SetRunning(true);
    App().LimitFps = false;
    ASSERT_TRUE(RunFrames(20));  // the program has drawn its picture and loops
    ASSERT_TRUE(gui_test::PressKey("F4"));
    EXPECT_TRUE(PumpUntil([&] { return !App().Running; }));
    gui_test::PumpPending();
    EXPECT_FALSE(App().Running);  // once, not twice

    // F10 steps a frame in debug mode and leaves the menu bar closed.
    bool fifoLog;
    {
        emu::EmulationLock lock;
        fifoLog = emu::GetLogFifo();
    }
    ASSERT_TRUE(gui_test::PressKey("F10"));  // gray: nothing
    gui_test::PumpPending();
    EXPECT_EQ(ShownPopups(), 0);
    App().SetDebugMode(true);
    auto reads = [] {
        emu::EmulationLock lock;
        return emu::Peek32(0x03000008).value_or(0);
    };
    const u32 before = reads();
    ASSERT_TRUE(gui_test::PressKey("F10"));
    // A frame's worth of the program's loop ran: some 4700 passes (a line
    // is worth about 20).
    EXPECT_TRUE(PumpUntil([&] { return reads() - before > 4000; }));
    gui_test::PumpPending();
    EXPECT_EQ(ShownPopups(), 0);
    ASSERT_TRUE(gui_test::PressKey("s", gui_test::kControl | gui_test::kShift | gui_test::kAlt));
    EXPECT_TRUE(PumpUntil([&] {
        emu::EmulationLock lock;
        return emu::GetLogFifo() != fifoLog;
    }));
    {
        emu::EmulationLock lock;
        emu::SetLogFifo(fifoLog);
    }

    // From a tool window too, and its keys press no handheld key.
    other_ = new OtherWindow(App().MainWnd, wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
    ASSERT_TRUE(FocusWindow(other_->edit));
    ASSERT_TRUE(gui_test::PressKey("F4"));
    EXPECT_TRUE(PumpUntil([&] { return App().Running.load(); }));
    EXPECT_EQ(App().Input.PressedKeys(), 0);
    other_->Destroy();

    // Not from a window that is no tool window.
    other_ = new OtherWindow;
    ASSERT_TRUE(FocusWindow(other_->edit));
    ASSERT_TRUE(gui_test::PressKey("F4"));
    gui_test::PumpPending();
    EXPECT_TRUE(App().Running);
}

TEST_F(InputTest, AltF4ClosesTheProgram) {
    Start("", true);
    ASSERT_TRUE(FocusWindow(App().MainWnd));
    ASSERT_TRUE(gui_test::PressKey("F4", gui_test::kAlt));
    EXPECT_TRUE(PumpUntil([&] { return quitCalled_; }));
}

// Drives the Key Config dialog once it shows: `drive` gets the dialog and
// ends by clicking OK or Cancel.
class KeyConfigDriver {
public:
    explicit KeyConfigDriver(std::function<void(KeyConfigDialog*)> drive)
        : hook_([this, drive](wxDialog* d) {
              auto* dialog = dynamic_cast<KeyConfigDialog*>(d);
              if (dialog == nullptr) return wxID_CANCEL;
              ++shown;
              wxTheApp->CallAfter([dialog, drive] { drive(dialog); });
              return wxID_NONE;
          }) {}
    int shown = 0;

private:
    ModalAnswerer hook_;
};

wxString Label(KeyConfigDialog* dialog, int key) {
    return gui_test::FindControl<wxButton>(dialog, KeyConfigDialog::kFirstButton + key)->GetLabel();
}

// Selects a key's button and holds a key until the button shows its name.
bool BindByKey(KeyConfigDialog* dialog, int key, const char* keysym, const wxString& name) {
    auto* button = gui_test::FindControl<wxButton>(dialog, KeyConfigDialog::kFirstButton + key);
    if (!FocusWindow(button) || !gui_test::ClickButton(dialog, button->GetId())) return false;
    if (!PumpUntil([&] { return dialog->Selected() == key; }) || !HoldKey(keysym, true)) return false;
    const bool bound = PumpUntil([&] { return button->GetLabel() == name; });
    HoldKey(keysym, false);
    return bound;
}

TEST_F(InputTest, KeyConfigBindsByPressingAndKeepsTheNamesOnOk) {
    StartFocused();
    bool checked = false;
    KeyConfigDriver driver([&](KeyConfigDialog* dialog) {
        EXPECT_EQ(dialog->GetTitle(), "Key Config");
        for (int i = 0; i < kHandheldKeys; ++i) EXPECT_EQ(Label(dialog, i), kDefaultKeyNames[i]);
        EXPECT_EQ(gui_test::FindControl<wxTextCtrl>(dialog, KeyConfigDialog::kPaddle)->GetValue(), "no");
        // A key the name table lacks (Print, Escape) is not offered: it
        // could never be read back.
        gui_test::ClickButton(dialog, KeyConfigDialog::kFirstButton);
        EXPECT_TRUE(PumpUntil([&] { return dialog->Selected() == 0; }));
        EXPECT_TRUE(FocusWindow(gui_test::FindById(dialog, KeyConfigDialog::kFirstButton)));
        HoldKey("Print", true);
        for (int i = 0; i < 20; ++i) gui_test::PumpPending();
        EXPECT_EQ(Label(dialog, 0), "V");
        HoldKey("Print", false);
        EXPECT_TRUE(BindByKey(dialog, 0, "k", "K"));
        // Arrows and Tab bind too, and leave the focus where it is.
        EXPECT_TRUE(BindByKey(dialog, 1, "Down", "DOWN"));
        EXPECT_EQ(wxWindow::FindFocus(), gui_test::FindById(dialog, KeyConfigDialog::kFirstButton + 1));
        EXPECT_TRUE(BindByKey(dialog, 2, "Tab", "TAB"));
        EXPECT_EQ(wxWindow::FindFocus(), gui_test::FindById(dialog, KeyConfigDialog::kFirstButton + 2));
        EXPECT_TRUE(BindByKey(dialog, 3, "KP_Enter", "NUMPADENTER"));
        checked = true;
        gui_test::ClickButton(dialog, wxID_OK);
    });
    Command(cmd::kKeys);
    ASSERT_TRUE(PumpUntil([&] { return checked && !App().ModalOpen(); }));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(App().KeyNames[0], "K");
    EXPECT_EQ(App().KeyNames[1], "DOWN");
    EXPECT_EQ(App().KeyNames[2], "TAB");
    EXPECT_EQ(App().KeyNames[3], "NUMPADENTER");
    EXPECT_EQ(App().KeyNames[4], "RIGHT");
    // The new map is in use.
    ASSERT_TRUE(FocusWindow(App().MainWnd));
    HoldKey("k", true);
    EXPECT_TRUE(SeesPressed(kA));
    HoldKey("k", false);
    EXPECT_TRUE(SeesPressed(0));
}

TEST_F(InputTest, KeyConfigCancelKeepsTheOldNames) {
    StartFocused();
    bool done = false;
    KeyConfigDriver driver([&](KeyConfigDialog* dialog) {
        EXPECT_TRUE(BindByKey(dialog, 0, "x", "X"));
        done = true;
        gui_test::ClickButton(dialog, wxID_CANCEL);
    });
    Command(cmd::kKeys);
    ASSERT_TRUE(PumpUntil([&] { return done && !App().ModalOpen(); }));
    EXPECT_EQ(App().KeyNames[0], "V");
    ASSERT_TRUE(FocusWindow(App().MainWnd));
    HoldKey("v", true);
    EXPECT_TRUE(SeesPressed(kA));
    HoldKey("v", false);
}

// Attaches a virtual game pad of two axes and eight buttons to SDL's
// joystick subsystem (started here) and opens it.
void AttachVirtualPad(int& device, SDL_Joystick*& pad) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    pad = SDL_JoystickOpen(device);
    ASSERT_NE(pad, nullptr);
}

TEST_F(InputTest, TheFirstJoystickPressesKeysByButtonAndAxis) {
    int device = -1;
    SDL_Joystick* pad = nullptr;
    ASSERT_NO_FATAL_FAILURE(AttachVirtualPad(device, pad));
    StartFocused();
    EXPECT_TRUE(App().Input.HasJoystick());
    Bind(0, "PAD 3");
    Bind(4, "PAD RIGHT");
    Bind(6, "PAD UP");
    struct Case {
        int button, x, y;
        u16 keys;
    };
    const Case cases[] = {
        {3, 0, 0, kA},
        {-1, 9000, 0, kRight},
        {-1, 8191, 0, 0},  // at the threshold: still centred
        {-1, 0, -8193, kUp},
        {-1, 0, -8192, 0},
        {3, 20000, -20000, kA | kRight | kUp},
        {2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (int b = 0; b < 8; ++b) SDL_JoystickSetVirtualButton(pad, b, b == c.button);
        SDL_JoystickSetVirtualAxis(pad, 0, static_cast<Sint16>(c.x));
        SDL_JoystickSetVirtualAxis(pad, 1, static_cast<Sint16>(c.y));
        EXPECT_TRUE(SeesPressed(c.keys)) << c.button << " " << c.x << " " << c.y;
    }
    SDL_JoystickSetVirtualButton(pad, 2, 0);

    // Key Config says there is one, and binds by its buttons.
    bool done = false;
    KeyConfigDriver driver([&](KeyConfigDialog* dialog) {
        EXPECT_EQ(gui_test::FindControl<wxTextCtrl>(dialog, KeyConfigDialog::kPaddle)->GetValue(), "yes");
        EXPECT_TRUE(FocusWindow(gui_test::FindById(dialog, KeyConfigDialog::kFirstButton + 1)));
        gui_test::ClickButton(dialog, KeyConfigDialog::kFirstButton + 1);
        EXPECT_TRUE(PumpUntil([&] { return dialog->Selected() == 1; }));
        SDL_JoystickSetVirtualButton(pad, 5, 1);
        EXPECT_TRUE(PumpUntil([&] { return Label(dialog, 1) == "PAD 5"; }));
        SDL_JoystickSetVirtualButton(pad, 5, 0);
        done = true;
        gui_test::ClickButton(dialog, wxID_OK);
    });
    Command(cmd::kKeys);
    EXPECT_TRUE(PumpUntil([&] { return done && !App().ModalOpen(); }));
    EXPECT_EQ(App().KeyNames[1], "PAD 5");

    // A joystick that cannot be read any more counts as centred.
    ASSERT_TRUE(FocusWindow(App().MainWnd));
    SDL_JoystickSetVirtualAxis(pad, 0, 20000);
    EXPECT_TRUE(SeesPressed(kRight));
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(device);
    EXPECT_TRUE(SeesPressed(0));
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// The joystick is read frame by frame; SDL must not also keep an event for
// every move of it, which nothing takes out of its queue: over a session
// of play a stick's jitter would fill the queue (65535 events).
TEST_F(InputTest, AJoystickMovingEveryFrameLeavesNothingQueuedInSdl) {
    int device = -1;
    SDL_Joystick* pad = nullptr;
    ASSERT_NO_FATAL_FAILURE(AttachVirtualPad(device, pad));
    StartFocused();
    ASSERT_TRUE(App().Input.HasJoystick());
    auto queued = [] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT); };
    const int before = queued();
    for (int i = 0; i < 60; ++i) {
        SDL_JoystickSetVirtualAxis(pad, 0, static_cast<Sint16>(i * 300));
        SDL_JoystickSetVirtualButton(pad, i % 8, static_cast<Uint8>(i & 1));
        ASSERT_TRUE(RunFrames(1));
    }
    EXPECT_LE(queued(), before);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

class HexEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "hex", wxPoint(100, 100), wxSize(300, 120));
        auto* panel = new wxPanel(frame_);
        hex_ = new HexEdit(panel, 1234, 8);
        plain_ = new wxTextCtrl(panel, wxID_ANY, "BEEF");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(hex_, 0, wxEXPAND);
        sizer->Add(plain_, 0, wxEXPAND);
        panel->SetSizer(sizer);
        frame_->Show();
        ASSERT_TRUE(FocusWindow(hex_));
    }
    void TearDown() override {
        frame_->Destroy();
        gui_test::PumpPending();
    }
    void Type(std::initializer_list<const char*> keys, int modifiers = gui_test::kNone) {
        for (const char* k : keys) ASSERT_TRUE(gui_test::PressKey(k, modifiers)) << k;
        gui_test::PumpPending();
    }
    // Whether the edit comes to hold text.
    bool Shows(const wxString& text) {
        return PumpUntil([&] { return hex_->GetValue() == text; });
    }
    wxFrame* frame_ = nullptr;
    HexEdit* hex_ = nullptr;
    wxTextCtrl* plain_ = nullptr;
};

TEST_F(HexEditTest, TakesHexDigitsOnlyInUpperCase) {
    Type({"1", "a", "minus", "g", "space", "f", "9", "period"});
    Type({"c"}, gui_test::kShift);
    EXPECT_TRUE(Shows("1AF9C")) << hex_->GetValue();
    Type({"BackSpace"});
    EXPECT_TRUE(Shows("1AF9")) << hex_->GetValue();
    Type({"Left", "Left", "b"});
    EXPECT_TRUE(Shows("1ABF9")) << hex_->GetValue();
    Type({"d", "e", "a", "d", "0", "1"});  // eight at most
    EXPECT_TRUE(Shows("1ABDEAF9")) << hex_->GetValue();
}

TEST_F(HexEditTest, RefusesEveryWayOfPasting) {
    hex_->ChangeValue("12");
    hex_->SetInsertionPointEnd();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("DEAD"));
    wxTheClipboard->Close();
    Type({"v"}, gui_test::kControl);
    Type({"Insert"}, gui_test::kShift);
    EXPECT_EQ(hex_->GetValue(), "12");
    // The middle button pastes the selection: select in the other box first.
    plain_->SetSelection(0, 4);
    gui_test::PumpPending();
    gui_test::Click(hex_, wxPoint(5, 5), 2);
    gui_test::PumpPending();
    EXPECT_EQ(hex_->GetValue(), "12");
    // The right button opens no menu (the one that holds Paste).
    gui_test::Click(hex_, wxPoint(5, 5), 3);
    gui_test::PumpPending();
    EXPECT_EQ(ShownPopups(), 0);
    // Copying out still works.
    hex_->SelectAll();
    Type({"c"}, gui_test::kControl);
    wxString copied;
    EXPECT_TRUE(PumpUntil([&] {
        wxTextDataObject text;
        if (!wxTheClipboard->Open()) return false;
        if (wxTheClipboard->GetData(text)) copied = text.GetText();
        wxTheClipboard->Close();
        return copied == "12";
    })) << copied;
}

}  // namespace
