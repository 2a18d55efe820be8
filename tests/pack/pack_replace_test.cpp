// The image is made beside the output and replaces it only when complete:
// a run that is stopped, killed or runs out of room leaves the previous
// output as it was, and makes no file at a new output path.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "tests/pack/pack_fixture.h"

using namespace pack_test;
using testing_support::Pattern;
namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A source folder of large files and, sorted after them, one picture for
// the converter.
void WriteLargeFolder(const std::string& dir) {
    for (int i = 0; i < 6; ++i) WriteFile(dir + "/a" + std::to_string(i) + ".bin", Pattern(1 << 20, static_cast<u8>(i)));
    WritePng(dir + "/z.png", 2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
}

}  // namespace

// The run is ended at a known point: the converter, started for the picture
// after 6 MB of files were stored, sends the signal to TavikPack (its
// parent). SIGTERM (TavikBuilder's Stop, a shutdown) and SIGINT (Ctrl+C) let
// TavikPack remove what it was making; SIGKILL leaves its temporary files,
// named after what they belong to.
TEST(PackReplace, ARunEndedBySignalLeavesThePreviousOutput) {
    const std::vector<u8> previous = Bytes("the previous image");
    for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::to_string(sig) + (existing ? " over an existing output" : " to a new path"));
            TempDir tmp;
            const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(64, 1), false);
            WriteFile(tmp.Path("prog/pictrans"),
                      "#!/bin/sh\n: > '" + tmp.Path("converter-ran") + "'\nkill -" + std::to_string(sig) +
                          " $PPID\nexit 1\n");
            fs::permissions(tmp.Path("prog/pictrans"), fs::perms::owner_all);
            WriteLargeFolder(tmp.Path("src"));
            fs::create_directories(tmp.Path("out"));
            const std::string out = tmp.Path("out/image.gba");
            if (existing) WriteFile(out, previous);

            const RunResult r = RunProgram({pack, tmp.Path("src"), out});
            EXPECT_EQ(r.exitCode, -1) << r.out << r.err;
            ASSERT_TRUE(fs::exists(tmp.Path("converter-ran"))) << r.out << r.err;
            ASSERT_NE(r.out.find("\\a5.bin"), std::string::npos) << "the files before were stored\n" << r.out;

            if (existing)
                EXPECT_EQ(ReadBytes(out), previous);
            else
                EXPECT_FALSE(fs::exists(out));
            std::vector<std::string> outFolder = ListFolder(tmp.Path("out"));
            std::vector<std::string> progFolder = ListFolder(tmp.Path("prog"));
            if (existing) outFolder.erase(std::find(outFolder.begin(), outFolder.end(), "image.gba"));
            for (const char* own : {"TavikPack", "TavikPack.rom", "pictrans"})
                progFolder.erase(std::find(progFolder.begin(), progFolder.end(), own));
            if (sig != SIGKILL) {
                EXPECT_EQ(outFolder, std::vector<std::string>{});
                EXPECT_EQ(progFolder, std::vector<std::string>{});
            } else {
                // What nothing could remove: the half-made image beside the
                // output, and the run's folder for converted files.
                ASSERT_EQ(outFolder.size(), 1u);
                EXPECT_TRUE(StartsWith(outFolder[0], "image.gba.tmp")) << outFolder[0];
                ASSERT_EQ(progFolder.size(), 1u);
                EXPECT_TRUE(StartsWith(progFolder[0], "TavikPack.tmp-")) << progFolder[0];
            }
        }
    }
}

// A full disk, made honest by a file size limit (ulimit -f, 512-byte
// blocks) that lets the run copy the base image and store a few files: the
// first write past it fails, the run ends with the image's error lines and
// exit code 1, and nothing of it stays.
TEST(PackReplace, AFullDiskLeavesThePreviousOutput) {
    const std::vector<u8> previous = Bytes("the previous image");
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing output" : "to a new path");
        TempDir tmp;
        const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(64, 1), true);
        WriteFile(tmp.Path("src/a.bmp"), Bmp24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
        WritePng(tmp.Path("src/b.png"), 1, 1, {0x123456});
        WriteFile(tmp.Path("src/c.html"), "<p>page</p>");
        for (int i = 0; i < 8; ++i) WriteFile(tmp.Path("src/d" + std::to_string(i) + ".bin"), Pattern(64 << 10, 3));
        fs::create_directories(tmp.Path("out"));
        const std::string out = tmp.Path("out/image.gba");
        if (existing) WriteFile(out, previous);

        const int blocks = (0x70000 + (256 << 10)) / 512;
        const RunResult r = RunProgram({"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"",
                                        pack, tmp.Path("src"), out});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_GE(lines.size(), 5u) << r.out;
        EXPECT_EQ(lines[0], "Generate Base Rom ... OK");
        EXPECT_NE(r.out.find("\\d0.bin"), std::string::npos) << "files were stored before\n" << r.out;
        EXPECT_EQ(r.out.find("\\d7.bin"), std::string::npos) << "the walk stops at the failure\n" << r.out;
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"LinkFSFile: fwrite(newRom) Error!",
                                            "Error occured while Adding Source Files to Package!!!"}));
        EXPECT_NE(r.err.find("TavikPack: cannot write the image for " + out + ": File too large; " +
                             (existing ? out + " is left as it was" : "no file is made")),
                  std::string::npos)
            << r.err;

        if (existing)
            EXPECT_EQ(ReadBytes(out), previous);
        else
            EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(ListFolder(tmp.Path("out")), existing ? std::vector<std::string>{"image.gba"} : std::vector<std::string>{});
        EXPECT_EQ(ListFolder(tmp.Path("prog")), (std::vector<std::string>{"TavikPack", "TavikPack.rom", "pictrans"}));
    }
}

// A complete image replaces the previous output whole, and the converted
// files' folder is gone after the run.
TEST(PackReplace, ACompleteImageReplacesThePreviousOutput) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(64, 1), true);
    WritePng(tmp.Path("src/a.png"), 1, 1, {0x0880FF});
    WriteFile(tmp.Path("src/b.html"), "<p>page</p>");
    WriteFile(tmp.Path("out/image.gba"), Pattern(0x100000, 7));
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out/image.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    size_t end = 0;
    const std::vector<u8> image = ReadBytes(tmp.Path("out/image.gba"));
    const std::vector<Record> records = ParseRecords(image, &end);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, TransPicture(1, 1, {0x0880FF}));
    EXPECT_EQ(image.size(), end + 272) << "nothing of the previous output stays";
    EXPECT_EQ(ListFolder(tmp.Path("out")), std::vector<std::string>{"image.gba"});
    EXPECT_EQ(ListFolder(tmp.Path("prog")), (std::vector<std::string>{"TavikPack", "TavikPack.rom", "pictrans"}));
}

// An output whose name is as long as a name can be: the image is made
// beside it under a name that fits, and replaces it.
TEST(PackReplace, AnOutputWithTheLongestNameIsMade) {
    for (const size_t length : {size_t{245}, size_t{255}}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (existing ? " over an existing output" : " to a new path"));
            TempDir tmp;
            const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(64, 1), false);
            WriteFile(tmp.Path("src/a.txt"), "a");
            const std::string name = std::string(length - 4, 'o') + ".gba";
            const std::string out = tmp.Path("out/" + name);
            if (existing)
                WriteFile(out, "the previous image");
            else
                fs::create_directories(tmp.Path("out"));
            const RunResult r = RunProgram({pack, tmp.Path("src"), out});
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            size_t end = 0;
            const std::vector<Record> records = ParseRecords(ReadBytes(out), &end);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].data, Bytes("a"));
            EXPECT_EQ(ListFolder(tmp.Path("out")), std::vector<std::string>{name});
        }
    }
}
