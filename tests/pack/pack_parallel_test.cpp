// Two TavikPack runs at the same time from one program folder (TavikBuilder
// started twice, or TavikPack by hand while the dialog builds): each run's
// converted pictures and pages stay its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/pack/pack_fixture.h"

using namespace pack_test;
using testing_support::Pattern;
namespace fs = std::filesystem;

namespace {

constexpr int kTurns = 3;

// A source folder of pictures that go through the converter, in several
// formats, BMP files read directly and HTML pages; `seed` makes each
// folder's pixels and texts its own, with the same names in both.
void WriteSourceFolder(const std::string& dir, u32 seed) {
    const char* formats[][2] = {{"PNG", "png"}, {"GIF", "gif"}, {"JPEG", "jpg"}, {"TIFF", "tif"}, {"PCX", "pcx"}};
    for (int i = 0; i < kTurns; ++i) {
        for (const auto& [format, extension] : formats) {
            const int width = 5 + i, height = 3 + i;
            std::vector<u32> pixels;
            for (int p = 0; p < width * height; ++p)
                pixels.push_back((seed * 0x9E3779B9u + static_cast<u32>(p * 0x10204 + i * 0x3050)) & 0xFFFFFF);
            const std::string path = dir + "/p" + std::to_string(i) + "." + extension;
            if (std::string(format) == "PNG")
                WritePng(path, width, height, pixels);
            else
                WritePicture(path, format, width, height, pixels);
        }
        WriteFile(dir + "/b" + std::to_string(i) + ".bmp", Bmp24(2, 2, std::vector<u32>(4, seed * 0x111111 + i)));
        WriteFile(dir + "/page" + std::to_string(i) + ".html",
                  "<h1>Folder " + std::to_string(seed) + "</h1><p>" + std::string(2000 + 100 * i, 'a' + seed) + "</p>");
    }
}

}  // namespace

// The runs are put in lockstep at the converter, where they used to take
// each other's files: a stand-in converter runs the real one and then waits
// until the other run has converted its picture of the same turn, so that
// both conversions are done before either run reads its result. The images
// are byte for byte the ones the same runs make one after the other, and no
// temporary file is left.
TEST(PackParallel, RunsAtTheSameTimeMakeTheImagesTheyMakeOneAfterTheOther) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), Pattern(64, 5), true);
    WriteSourceFolder(tmp.Path("one"), 1);
    WriteSourceFolder(tmp.Path("two"), 2);

    for (const char* name : {"one", "two"}) {
        const RunResult r = RunProgram({pack, tmp.Path(name), tmp.Path(std::string(name) + "-alone.gba")});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        ASSERT_EQ(Lines(r.out).back(), "Error(s): 0  warning(s): 1") << r.out << r.err;
    }

    fs::rename(tmp.Path("prog/pictrans"), tmp.Path("prog/pictrans.real"));
    fs::create_directories(tmp.Path("turns"));
    // Each run's turn is the number of pictures it has converted before;
    // its parent is the run. The wait has a limit, so that a run that ends
    // early cannot hang the other.
    WriteFile(tmp.Path("prog/pictrans"),
              "#!/bin/sh\n"
              "\"${0%/*}/pictrans.real\" \"$@\" || exit $?\n"
              "turns='" + tmp.Path("turns") + "'\n"
              "turn=$(ls \"$turns\" | grep -c \"^$PPID\\.\")\n"
              ": > \"$turns/$PPID.$turn\"\n"
              "i=0\n"
              "while [ \"$(ls \"$turns\" | grep -c \"\\.$turn\\$\")\" -lt 2 ] && [ $i -lt 3000 ]; do\n"
              "  sleep 0.01; i=$((i + 1))\n"
              "done\n");
    fs::permissions(tmp.Path("prog/pictrans"), fs::perms::owner_all);

    RunResult one, two;
    std::thread first([&] { one = RunProgram({pack, tmp.Path("one"), tmp.Path("one-together.gba")}); });
    two = RunProgram({pack, tmp.Path("two"), tmp.Path("two-together.gba")});
    first.join();
    ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
    ASSERT_EQ(two.exitCode, 0) << two.out << two.err;
    EXPECT_EQ(Lines(one.out).back(), "Error(s): 0  warning(s): 1") << one.out << one.err;
    EXPECT_EQ(Lines(two.out).back(), "Error(s): 0  warning(s): 1") << two.out << two.err;
    EXPECT_TRUE(ReadBytes(tmp.Path("one-together.gba")) == ReadBytes(tmp.Path("one-alone.gba")));
    EXPECT_TRUE(ReadBytes(tmp.Path("two-together.gba")) == ReadBytes(tmp.Path("two-alone.gba")));
    // Both ran in lockstep through every picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path("turns")), fs::directory_iterator()), 2 * 5 * kTurns);

    EXPECT_EQ(ListFolder(tmp.Path("prog")), (std::vector<std::string>{"TavikPack", "TavikPack.rom", "pictrans", "pictrans.real"}));
}
