// The main window in process: titles and status texts, the menu's states
// through the cartridge commands and debug mode, recents, zoom, frame skip,
// the ROM information, BIOS and savestate commands, the main loop's frames
// and its shut-down.
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <thread>

#include "frontend/app/command_ids.h"
#include "frontend/app/display_panel.h"
#include "frontend/app/rom_info_dialog.h"
#include "frontend/debugger/tool_windows.h"
#include "tests/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/frame_output.h"
#include "tests/support/gui/screenshot.h"

namespace {

using app_test::AppTest;
using app_test::Cart;
using gui_test::ModalAnswerer;
using gui_test::PumpUntil;
using testing_support::TempDir;

// A message box's texts as the user saw them.
struct Box {
    std::string title, text, detail;
};

// Answers every message box with `answer` and keeps what it said; file
// dialogs are accepted with the next of `paths` (cancelled when none is
// left).
class Answers {
public:
    explicit Answers(int answer = wxID_OK, std::vector<std::string> paths = {})
        : answer_(answer), paths_(std::move(paths)), hook_([this](wxDialog* d) { return Answer(d); }) {}

    std::vector<Box> boxes;
    int fileDialogs = 0;

private:
    int Answer(wxDialog* dialog) {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back({box->GetTitle().utf8_string(), box->GetMessage().utf8_string(),
                             box->GetExtendedMessage().utf8_string()});
            return answer_;
        }
        ++fileDialogs;
        if (paths_.empty()) return wxID_CANCEL;
        const std::string path = paths_.front();
        paths_.erase(paths_.begin());
        return gui_test::AcceptFileDialog(dialog, path);
    }

    int answer_;
    std::vector<std::string> paths_;
    ModalAnswerer hook_;
};

// The commands that are grayed, and the popups that are, in a menu state.
std::set<int> Grayed(const app_test::MenuState& m) {
    std::set<int> grayed;
    for (const auto& [command, item] : m.items)
        if (!item.enabled) grayed.insert(command);
    return grayed;
}
std::set<int> Checked(const app_test::MenuState& m) {
    std::set<int> checked;
    for (const auto& [command, item] : m.items)
        if (item.checked) checked.insert(command);
    return checked;
}
std::set<std::string> GrayedPopups(const app_test::MenuState& m) {
    std::set<std::string> grayed;
    for (const auto& [caption, enabled] : m.popupsEnabled)
        if (!enabled) grayed.insert(caption);
    return grayed;
}

const std::set<int> kNeverEnabled = {cmd::kRemoveCartridge, cmd::kPriorityHighest, cmd::kViewSource, cmd::kAbout};
const std::set<int> kCartridgeItems = {cmd::kReload,   cmd::kRomInfo,  cmd::kRunStop,
                                       cmd::kReset,    cmd::kLoadState, cmd::kSaveState};
const std::set<int> kCaptureItems = {cmd::kScreenshotFile, cmd::kScreenshotClipboard, cmd::kAviStart,
                                     cmd::kAviStop};
const std::set<int> kStepItems = {cmd::kStepInto, cmd::kStepOver, cmd::kStepLine, cmd::kStepFrame};

std::set<int> Union(std::initializer_list<std::set<int>> sets) {
    std::set<int> all;
    for (const auto& s : sets) all.insert(s.begin(), s.end());
    return all;
}

// The test cartridge with a header of our own: title, game code, maker,
// version, unit code and device type, and a correct complement.
std::string CartWithHeader(const TempDir& dir) {
    std::vector<u8> image = testing_support::ReadBytes(Cart("app_picture.gba"));
    const char title[12] = {'M', 'I', 'R', 'E', 'L', 'O', ' ', 'T', 'E', 'S', 'T', 0};
    std::copy(title, title + 12, image.begin() + 0xA0);
    const char code[4] = {'A', 'M', 'R', 'E'};
    std::copy(code, code + 4, image.begin() + 0xAC);
    image[0xB0] = '0';
    image[0xB1] = '1';
    image[0xB3] = 0x12;
    image[0xB4] = 0x80;
    image[0xBC] = 0x03;
    u32 sum = 0;
    for (u32 i = 0xA0; i <= 0xBC; ++i) sum += image[i];
    image[0xBD] = static_cast<u8>(0u - sum - 0x19);
    const std::string path = dir.Path("header test.gba");
    testing_support::WriteBytes(path, image);
    return path;
}

TEST_F(AppTest, StartsWithoutACartridgeStoppedAndBlack) {
    Start();
    EXPECT_EQ(Window().GetTitle(), "MIRELO");
    EXPECT_EQ(Window().StateText(), "state : stopped");
    EXPECT_EQ(Window().FpsText(), "FPS : 0");
    EXPECT_FALSE(App().Running);
    for (u32 p : Window().Picture()->Pixels()) ASSERT_EQ(p, 0xFF000000u);
    EXPECT_EQ(Window().Picture()->GetSize(), wxSize(240, 160));
    const u64 before = App().TotalFrames;
    gui_test::PumpPending();
    EXPECT_EQ(App().TotalFrames, before);

    // The first start's defaults: speed limit, pause when inactive, sound,
    // medium latency, normal priority, no frame skip, the built-in BIOS.
    const auto menu = app_test::ReadMenu(Window());
    EXPECT_EQ(Checked(menu), (std::set<int>{cmd::kPauseWhenInactive, cmd::kLimitSpeed, cmd::kPriorityNormal,
                                            cmd::kSoundEnable, cmd::kLatencyMedium, cmd::kBiosInternal,
                                            cmd::kFrameSkip0}));
    EXPECT_EQ(Grayed(menu), Union({kNeverEnabled, kCartridgeItems, kCaptureItems, kStepItems,
                                   {cmd::kRecentsReset, cmd::kUpdateDialogs}}));
    EXPECT_EQ(GrayedPopups(menu), (std::set<std::string>{"&New Game", "Screenshot", "Video Capture", "View", "&Help"}));
    // Every documented item is there, checkable where it carries a mark.
    EXPECT_EQ(menu.items.size(), 60u);
    for (int c : {cmd::kVSync, cmd::kFrameSkip29, cmd::kViewConsole, cmd::kOnTopDebug, cmd::kBootFromBios})
        EXPECT_TRUE(menu.items.at(c).checkable) << c;
    EXPECT_FALSE(menu.items.at(cmd::kLoad).checkable);
}

TEST_F(AppTest, MenuStatesFollowLoadsFailuresReloadNewGameAndDebugMode) {
    TempDir dir;
    const std::string bad = dir.Path("broken.zip");
    testing_support::WriteBytes(bad, testing_support::Pattern(100, 1));
    Start();
    const auto started = app_test::ReadMenu(Window());
    const std::set<int> loadedGray =
        Union({kNeverEnabled, kStepItems, {cmd::kUpdateDialogs, cmd::kAviStop}});
    const std::set<std::string> loadedGrayPopups = {"&New Game", "View", "&Help"};

    {
        Answers answers;
        EXPECT_FALSE(App().LoadRom(bad, false));
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "MIRELO ERROR");
        EXPECT_EQ(answers.boxes[0].text, "Can't open file !");
        EXPECT_FALSE(answers.boxes[0].detail.empty());
    }
    EXPECT_EQ(Window().GetTitle(), "MIRELO");
    EXPECT_EQ(Grayed(app_test::ReadMenu(Window())), Grayed(started));
    EXPECT_FALSE(emu::HasCartridge());

    ASSERT_TRUE(Load(Cart("app_picture.gba")));
    App().SetRunning(true);
    EXPECT_EQ(Window().GetTitle(), "MIRELO - app_picture.gba");
    EXPECT_EQ(Window().StateText(), "state : running");
    auto menu = app_test::ReadMenu(Window());
    EXPECT_EQ(Grayed(menu), loadedGray);
    EXPECT_EQ(GrayedPopups(menu), loadedGrayPopups);
    EXPECT_TRUE(emu::HasCartridge());
    // The cartridge's folder is the current folder.
    EXPECT_EQ(std::filesystem::current_path().string() + "/", std::string(MIRELO_CART_DIR) + "/");

    Command(cmd::kReload);
    EXPECT_TRUE(emu::HasCartridge());
    EXPECT_EQ(Grayed(app_test::ReadMenu(Window())), loadedGray);

    {
        Answers answers(wxID_YES);
        Command(cmd::kNewGame32);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "Confirmation");
        EXPECT_EQ(answers.boxes[0].text, "A rom is currently loaded. Are you sure you want to lose your game ?");
    }
    EXPECT_EQ(Window().GetTitle(), "New rom 32 mbits");
    EXPECT_FALSE(App().Running);
    EXPECT_EQ(Grayed(app_test::ReadMenu(Window())), loadedGray);  // capture items kept from the load

    Command(cmd::kDebugEnable);
    menu = app_test::ReadMenu(Window());
    EXPECT_EQ(Grayed(menu), Union({kNeverEnabled, {cmd::kAviStop}}));
    EXPECT_EQ(GrayedPopups(menu), (std::set<std::string>{"&New Game", "&Help"}));
    EXPECT_TRUE(menu.items.at(cmd::kDebugEnable).checked);
    EXPECT_TRUE(menu.items.at(cmd::kUpdateDialogs).checked);
    EXPECT_TRUE(emu::InDebugMode());

    Command(cmd::kDebugEnable);
    menu = app_test::ReadMenu(Window());
    EXPECT_EQ(Grayed(menu), loadedGray);
    EXPECT_FALSE(menu.items.at(cmd::kDebugEnable).checked);
    EXPECT_FALSE(menu.items.at(cmd::kUpdateDialogs).checked);
    EXPECT_FALSE(emu::InDebugMode());

    // A reload that fails leaves no cartridge and grays everything again.
    const std::string copy = dir.Path("copy.gba");
    std::filesystem::copy_file(Cart("app_picture.gba"), copy);
    ASSERT_TRUE(Load(copy));
    std::filesystem::remove(copy);
    {
        Answers answers;
        Command(cmd::kReload);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].text, "Can't open file !");
    }
    EXPECT_EQ(Window().GetTitle(), "MIRELO");
    EXPECT_EQ(App().Rom, nullptr);
    EXPECT_FALSE(emu::HasCartridge());
    std::set<int> grayAgain = Grayed(started);
    grayAgain.erase(cmd::kRecentsReset);  // the list keeps the loads
    EXPECT_EQ(Grayed(app_test::ReadMenu(Window())), grayAgain);
}

TEST_F(AppTest, NewGameWithoutALoadedCartridgeKeepsTheCaptureItemsGray) {
    Start();
    Command(cmd::kNewGame32);
    EXPECT_EQ(Window().GetTitle(), "New rom 32 mbits");
    const auto menu = app_test::ReadMenu(Window());
    EXPECT_EQ(Grayed(menu), Union({kNeverEnabled, kCaptureItems, kStepItems, {cmd::kUpdateDialogs, cmd::kRecentsReset}}));
    EXPECT_FALSE(menu.popupsEnabled.at("Screenshot"));

    // Answering No keeps the game.
    Answers answers(wxID_NO);
    Command(cmd::kNewGame32);
    EXPECT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(App().Rom, nullptr);
}

TEST_F(AppTest, ACartridgeOnTheCommandLineRunsAndIsShown) {
    Start(Cart("app_picture.gba"));
    EXPECT_EQ(Window().GetTitle(), "MIRELO - app_picture.gba");
    EXPECT_TRUE(App().Running);
    ASSERT_TRUE(RunFrames(20));
    std::vector<u16> frame;
    {
        emu::EmulationLock lock;
        const auto fb = emu::FrameBuffer();
        frame.assign(fb.begin(), fb.end());
    }
    const auto& pixels = Window().Picture()->Pixels();
    for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(pixels[i], PixelToArgb(frame[i])) << i;
    // The picture is the cartridge's (not black).
    EXPECT_NE(pixels[1], 0xFF000000u);
    EXPECT_EQ(App().Recent[0], Cart("app_picture.gba"));
}

// Whether the screen shows only black where the picture is.
bool ScreenShowsBlack(wxWindow* picture) {
    const wxImage shot = gui_test::CaptureScreen(picture->GetScreenRect());
    if (!shot.IsOk()) return false;
    const unsigned char* rgb = shot.GetData();
    return std::all_of(rgb, rgb + static_cast<size_t>(shot.GetWidth()) * shot.GetHeight() * 3,
                       [](unsigned char c) { return c == 0; });
}

// A load or reload that fails while a game runs: the cartridge is gone, and
// so is its picture, on the screen at once and after a zoom repaints it.
struct FailedLoad {
    const char* name;
    bool reload;  // F2 on a cartridge whose file went; else Load of a text file named .gba
};
void PrintTo(const FailedLoad& c, std::ostream* os) { *os << c.name; }

class PictureAfterAFailedLoad : public AppTest, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(PictureAfterAFailedLoad, TurnsBlackAtOnceAndStaysBlackAtAnotherZoom) {
    TempDir dir;
    const std::string game = dir.Path("game.gba");
    std::filesystem::copy_file(Cart("app_picture.gba"), game);
    const std::string notes = dir.Path("notes.gba");
    std::ofstream(notes) << "Not a cartridge: notes kept under a cartridge's name.\n";

    Start(game);
    wxWindow* picture = Window().Picture();
    ASSERT_TRUE(RunFrames(20));
    ASSERT_TRUE(PumpUntil([&] { return !ScreenShowsBlack(picture); })) << "the game's picture is not on the screen";
    {
        Answers answers(wxID_OK, {notes});
        if (GetParam().reload) {
            std::filesystem::remove(game);
            ASSERT_TRUE(gui_test::FocusWindow(&Window()));
            ASSERT_TRUE(gui_test::PressKey("F2"));
        } else {
            Command(cmd::kLoadAndRun);
        }
        ASSERT_TRUE(PumpUntil([&] { return !answers.boxes.empty(); }));
        EXPECT_EQ(answers.boxes[0].text, "Can't open file !");
    }
    EXPECT_EQ(Window().GetTitle(), "MIRELO");
    EXPECT_EQ(Window().StateText(), "state : stopped");
    EXPECT_TRUE(PumpUntil([&] { return ScreenShowsBlack(picture); })) << "the old game's picture stays";
    gui_test::SaveScreenshot(&Window(), std::string("failed-") + (GetParam().reload ? "reload" : "load") + ".png");

    Command(cmd::kZoom1 + 1);
    EXPECT_TRUE(PumpUntil([&] { return picture->GetSize() == wxSize(480, 320) && ScreenShowsBlack(picture); }))
        << "after the zoom the old picture is back";
}

INSTANTIATE_TEST_SUITE_P(AppTest, PictureAfterAFailedLoad,
                         ::testing::Values(FailedLoad{"LoadOfATextFile", false},
                                           FailedLoad{"ReloadOfADeletedCartridge", true}),
                         [](const ::testing::TestParamInfo<FailedLoad>& info) { return info.param.name; });

TEST_F(AppTest, ABlankCommandLineLoadsNothing) {
    Start("   ");
    EXPECT_EQ(App().Rom, nullptr);
    EXPECT_FALSE(App().Running);
}

TEST_F(AppTest, TheLoadCommandsAskForTheFileAndRunOrStop) {
    Start();
    {
        Answers answers(wxID_OK, {Cart("app_picture.gba")});
        Command(cmd::kLoad);
        EXPECT_EQ(answers.fileDialogs, 1);
    }
    EXPECT_NE(App().Rom, nullptr);
    EXPECT_FALSE(App().Running);
    EXPECT_EQ(App().RomPath, std::string(MIRELO_CART_DIR) + "/");
    {
        Answers answers(wxID_OK, {Cart("counter.gba")});
        Command(cmd::kLoadAndRun);
        EXPECT_TRUE(answers.boxes.empty());  // the load commands never ask
    }
    EXPECT_EQ(Window().GetTitle(), "MIRELO - counter.gba");
    EXPECT_TRUE(App().Running);
    {
        Answers cancel;  // no path: the dialog is cancelled
        Command(cmd::kLoad);
        EXPECT_EQ(cancel.fileDialogs, 1);
    }
    EXPECT_EQ(Window().GetTitle(), "MIRELO - counter.gba");
    EXPECT_TRUE(App().Running);
}

TEST_F(AppTest, RecentsPutTheChosenEntryFirstAndShiftTheRest) {
    TempDir dir;
    std::vector<std::string> carts;
    for (int i = 0; i < 11; ++i) {
        carts.push_back(dir.Path("game" + std::to_string(i) + ".gba"));
        std::filesystem::copy_file(Cart("counter.gba"), carts.back());
    }
    Start();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Load(carts[i]));
    // Loading the newest again changes nothing.
    ASSERT_TRUE(Load(carts[4]));
    EXPECT_EQ(App().Recent[0], carts[4]);
    EXPECT_EQ(App().Recent[1], carts[3]);
    EXPECT_EQ(App().Recent[5], "");

    Command(cmd::kRecentFirst + 3);  // carts[1]
    EXPECT_EQ(App().Recent[0], carts[1]);
    EXPECT_EQ(App().Recent[1], carts[4]);
    EXPECT_EQ(App().Recent[4], carts[1]);
    EXPECT_EQ(App().Recent[5], carts[0]);
    EXPECT_TRUE(App().Running);
    EXPECT_EQ(Window().GetTitle(), "MIRELO - game1.gba");
    const wxMenuItem* first = Window().FindCommandItem(cmd::kRecentFirst);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetItemLabelText(), "game1.gba");
    EXPECT_NE(Window().FindCommandItem(cmd::kRecentFirst + 5), nullptr);
    EXPECT_EQ(Window().FindCommandItem(cmd::kRecentFirst + 6), nullptr);

    // Ten at most: the oldest drops out (duplicates included).
    for (int i = 5; i < 11; ++i) ASSERT_TRUE(Load(carts[i]));
    EXPECT_EQ(App().Recent[0], carts[10]);
    EXPECT_EQ(App().Recent[6], carts[1]);
    EXPECT_EQ(App().Recent[9], carts[2]);
    EXPECT_EQ(std::count(App().Recent.begin(), App().Recent.end(), carts[0]), 0);
    EXPECT_NE(Window().FindCommandItem(cmd::kRecentLast), nullptr);

    Command(cmd::kRecentsReset);
    for (const std::string& r : App().Recent) EXPECT_EQ(r, "");
    EXPECT_EQ(Window().FindCommandItem(cmd::kRecentFirst), nullptr);
    EXPECT_FALSE(Window().FindCommandItem(cmd::kRecentsReset)->IsEnabled());
}

TEST_F(AppTest, ThePictureIs240By160TimesTheZoom) {
    Start(Cart("app_picture.gba"));
    for (int n : {2, 4, 3, 1}) {
        Command(cmd::kZoom1 + n - 1);
        const wxSize want(240 * n, 160 * n);
        EXPECT_TRUE(PumpUntil([&] {
            return Window().Picture()->GetSize() == want && Window().GetClientSize().y == want.y;
        })) << "zoom " << n << ": " << Window().Picture()->GetSize().x << "x" << Window().Picture()->GetSize().y;
        EXPECT_GE(Window().GetClientSize().x, want.x);
        EXPECT_EQ(App().MainWindowWidth, want.x);
        EXPECT_EQ(App().MainWindowHeight, want.y);
    }
}

TEST_F(AppTest, ASavedZoomFillsThePictureFromTheStart) {
    {
        std::ofstream ini(SettingsFile());
        ini << "[SCREEN]\nMainWindowWidth=480\nMainWindowHeight=320\n";
    }
    Start(Cart("app_picture.gba"));
    EXPECT_TRUE(PumpUntil([&] { return Window().IsShownOnScreen(); }));
    EXPECT_TRUE(PumpUntil([&] { return Window().Picture()->GetSize() == wxSize(480, 320); }))
        << Window().Picture()->GetSize().x << "x" << Window().Picture()->GetSize().y;
    EXPECT_EQ(Window().GetClientSize().y, 320);
}

// How dark each pixel is against the picture's most common colour (its
// background): text compared this way does not depend on the shade a theme
// gives an active or an inactive window.
std::vector<int> Ink(const wxImage& image) {
    std::map<u32, int> counts;
    const unsigned char* rgb = image.GetData();
    const size_t n = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
    auto luma = [&](size_t i) { return (rgb[3 * i] * 299 + rgb[3 * i + 1] * 587 + rgb[3 * i + 2] * 114) / 1000; };
    for (size_t i = 0; i < n; ++i) ++counts[(rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2]];
    const u32 bg = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                       return a.second < b.second;
                   })->first;
    const int bgLuma = (static_cast<int>(bg >> 16) * 299 + static_cast<int>((bg >> 8) & 0xFF) * 587 +
                        static_cast<int>(bg & 0xFF) * 114) /
                       1000;
    std::vector<int> ink(n);
    for (size_t i = 0; i < n; ++i) ink[i] = std::abs(bgLuma - luma(i));
    return ink;
}

// What the screen shows of a status bar part's text: the box from the
// part's left edge as wide as the text and a margin on each side, the bar's
// whole height.
wxImage PartTextOnScreen(wxStatusBar* bar, int part, const wxString& text) {
    wxRect field;
    if (!bar->GetFieldRect(part, field)) return {};
    const wxRect box(bar->ClientToScreen(wxPoint(field.x, 0)),
                     wxSize(bar->GetTextExtent(text).x + 8, bar->GetClientSize().y));
    return gui_test::CaptureScreen(box);
}

// The same text as a status bar draws it with room to spare, in a window of
// the test's own set apart from `avoid`.
wxImage TextAsAStatusBarDrawsIt(const wxString& text, const wxRect& avoid) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "reference", wxPoint(avoid.x, avoid.GetBottom() + 60),
                              wxSize(700, 120));
    wxStatusBar* bar = frame->CreateStatusBar(1, wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP);
    bar->SetStatusText(text);
    frame->Show();
    wxImage shot;
    if (gui_test::WaitUntilFramed(frame) && PumpUntil([&] { return frame->IsShownOnScreen(); })) {
        if (frame->GetScreenRect().Intersects(avoid)) frame->Move(avoid.x, avoid.GetBottom() + 60);
        // Painted when its text shows (ink at the left of the part).
        PumpUntil([&] {
            shot = PartTextOnScreen(bar, 0, text);
            const std::vector<int> ink = Ink(shot);
            return std::any_of(ink.begin(), ink.end(), [](int v) { return v > 100; });
        });
    }
    frame->Destroy();
    gui_test::PumpPending();
    return shot;
}

// Pixels whose ink differs clearly between two pictures of one size.
int InkDifferences(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return -1;
    const std::vector<int> x = Ink(a), y = Ink(b);
    int differ = 0;
    for (size_t i = 0; i < x.size(); ++i) differ += std::abs(x[i] - y[i]) > 64;
    return differ;
}

// At zoom 1, after running without the speed limit at a four-digit frame
// rate, both texts show whole on the screen: nothing cut off or covered (by
// the resize grip, say) in the part.
TEST_F(AppTest, BothStatusTextsShowWholeAtZoomOne) {
    Start(Cart("app_picture.gba"));
    ASSERT_TRUE(gui_test::WaitUntilFramed(&Window()));
    Command(cmd::kZoom1);
    ASSERT_TRUE(PumpUntil([&] { return Window().Picture()->GetSize() == wxSize(240, 160); }));
    if (App().LimitFps) Command(cmd::kLimitSpeed);
    ASSERT_FALSE(App().LimitFps);
    ASSERT_TRUE(RunFrames(5));
    // Stopped (F4), the frame rate shown stays as it was: the widest.
    Command(cmd::kRunStop);
    ASSERT_FALSE(App().Running);
    Window().ShowFps(8888);
    wxStatusBar* bar = Window().GetStatusBar();
    EXPECT_EQ(bar->GetId(), MainWindow::kStatusBarId);
    ASSERT_EQ(bar->GetStatusText(0), "state : stopped");
    ASSERT_EQ(bar->GetStatusText(1), "FPS : 8888");
    for (int part = 0; part < 2; ++part) {
        const wxString text = bar->GetStatusText(part);
        SCOPED_TRACE(text.utf8_string());
        const wxImage whole = TextAsAStatusBarDrawsIt(text, Window().GetScreenRect());
        ASSERT_TRUE(whole.IsOk());
        wxImage shown;
        EXPECT_TRUE(PumpUntil([&] {
            shown = PartTextOnScreen(bar, part, text);
            return InkDifferences(shown, whole) == 0;
        })) << InkDifferences(shown, whole) << " pixels differ from the whole text";
    }
    gui_test::SaveScreenshot(&Window(), "status-bar-zoom1.png");
}

TEST_F(AppTest, FrameSkipMarksOneOfItsItemsOrNone) {
    Start();
    const std::pair<int, u32> items[] = {{cmd::kFrameSkip1, 1}, {cmd::kFrameSkip3, 3}, {cmd::kFrameSkip5, 5},
                                         {cmd::kFrameSkip29, 29}, {cmd::kFrameSkip0, 0}};
    const std::set<int> skipItems = {cmd::kFrameSkip0, cmd::kFrameSkip1, cmd::kFrameSkip3, cmd::kFrameSkip5,
                                     cmd::kFrameSkip29};
    auto marked = [&] {
        std::set<int> on;
        for (int c : Checked(app_test::ReadMenu(Window())))
            if (skipItems.count(c)) on.insert(c);
        return on;
    };
    for (const auto& [item, mask] : items) {
        Command(item);
        EXPECT_EQ(App().FrameSkip, mask);
        EXPECT_EQ(marked(), std::set<int>{item});
    }
    App().SetFrameSkip(7);  // possible from the settings file: kept, no mark
    EXPECT_EQ(App().FrameSkip, 7u);
    EXPECT_TRUE(marked().empty());
    App().SetFrameSkip(30);
    EXPECT_EQ(App().FrameSkip, 0u);
    EXPECT_EQ(marked(), std::set<int>{cmd::kFrameSkip0});
}

TEST_F(AppTest, FrameSkipSkipsTheFramesTheMaskSelects) {
    Start(Cart("app_picture.gba"));
    App().SetFrameSkip(1);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(App().PresentFrame(), 0);
        emu::EmulationLock lock;
        EXPECT_EQ(emu::SkipFrame(), (App().FrameCount & 1) != 0) << i;
    }
    App().SetFrameSkip(0);
    ASSERT_EQ(App().PresentFrame(), 0);
    emu::EmulationLock lock;
    EXPECT_FALSE(emu::SkipFrame());
}

// The frame pacing's clock in the test's hands: time passes when the pacing
// sleeps, and when the test lets a frame's own work take it.
class PacingClock {
public:
    explicit PacingClock(EmuApp& app) : app_(app), saved_(app.Clock) {
        app.Clock.now = [this] { return now_; };
        app.Clock.sleep = [this](std::chrono::milliseconds time) {
            now_ += time;
            ++sleeps;
        };
    }
    ~PacingClock() { app_.Clock = saved_; }
    PacingClock(const PacingClock&) = delete;
    PacingClock& operator=(const PacingClock&) = delete;

    void Pass(std::chrono::microseconds time) { now_ += time; }
    std::chrono::steady_clock::time_point Now() const { return now_; }
    int sleeps = 0;

private:
    EmuApp& app_;
    EmuApp::FrameClock saved_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

// Frames presented one by one, each after its own work: with the speed
// limit the pacing sleeps (1 ms at a time) exactly until the frames since
// the rate last showed average a 60th of a second, never longer; without it,
// never. The rate shows with the first frame that ends a second or more
// after the last showing began its second, and counts that second's frames.
TEST_F(AppTest, TheSpeedLimitPacesFramesToTheirAverageAndTheRateShowsOnceASecond) {
    using std::chrono::microseconds;
    using namespace std::chrono_literals;
    using Work = std::vector<microseconds>;
    const auto repeat = [](int n, microseconds time) { return Work(static_cast<size_t>(n), time); };
    struct Case {
        const char* name;
        bool limit;
        Work work;                                  // each frame's own time, in order
        std::vector<std::pair<int, int>> showings;  // after frame n (from 1), "FPS : m"
    };
    Work longThenFast = {100ms};
    for (int i = 0; i < 69; ++i) longThenFast.push_back(1ms);
    const Case cases[] = {
        {"fast frames wait", true, repeat(120, 4ms), {{60, 60}, {120, 60}}},
        {"slow frames never wait", true, repeat(45, 25ms), {{40, 40}}},
        // The frames after a long one run at once until the average is back.
        {"a long frame is made up by the next ones", true, longThenFast, {{60, 60}}},
        {"no limit, no wait", false, repeat(510, 2ms), {{500, 500}}},
    };
    Start(Cart("app_picture.gba"));
    App().SetRunning(false);  // frames come from the test alone
    wxStatusBar* bar = Window().GetStatusBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacingClock clock(App());
        App().LimitFps = c.limit;
        App().RestartFpsSecond();
        Window().ShowFps(0);
        auto secondBegan = clock.Now();
        u64 inSecond = 0;
        size_t nextShowing = 0;
        int shown = 0;
        for (size_t frame = 1; frame <= c.work.size(); ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            clock.Pass(c.work[frame - 1]);
            const int sleepsBefore = clock.sleeps;
            ASSERT_EQ(App().PresentFrame(), 0);
            ++inSecond;
            const bool slept = clock.sleeps > sleepsBefore;
            const auto elapsed = clock.Now() - secondBegan;
            const auto average = [&](auto time) { return std::chrono::duration_cast<microseconds>(time) / inSecond; };
            if (!c.limit) {
                EXPECT_FALSE(slept);
            } else {
                EXPECT_GE(average(elapsed), 16667us);
                if (slept) {
                    EXPECT_LT(average(elapsed - 1ms), 16667us) << "slept a millisecond too long";
                }
            }
            if (nextShowing < c.showings.size() && static_cast<int>(frame) == c.showings[nextShowing].first) {
                shown = c.showings[nextShowing++].second;
                secondBegan = clock.Now();
                inSecond = 0;
            }
            ASSERT_EQ(bar->GetStatusText(1), wxString::Format("FPS : %d", shown));
        }
    }
}

TEST_F(AppTest, SwitchingTheSpeedLimitOnAfterFastFramesDoesNotStall) {
    using namespace std::chrono_literals;
    Start(Cart("app_picture.gba"));
    App().SetRunning(false);
    PacingClock clock(App());
    App().RestartFpsSecond();
    for (int i = 0; i < 200; ++i) {  // unlimited, far above 60 a second
        clock.Pass(1ms);
        ASSERT_EQ(App().PresentFrame(), 0);
    }
    Command(cmd::kLimitSpeed);
    ASSERT_TRUE(App().LimitFps);
    // The pacing starts a new average: the next frame waits one frame's
    // time, not the seconds the fast frames would be worth.
    clock.Pass(1ms);
    const auto start = clock.Now();
    ASSERT_EQ(App().PresentFrame(), 0);
    EXPECT_LT(clock.Now() - start, 17ms);
}

TEST_F(AppTest, RomInformationShowsTheHeader) {
    TempDir dir;
    struct Expect {
        std::string image;
        std::map<int, std::string> fields;
        std::string verdict;
    };
    const Expect cases[] = {
        {CartWithHeader(dir),
         {{RomInfoDialog::kTitle, "MIRELO TEST"},
          {RomInfoDialog::kGameCode, "AMRE"},
          {RomInfoDialog::kDeveloper, "3130"},
          {RomInfoDialog::kVersion, "03"},
          {RomInfoDialog::kUnitCode, "12"},
          {RomInfoDialog::kDeviceType, "80"},
          {RomInfoDialog::kChecksum, "0000"}},
         "Header OK !"},
        // An image that ends inside the header (0xB0 bytes): what it holds
        // and nothing beyond.
        {Cart("app_short_header.elf"),
         {{RomInfoDialog::kTitle, "SHORT HEADER"},
          {RomInfoDialog::kGameCode, "SHRT"},
          {RomInfoDialog::kDeveloper, ""},
          {RomInfoDialog::kVersion, ""},
          {RomInfoDialog::kUnitCode, ""},
          {RomInfoDialog::kDeviceType, ""},
          {RomInfoDialog::kComplement, ""},
          {RomInfoDialog::kChecksum, ""}},
         "Bad Header !"},
    };
    Start();
    for (const Expect& c : cases) {
        ASSERT_TRUE(Load(c.image));
        std::map<int, std::string> shown;
        std::string verdict, title;
        ModalAnswerer hook([&](wxDialog* dialog) {
            title = dialog->GetTitle().utf8_string();
            for (int id = RomInfoDialog::kTitle; id <= RomInfoDialog::kChecksum; ++id)
                if (auto* text = gui_test::FindControl<wxTextCtrl>(dialog, id)) shown[id] = text->GetValue().utf8_string();
            if (auto* v = gui_test::FindControl<wxStaticText>(dialog, RomInfoDialog::kVerdict))
                verdict = v->GetLabel().utf8_string();
            return wxID_OK;
        });
        Command(cmd::kRomInfo);
        EXPECT_EQ(title, "Velko Information");
        EXPECT_EQ(shown.size(), 8u);
        for (const auto& [id, value] : c.fields) EXPECT_EQ(shown[id], value) << c.image << " field " << id;
        EXPECT_EQ(verdict, c.verdict) << c.image;
    }
}

TEST_F(AppTest, AMissingBiosFileFallsBackButKeepsTheSetting) {
    Start();
    App().BiosFile = "/nowhere/at/all/bios.bin";
    App().BiosReloadPending = true;
    EXPECT_TRUE(App().ApplyBios());
    EXPECT_EQ(App().BiosFile, "/nowhere/at/all/bios.bin");
    EXPECT_TRUE(App().BiosMarkInternal());
    EXPECT_TRUE(Window().FindCommandItem(cmd::kBiosInternal)->IsChecked());
    EXPECT_FALSE(App().BiosReloadPending);
    emu::EmulationLock lock;
    EXPECT_TRUE(emu::BiosIsBuiltin());
}

TEST_F(AppTest, ChoosingABiosFileTakesEffectAtTheNextReset) {
    TempDir dir;
    const std::string bios = dir.Path("my.bios");
    testing_support::WriteBytes(bios, testing_support::Pattern(0x4000, 3));
    const std::string tooBig = dir.Path("big.bin");
    testing_support::WriteBytes(tooBig, testing_support::Pattern(0x4001, 3));
    Start(Cart("app_picture.gba"));
    {
        Answers answers(wxID_OK, {tooBig});
        Command(cmd::kBiosFile);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].text, "Bios Loading failed !");
        EXPECT_EQ(App().BiosFile, "");
    }
    {
        Answers answers(wxID_OK, {bios});
        Command(cmd::kBiosFile);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "MIRELO INFO");
        EXPECT_EQ(answers.boxes[0].text, "You have to reset mirelo in order to load the new bios");
    }
    EXPECT_EQ(App().BiosFile, bios);
    EXPECT_TRUE(Window().FindCommandItem(cmd::kBiosInternal)->IsChecked());  // not before the reset
    Command(cmd::kReset);
    EXPECT_TRUE(Window().FindCommandItem(cmd::kBiosFile)->IsChecked());
    EXPECT_FALSE(Window().FindCommandItem(cmd::kBiosInternal)->IsChecked());
    {
        emu::EmulationLock lock;
        EXPECT_FALSE(emu::BiosIsBuiltin());
        EXPECT_EQ(emu::Peek32(0), LoadLe32(testing_support::Pattern(4, 3).data()));
    }
    {
        Answers answers;
        Command(cmd::kBiosInternal);
        EXPECT_EQ(answers.boxes.size(), 1u);
    }
    EXPECT_EQ(App().BiosFile, "");
    Command(cmd::kReset);
    EXPECT_TRUE(Window().FindCommandItem(cmd::kBiosInternal)->IsChecked());
}

TEST_F(AppTest, NoFrameRunsWhileAMessageBoxIsOpen) {
    Start(Cart("app_picture.gba"));
    ASSERT_TRUE(RunFrames(3));
    u64 during = 0, atOpen = 0;
    ModalAnswerer hook([&](wxDialog* dialog) {
        wxTheApp->CallAfter([&, dialog] {
            atOpen = App().TotalFrames;
            for (int i = 0; i < 50; ++i) gui_test::PumpPending();
            during = App().TotalFrames;
            gtk_dialog_response(GTK_DIALOG(dialog->GetHandle()), GTK_RESPONSE_OK);
        });
        return wxID_NONE;  // shown for real
    });
    App().InfoBox("a message");
    EXPECT_EQ(during, atOpen);
    EXPECT_TRUE(RunFrames(3));
}

TEST_F(AppTest, SavestatesGoThroughTheirDialogs) {
    TempDir dir;
    Start(Cart("app_picture.gba"));
    ASSERT_TRUE(RunFrames(5));
    {
        Answers answers(wxID_OK, {dir.Path("first")});
        Command(cmd::kSaveState);
        EXPECT_TRUE(answers.boxes.empty());
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path("first.sta")));
    {
        Answers answers(wxID_OK, {dir.Path("first.sta")});
        Command(cmd::kLoadState);
        EXPECT_TRUE(answers.boxes.empty());
    }
    testing_support::WriteBytes(dir.Path("bad.sta"), testing_support::Pattern(64, 9));
    {
        Answers answers(wxID_OK, {dir.Path("bad.sta")});
        Command(cmd::kLoadState);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].text, "Problem with the .sta file !");
    }
    {
        // A state that cannot be written says so, and why.
        Answers answers(wxID_OK, {"/proc/cannot.sta"});
        Command(cmd::kSaveState);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0].title, "MIRELO ERROR");
        EXPECT_EQ(answers.boxes[0].text, "Can't save the .sta file !");
        EXPECT_FALSE(answers.boxes[0].detail.empty());
    }
}

// The machine's frame, and the picture it makes on the screen at zoom 1.
std::vector<u16> CurrentFrame() {
    emu::EmulationLock lock;
    const std::span<const u16> frame = emu::FrameBuffer();
    std::vector<u16> copy(frame.begin(), frame.end());
    for (u16& p : copy) p &= emu::kPixelColourMask;
    return copy;
}
wxImage PictureOf(const std::vector<u16>& frame) {
    wxImage image(DisplayPanel::kWidth, DisplayPanel::kHeight);
    unsigned char* rgb = image.GetData();
    for (size_t i = 0; i < frame.size(); ++i) {
        const u32 argb = PixelToArgb(frame[i]);
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<unsigned char>(argb >> (16 - 8 * c));
    }
    return image;
}
bool SamePicture(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

// A state loaded while the game is stopped shows its own picture at once,
// not the one the window showed before: the picture its video memory and
// registers make, which its next frame draws (a state is saved between
// frames, after the game set up the next one). The screenshot takes the
// same picture.
TEST_F(AppTest, AStateLoadedWhileStoppedShowsItsOwnPicture) {
    TempDir dir;
    const std::string state = dir.Path("moving.sta");
    Start(Cart("app_moving.gba"));
    wxWindow* picture = Window().Picture();
    const auto screen = [&] { return gui_test::CaptureScreen(picture->GetScreenRect()); };
    ASSERT_TRUE(RunFrames(10));
    Command(cmd::kRunStop);
    ASSERT_FALSE(App().Running);
    {
        Answers answers(wxID_OK, {state});
        Command(cmd::kSaveState);
        ASSERT_TRUE(answers.boxes.empty());
    }
    // What the saved machine draws: one frame on from it (F10).
    Command(cmd::kDebugEnable);
    Command(cmd::kStepFrame);
    const std::vector<u16> saved = CurrentFrame();
    // Further on, another picture (the game moves every frame), on the
    // screen too.
    Command(cmd::kRunStop);
    ASSERT_TRUE(RunFrames(30));
    Command(cmd::kRunStop);
    ASSERT_FALSE(App().Running);
    ASSERT_NE(CurrentFrame(), saved) << "the game did not move on";
    ASSERT_TRUE(PumpUntil([&] { return SamePicture(screen(), PictureOf(CurrentFrame())); }));

    {
        Answers answers(wxID_OK, {state});
        Command(cmd::kLoadState);
        ASSERT_TRUE(answers.boxes.empty());
    }
    EXPECT_FALSE(App().Running);
    EXPECT_TRUE(testing_support::SameFrame(CurrentFrame().data(), saved.data(), "loaded"));
    EXPECT_TRUE(PumpUntil([&] { return SamePicture(screen(), PictureOf(saved)); }))
        << "the window shows another picture than the state's";
    gui_test::SaveScreenshot(&Window(), "state-loaded-while-stopped.png");
    const std::string file = dir.Path("shot.png");
    {
        Answers answers(wxID_OK, {file});
        Command(cmd::kScreenshotFile);
        ASSERT_TRUE(answers.boxes.empty());
    }
    EXPECT_TRUE(SamePicture(wxImage(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG), PictureOf(saved)))
        << "the screenshot is not the picture shown";
}

TEST_F(AppTest, RunStopAndTheStepCommandsStopTheMachine) {
    Start(Cart("app_picture.gba"));
    ASSERT_TRUE(RunFrames(2));
    Command(cmd::kRunStop);
    EXPECT_FALSE(App().Running);
    EXPECT_EQ(Window().StateText(), "state : stopped");
    const u64 frames = App().TotalFrames;
    gui_test::PumpPending();
    EXPECT_EQ(App().TotalFrames, frames);
    Command(cmd::kRunStop);
    EXPECT_TRUE(App().Running);

    // The steps need debug mode.
    Command(cmd::kStepInto);
    EXPECT_TRUE(App().Running);
    Command(cmd::kDebugEnable);
    u32 pc;
    {
        emu::EmulationLock lock;
        pc = emu::ReadCpu().currentInstruction;
    }
    Command(cmd::kStepInto);
    EXPECT_FALSE(App().Running);
    {
        emu::EmulationLock lock;
        EXPECT_NE(emu::ReadCpu().currentInstruction, pc);
    }
    // Step Line runs to the start of a line; the next one to the start of
    // the line after.
    Command(cmd::kStepLine);
    u32 line;
    {
        emu::EmulationLock lock;
        line = emu::ReadCpu().lcdLine;
    }
    Command(cmd::kStepLine);
    emu::EmulationLock lock;
    EXPECT_EQ(emu::ReadCpu().lcdLine, (line + 1) % 228);
}

TEST_F(AppTest, ABreakpointStopsTheMainLoop) {
    Start(Cart("app_picture.gba"));
    Command(cmd::kDebugEnable);
    // The picture cartridge ends in a loop that reads the keys: stop at
    // whichever of its instructions comes next.
    ASSERT_TRUE(RunFrames(20));
    u32 loop;
    {
        emu::EmulationLock lock;
        loop = emu::ReadCpu().currentInstruction;
        emu::SetBreakpoint(loop);
    }
    ASSERT_TRUE(PumpUntil([&] { return !App().Running; }));
    EXPECT_EQ(Window().StateText(), "state : stopped");
    emu::EmulationLock lock;
    EXPECT_EQ(emu::ReadCpu().currentInstruction, loop);
    emu::ClearBreakpoint();
}

class FakeConsole : public LogConsole {
public:
    void AppendLogLine(const std::string& line) override { lines.push_back(line); }
    void ClearLogList() override {
        lines.clear();
        ++clears;
    }
    std::vector<std::string> lines;
    int clears = 0;
};

TEST_F(AppTest, LogLinesFromAnyThreadReachTheConsoleInOrder) {
    Start();
    FakeConsole console;
    SetLogConsole(&console);
    std::thread other([] {
        for (int i = 0; i < 100; ++i) LogMessage(("line " + std::to_string(i)).c_str());
    });
    other.join();
    EXPECT_TRUE(PumpUntil([&] { return console.lines.size() == 100; }));
    EXPECT_EQ(console.lines.front(), "line 0");
    EXPECT_EQ(console.lines.back(), "line 99");

    LogMessage("before");
    ClearLog();
    LogMessage("after");
    EXPECT_TRUE(PumpUntil([&] { return console.lines == std::vector<std::string>{"after"}; }));
    EXPECT_EQ(console.clears, 1);

    // Dropped while the console is closed.
    SetLogConsole(nullptr);
    LogMessage("lost");
    gui_test::PumpPending();
    SetLogConsole(&console);
    LogMessage("kept");
    EXPECT_TRUE(PumpUntil([&] { return console.lines.size() == 2; }));
    EXPECT_EQ(console.lines.back(), "kept");
    SetLogConsole(nullptr);
}

TEST_F(AppTest, AFatalDisplayErrorLeavesThroughTheNormalClose) {
    Start(Cart("app_picture.gba"));
    ASSERT_TRUE(RunFrames(1));
    Answers answers;
    Window().Picture()->Destroy();
    EXPECT_TRUE(PumpUntil([&] { return quitCalled_; }));
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Displaying the next frame failed. The program will now exit. ");
    EXPECT_EQ(App().MainWnd, nullptr);
}

TEST_F(AppTest, ADroppedFileLoadsAndAsksFirstWhenACartridgeIsLoaded) {
    Start();
    auto* target = dynamic_cast<wxFileDropTarget*>(Window().GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.Add(Cart("counter.gba"));
    {
        Answers answers;
        target->OnDropFiles(0, 0, files);
        ASSERT_TRUE(PumpUntil([&] { return App().Rom != nullptr; }));
        EXPECT_TRUE(answers.boxes.empty());
    }
    EXPECT_TRUE(App().Running);
    files[0] = Cart("app_picture.gba");
    {
        Answers answers(wxID_NO);
        target->OnDropFiles(0, 0, files);
        ASSERT_TRUE(PumpUntil([&] { return answers.boxes.size() == 1; }));
        EXPECT_EQ(answers.boxes[0].text, "A rom is currently loaded. Are you sure you want to load a new game ?");
    }
    EXPECT_EQ(Window().GetTitle(), "MIRELO - counter.gba");
    {
        Answers answers(wxID_YES);
        target->OnDropFiles(0, 0, files);
        ASSERT_TRUE(PumpUntil([&] { return Window().GetTitle() == "MIRELO - app_picture.gba"; }));
    }
    EXPECT_TRUE(App().Running);
}

TEST_F(AppTest, PauseWhenInactiveDecidesWhetherDeactivationStopsFrames) {
    Start(Cart("app_picture.gba"));
    App().OnApplicationActivated(true);
    EXPECT_TRUE(App().Active);
    App().OnApplicationActivated(false);
    EXPECT_FALSE(App().Active);
    EXPECT_FALSE(App().FrameDue());

    Command(cmd::kPauseWhenInactive);
    EXPECT_FALSE(App().PWI);
    App().OnApplicationActivated(true);
    App().OnApplicationActivated(false);
    EXPECT_TRUE(App().Active);
    EXPECT_TRUE(RunFrames(2));
}

TEST_F(AppTest, PriorityMovesTheUiThreadsNiceValue) {
    Start();
    const pid_t tid = gettid();
    for (const auto& [item, nice] : {std::pair{cmd::kPriorityBelowNormal, 5}, std::pair{cmd::kPriorityNormal, 0},
                                     std::pair{cmd::kPriorityAboveNormal, -5}}) {
        Command(item);
        EXPECT_TRUE(Window().FindCommandItem(item)->IsChecked());
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        // Raising needs privileges; without them the refusal is logged
        // and the value stays.
        if (nice >= 0 || geteuid() == 0) {
            EXPECT_EQ(now, nice) << item;
        }
    }
    App().SetPriority(7);
    EXPECT_EQ(App().Priority, 2u);
    EXPECT_TRUE(Window().FindCommandItem(cmd::kPriorityNormal)->IsChecked());
}

TEST_F(AppTest, ClosingWritesBackupMemoryAndEnds) {
    TempDir dir;
    const std::string cart = dir.Path("sram.gba");
    std::filesystem::copy_file(Cart("sram_counter.gba"), cart);
    Start(cart);
    ASSERT_TRUE(RunFrames(30));
    Command(cmd::kQuit);
    EXPECT_TRUE(quitCalled_);
    EXPECT_EQ(App().MainWnd, nullptr);
    EXPECT_EQ(App().MainWindowWidth, 240);
    EXPECT_EQ(App().MainWindowHeight, 160);
    App().Shutdown();
    EXPECT_TRUE(std::filesystem::exists(dir.Path("sram.sav")));
    EXPECT_FALSE(emu::HasCartridge());
}

// A game that stores a byte in SRAM to probe its save type and keeps its
// save in the EEPROM: neither a reload nor the end shows a save error, and
// the .sav holds the EEPROM.
TEST_F(AppTest, AGameThatProbesSramSavesItsEepromWithoutAnError) {
    TempDir dir;
    const std::string cart = dir.Path("probe.gba");
    std::filesystem::copy_file(Cart("eeprom_4k_sram_probe.gba"), cart);
    Answers answers;
    Start(cart);
    ASSERT_TRUE(RunFrames(30));
    Command(cmd::kReload);
    ASSERT_TRUE(answers.boxes.empty()) << "at the reload: " << answers.boxes[0].text << "\n" << answers.boxes[0].detail;
    ASSERT_TRUE(emu::HasCartridge());
    ASSERT_TRUE(RunFrames(30));
    Command(cmd::kQuit);
    App().Shutdown();
    ASSERT_TRUE(answers.boxes.empty()) << "at the end: " << answers.boxes[0].text << "\n" << answers.boxes[0].detail;
    const std::vector<u8> file = testing_support::ReadBytes(dir.Path("probe.sav"));
    ASSERT_EQ(file.size(), 512u);
    EXPECT_EQ(std::vector<u8>(file.begin() + 40, file.begin() + 48),
              (std::vector<u8>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
}

TEST_F(AppTest, TheFifoLogSwitchToggles) {
    Start();
    bool before;
    {
        emu::EmulationLock lock;
        before = emu::GetLogFifo();
    }
    Command(cmd::kFifoLog);
    emu::EmulationLock lock;
    EXPECT_NE(emu::GetLogFifo(), before);
    emu::SetLogFifo(before);
}

}  // namespace
