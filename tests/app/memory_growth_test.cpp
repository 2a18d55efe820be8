// A long run must not grow the program. Mirelo starts as a user starts it
// (its settings file, the cartridge on the command line) on a cartridge
// whose picture changes every frame, with the speed limit off, and runs in
// wx's own main loop, the one the program runs in: first alone, then with
// debug mode on and the nine tool windows open, following the machine frame
// by frame. After a warm-up, the heap in use (glibc's count, or the
// sanitizer's in the sanitizer build) must stay where it was while thousands
// of frames and hundreds of paints go by.
//
// The program has a main of its own here: the other GUI tests run inside a
// handler of the main loop and pump it themselves, which is not the loop a
// frame runs in when the program runs. The test only watches: a timer reads
// the frame count and the heap, and gives the menu commands a user would.
#include <gtest/gtest.h>
#include <malloc.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/app/app.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "tests/support/files.h"

// As in the other GUI tests (tests/support/gui/gui_test_main.cpp): what
// system libraries keep for the life of the process.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n";
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the bytes its allocator has handed out and not
// had back (declared here: GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Clock = std::chrono::steady_clock;

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Frames run and paints of the picture (the toolkit paints at most at the
// screen's rate, whatever the frame rate).
struct Counts {
    u64 frames;
    u64 paints;
};
// Each phase warms up, then is measured, each part lasting at least so many
// frames and paints. Generous limits in time, for the sanitizer build on a
// loaded machine; reaching one fails the test.
struct Phase {
    const char* name;
    Counts warmUp, measured;
};
// The picture alone runs at thousands of frames a second; the tool windows'
// refresh makes the frames far fewer.
constexpr Phase kPhases[] = {
    {"the picture alone", {1000, 120}, {2000, 360}},
    {"the nine tool windows", {300, 120}, {1000, 360}},
};
constexpr auto kPhaseLimit = std::chrono::seconds(240);
constexpr auto kSampleEvery = std::chrono::milliseconds(10);

// The samples of a measured phase fall into windows in time order; a
// window's lowest level is where the heap stands then: a leak raises it,
// a passing allocation (the moment's events, a sound buffer) does not. The
// growth is the largest rise of that level from one window to a later one,
// so that memory a library lets go of once, midway, does not hide a leak
// before or after it.
constexpr size_t kWindows = 8;
// What the heap may gain over a measured phase: above what the moment's
// allocations leave between windows (a few KB at most), below what one
// phase grew by when every paint leaked (55 to 90 KB with the picture
// alone, 35 to 90 KB with the tool windows; the sanitizer build lower).
constexpr size_t kAllowance = 16 * 1024;

struct PhaseResult {
    std::string name;
    bool finished = false;
    u64 frames = 0, paints = 0;
    std::vector<size_t> levels;  // the heap's lowest level in each window
    long long growth = 0;        // the largest rise of that level, in bytes
};

class WatchedApp : public wxApp {
public:
    WatchedApp(std::string cart, std::vector<PhaseResult>* results) : cart_(std::move(cart)), results_(results) {}

    bool OnInit() override {
        // As the program's own entry starts it.
        SetAppName("mirelo");
        emu_ = std::make_unique<EmuApp>();
        emu_->OnQuit = [this] { ExitMainLoop(); };
        if (!emu_->InitEmulator(cart_)) return false;
        if (emu_->DxWnd) emu_->DxWnd->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++paints_;
            e.Skip();
        });
        // The samples' room is taken now: the test's own allocations must
        // not count as the program's.
        samples_.reserve(static_cast<size_t>(kPhaseLimit / kSampleEvery) + 1);
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Watch(); });
        timer_.Start(static_cast<int>(kSampleEvery.count()));
        Begin();
        return true;
    }

    int OnExit() override {
        timer_.Stop();
        emu_.reset();
        return wxApp::OnExit();
    }

private:
    void Command(int command) {
        if (emu_->MainWnd == nullptr) return;
        auto* event = new wxCommandEvent(wxEVT_MENU, WxIdOf(command));
        event->SetEventObject(emu_->MainWnd);
        emu_->MainWnd->GetEventHandler()->QueueEvent(event);
    }

    const Phase& Current() const { return kPhases[results_->size() - 1]; }

    void Begin() {
        results_->emplace_back();
        results_->back().name = Current().name;
        warm_ = true;
        start_ = {emu_->TotalFrames, paints_};
        samples_.clear();
        began_ = Clock::now();
    }

    bool Reached(const Counts& part) const {
        return emu_->TotalFrames - start_.frames >= part.frames && paints_ - start_.paints >= part.paints;
    }

    void Watch() {
        if (emu_->MainWnd == nullptr) return;
        if (Clock::now() - began_ > kPhaseLimit) {
            End();
            Quit();
            return;
        }
        if (warm_) {
            if (!Reached(Current().warmUp)) return;
            warm_ = false;
            start_ = {emu_->TotalFrames, paints_};
        }
        samples_.push_back(HeapInUse());
        if (!Reached(Current().measured)) return;
        results_->back().finished = true;
        End();
        if (results_->size() < std::size(kPhases)) {
            // The tool windows' phase next: Debug > Enable (which turns
            // Update Dialogs on), then every tool window but the source
            // editor from the View menu.
            Command(cmd::kDebugEnable);
            for (int view = cmd::kViewCpu; view <= cmd::kViewVram; ++view) Command(view);
            Begin();
        } else {
            Quit();
        }
    }

    void End() {
        PhaseResult& result = results_->back();
        result.frames = emu_->TotalFrames - start_.frames;
        result.paints = paints_ - start_.paints;
        if (samples_.size() < kWindows) return;
        for (size_t w = 0; w < kWindows; ++w) {
            const auto first = samples_.begin() + static_cast<long>(w * samples_.size() / kWindows);
            const auto last = samples_.begin() + static_cast<long>((w + 1) * samples_.size() / kWindows);
            result.levels.push_back(*std::min_element(first, last));
        }
        size_t lowest = result.levels.front();
        for (size_t level : result.levels) {
            lowest = std::min(lowest, level);
            result.growth = std::max(result.growth, static_cast<long long>(level - lowest));
        }
    }

    void Quit() {
        timer_.Stop();
        // File > Quit: the settings are written and the main loop ends.
        Command(cmd::kQuit);
    }

    std::string cart_;
    std::vector<PhaseResult>* results_;
    std::unique_ptr<EmuApp> emu_;
    wxTimer timer_;
    u64 paints_ = 0;
    bool warm_ = true;
    Counts start_{};  // the frames and paints when the current part began
    std::vector<size_t> samples_;  // the heap in use, every kSampleEvery
    Clock::time_point began_;
};

TEST(MemoryGrowth, ALongRunKeepsTheHeapWhereItWasWithAndWithoutTheToolWindows) {
    testing_support::TempDir dir;
    const std::string settings = dir.Path("mirelo.ini");
    {
        // Frames as fast as they go, and on while another window is active
        // (the tool windows take the focus as they open).
        std::ofstream ini(settings);
        ini << "[SCREEN]\nMainWindowXpos=0\nMainWindowYpos=0\n"
               "[EMULATION]\nLimitFps=0\nPWI=0\nDebug=0\nSoundEnabled=1\n";
    }
    setenv("MIRELO_SETTINGS", settings.c_str(), 1);

    std::vector<PhaseResult> results;
    const std::string cart = std::string(MIRELO_CART_DIR) + "/app_moving.gba";
    wxApp::SetInstance(new WatchedApp(cart, &results));
    std::string program = "mirelo";
    std::string argument = cart;
    char* argv[] = {program.data(), argument.data(), nullptr};
    int argc = 2;
    ASSERT_EQ(wxEntry(argc, argv), 0);

    EXPECT_EQ(results.size(), std::size(kPhases)) << "the time ran out before every phase began";
    for (const PhaseResult& r : results) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.finished) << "only " << r.frames << " frames and " << r.paints << " paints in the time limit";
        const double perFrame = r.frames > 0 ? static_cast<double>(r.growth) / static_cast<double>(r.frames) : 0;
        const double perPaint = r.paints > 0 ? static_cast<double>(r.growth) / static_cast<double>(r.paints) : 0;
        std::string levels;
        for (size_t level : r.levels) {
            char text[24];
            std::snprintf(text, sizeof text, " %zu", level / 1024);
            levels += text;
        }
        std::printf("%s: %llu frames, %llu paints, heap rose by %lld bytes (%.2f a frame, %.1f a paint); "
                    "lowest levels (KiB):%s\n",
                    r.name.c_str(), static_cast<unsigned long long>(r.frames),
                    static_cast<unsigned long long>(r.paints), r.growth, perFrame, perPaint, levels.c_str());
        EXPECT_LE(r.growth, static_cast<long long>(kAllowance))
            << r.frames << " frames, " << r.paints << " paints: " << perFrame << " bytes a frame, " << perPaint
            << " a paint";
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
