// The About box in the running program, opened through its test hook (its
// menu item is never enabled): modal over the main window, and its close
// sound played on the program's own sound device, which SDL's disk driver
// writes to a file.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontend/app/about_box.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "tests/app_io/app_fixture.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/gui/screenshot.h"

namespace {

using gui_test::PumpUntil;

AboutBox* ShownAboutBox() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<AboutBox*>(w); box != nullptr && box->IsShownOnScreen()) return box;
    return nullptr;
}

// What the disk driver played: signed 16-bit stereo samples.
std::vector<s16> Samples(const std::string& path) {
    const std::vector<u8> bytes = testing_support::ReadBytes(path);
    std::vector<s16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

using AboutHook = AppIoTest;

TEST_F(AboutHook, OpensOverTheMainWindowAndOnlyTheTopCloseButtonSounds) {
    struct Case {
        int hotspot;
        bool sound;
    };
    for (const Case& c : {Case{1122, true}, Case{1123, false}}) {
        SCOPED_TRACE(c.sound ? "top button" : "bottom button");
        const std::string file = Temp().Path(c.sound ? "top.raw" : "bottom.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "12", 1);  // a little slower than real time
        Start();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(app_->Sound.DeviceOpen()) << "SDL's disk driver did not open";
        const auto fileGrowsTo = [&](std::uintmax_t bytes) {
            return PumpUntil([&] { return std::filesystem::file_size(file) >= bytes; }, std::chrono::seconds(10));
        };
        ASSERT_TRUE(fileGrowsTo(44100 * 4 / 5));
        EXPECT_FALSE(Enabled(cmd::kAbout));

        bool looked = false;
        wxTheApp->CallAfter([&] {
            AboutBox* box = nullptr;
            if (!PumpUntil([&] { return (box = ShownAboutBox()) != nullptr; })) {
                ADD_FAILURE() << "the About box did not show";
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* b = dynamic_cast<AboutBox*>(w); b != nullptr && b->IsModal()) b->EndModal(wxID_CANCEL);
                return;
            }
            looked = true;
            EXPECT_TRUE(box->IsModal());
            EXPECT_EQ(box->GetParent(), app_->MainWnd);
            EXPECT_TRUE(box->IsShaped());
            EXPECT_TRUE(box->Credits()->IsScrolling());
            // Over the middle of the main window.
            const wxPoint middle = app_->MainWnd->GetScreenRect().GetPosition() + app_->MainWnd->GetSize() / 2;
            EXPECT_TRUE(box->GetScreenRect().Contains(middle));
            if (c.sound) {
                for (int i = 0; i < 120; ++i) box->Credits()->Tick();
                gui_test::PumpPending();
                gui_test::SaveScreenshot(
                    app_->MainWnd->GetScreenRect().Union(box->GetScreenRect()).Inflate(16), "about-over-mirelo.png");
            }
            // The hotspots are invisible controls on the picture.
            wxWindow* hotspot = gui_test::FindById(box, c.hotspot);
            if (hotspot == nullptr) {
                ADD_FAILURE() << "no hotspot " << c.hotspot;
                box->EndModal(wxID_CANCEL);
                return;
            }
            gui_test::Click(box, hotspot->GetRect().GetPosition() + hotspot->GetSize() / 2);
            if (!PumpUntil([&] { return !box->IsModal(); })) {
                ADD_FAILURE() << "the click did not close the box";
                box->EndModal(wxID_CANCEL);
            }
        });
        app_->ShowAboutBox();
        EXPECT_TRUE(looked);
        EXPECT_EQ(ShownAboutBox(), nullptr);
        // Nothing waited for the sound; it is handed to the device a few
        // rounds on, then played out.
        ASSERT_TRUE(PumpUntil([&] { return !app_->Sound.PlayingOnce(); }));
        ASSERT_TRUE(fileGrowsTo(std::filesystem::file_size(file) + 44100 * 4 * 6 / 10));
        Close();

        const std::vector<s16> played = Samples(file);
        const auto loud = std::count_if(played.begin(), played.end(), [](s16 v) { return std::abs(v) > 2000; });
        if (c.sound)
            EXPECT_GT(loud, 44100 / 20) << "the close sound is not in the file";
        else
            EXPECT_EQ(std::count(played.begin(), played.end(), 0), static_cast<long>(played.size()))
                << "the silent button made a sound";
    }
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}

}  // namespace
