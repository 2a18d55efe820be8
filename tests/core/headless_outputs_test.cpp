// The headless runner's output files: an output that is one of the run's
// own files is refused before anything runs, and a run that fails or is
// stopped leaves every file as it was, with nothing new beside them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/real_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::RunResult;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteBytes;

std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

// Every name in the folder with what it holds (a link as its target, a
// large file as its size and a hash).
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.List()) {
        const fs::path path = dir.Dir() / name;
        if (fs::is_symlink(path)) {
            files[name] = "-> " + fs::read_symlink(path).string();
        } else if (fs::is_directory(path)) {
            files[name] = "folder";
        } else {
            const std::vector<u8> bytes = ReadBytes(path.string());
            const std::string text(bytes.begin(), bytes.end());
            files[name] = text.size() <= 64 ? text
                                            : std::to_string(text.size()) + " bytes, hash " +
                                                  std::to_string(std::hash<std::string>{}(text));
        }
    }
    return files;
}

// The runner started in the folder, with arguments as the shell splits them
// (after the shell commands of `before`).
RunResult RunHeadlessIn(const TempDir& dir, const std::string& arguments, const std::string& before = "") {
    return testing_support::RunProgram({"/bin/sh", "-c",
                                        before + "cd " + ShellQuote(dir.Dir().string()) + " && " +
                                            ShellQuote(testing_support::HeadlessProgram()) + " " + arguments},
                                       {}, true);
}

// A folder holding a cartridge c.gba, its save c.sav, a state s.sta and a
// BIOS b.bin the runner takes (its reset code only starts the cartridge).
class HeadlessOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(testing_support::CartPath("counter.gba"), dir_.Path("c.gba"));
        WriteBytes(dir_.Path("c.sav"), std::vector<u8>(512, 0x5A));
        WriteBytes(dir_.Path("s.sta"), Bytes("not looked at"));
        WriteBytes(dir_.Path("b.bin"), {0x02, 0xE3, 0xA0, 0xE3, 0x1E, 0xFF, 0x2F, 0xE1});
    }
    TempDir dir_;
};

// Outputs that name the run's files, however spelled, and two outputs that
// name one file: refused, naming both, and nothing in the folder changes.
TEST_F(HeadlessOutputs, AnOutputThatIsOneOfTheRunsFilesIsRefused) {
    fs::create_symlink("c.gba", dir_.Path("link.raw"));
    fs::create_hard_link(dir_.Path("c.sav"), dir_.Path("hard.sta"));
    fs::create_directory(dir_.Path("sub"));
    const struct {
        std::string options, message;
    } cases[] = {
        {"--png c.gba", "--png c.gba would write over the cartridge c.gba"},
        {"--audio ./c.gba", "--audio ./c.gba would write over the cartridge c.gba"},
        {"--audio link.raw", "--audio link.raw would write over the cartridge c.gba"},
        {"--png c.sav", "--png c.sav would write over the cartridge's save file c.sav"},
        {"--state-out hard.sta", "--state-out hard.sta would write over the cartridge's save file c.sav"},
        {"--state-in s.sta --state-out sub/../s.sta",
         "--state-out sub/../s.sta would write over the state file s.sta"},
        {"--bios b.bin --audio ./b.bin", "--audio ./b.bin would write over the BIOS file b.bin"},
        {"--png out.png --audio ./out.png", "--png out.png and --audio ./out.png name the same file"},
        {"--state-out sub/../x --png x", "--state-out sub/../x and --png x name the same file"},
    };
    const auto before = Snapshot(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const RunResult r = RunHeadlessIn(dir_, "c.gba --frames 5 " + c.options);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_EQ(r.out, "mirelo-headless: " + c.message + "\n");
        EXPECT_EQ(Snapshot(dir_), before);
    }

    // A cartridge with no save file yet: its save's name is refused too.
    fs::remove(dir_.Path("c.sav"));
    const auto withoutSave = Snapshot(dir_);
    const RunResult r = RunHeadlessIn(dir_, "c.gba --audio ./c.sav");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(r.out, "mirelo-headless: --audio ./c.sav would write over the cartridge's save file c.sav\n");
    EXPECT_EQ(Snapshot(dir_), withoutSave);

    // Other names in the same folder are written.
    const RunResult ok = RunHeadlessIn(dir_, "c.gba --frames 2 --png c.png --audio c.raw --state-out c.sta");
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    for (const char* made : {"c.png", "c.raw", "c.sta"}) EXPECT_TRUE(fs::exists(dir_.Path(made))) << made;
}

// A state that cannot be loaded fails the run after the outputs were
// opened: the old outputs stay as they were, and nothing new is left.
TEST_F(HeadlessOutputs, AFailedRunLeavesTheOutputsAsTheyWere) {
    for (const char* name : {"a.raw", "a.wav", "p.png", "o.sta"}) WriteBytes(dir_.Path(name), Bytes(name));
    const auto before = Snapshot(dir_);
    for (const std::string state : {"missing.sta", "s.sta"}) {
        SCOPED_TRACE(state);
        for (const char* audio : {"a.raw", "a.wav", "new.raw"}) {
            const RunResult r = RunHeadlessIn(dir_, "c.gba --frames 5 --state-in " + state + " --audio " + audio +
                                                        " --png p.png --state-out o.sta");
            EXPECT_EQ(r.exitCode, 2) << r.out;
            EXPECT_NE(r.out.find("cannot load state " + state), std::string::npos) << r.out;
            EXPECT_EQ(Snapshot(dir_), before) << audio;
        }
    }
}

// A full disk (a file size limit of 512 bytes, which every output passes):
// each output that cannot be written is named, and stays as it was.
TEST_F(HeadlessOutputs, OutputsThatCannotBeWrittenStayAsTheyWere) {
    fs::copy_file(testing_support::CartPath("app_picture.gba"), dir_.Path("picture.gba"));
    for (const char* name : {"a.raw", "p.png", "o.sta"}) WriteBytes(dir_.Path(name), Bytes(name));
    const auto before = Snapshot(dir_);
    const RunResult r = RunHeadlessIn(dir_, "picture.gba --frames 30 --audio a.raw --png p.png --state-out o.sta",
                                      "trap '' XFSZ; ulimit -f 1; ");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    for (const char* line : {"mirelo-headless: cannot write p.png: cannot write the file (File too large)\n",
                             "mirelo-headless: cannot save state o.sta: cannot write the file (File too large)\n",
                             "mirelo-headless: cannot write audio file a.raw: cannot write the file (File too large)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_EQ(Snapshot(dir_), before);
}

// SIGTERM, SIGINT and SIGHUP stop a long run: it ends by that signal, the
// outputs it was making are gone and the old ones are as they were, new
// ones not made; the save file is not written.
TEST_F(HeadlessOutputs, AStoppedRunLeavesEveryFileAsItWas) {
    for (const char* name : {"a.raw", "p.png", "o.sta"}) WriteBytes(dir_.Path(name), Bytes(name));
    const TempDir logs;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        for (const char* audio : {"a.raw", "new.wav"}) {
            SCOPED_TRACE(std::to_string(sig) + " " + audio);
            const auto before = Snapshot(dir_);
            testing_support::RunningProgram run(
                {testing_support::HeadlessProgram(), dir_.Path("c.gba"), "--frames", "100000000", "--audio",
                 dir_.Path(audio), "--png", dir_.Path("p.png"), "--state-out", dir_.Path("o.sta")},
                logs.Path("headless.log"));
            ASSERT_TRUE(run.Started());
            // The sound's new file shows beside the output once the run is
            // under way.
            const std::string tempStart = std::string(audio) + ".tmp";
            bool running = false;
            for (int i = 0; i < 300 && !running; ++i) {
                for (const std::string& name : dir_.List()) running = running || name.rfind(tempStart, 0) == 0;
                if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(running) << "no new file beside " << audio << "\n" << run.Output();
            ASSERT_TRUE(run.Send(sig));
            EXPECT_EQ(run.WaitForExit(std::chrono::seconds(20)), -1) << run.Output();
            EXPECT_EQ(run.EndSignal(), sig) << run.Output();
            EXPECT_EQ(Snapshot(dir_), before);
        }
    }
}

}  // namespace
