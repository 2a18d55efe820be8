// The reader shows everything an image holds, however many files a folder
// has and however long a text is, and a long text opens at once: its pages
// are counted as the reader goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/pack/reader_screen.h"

using namespace pack_test;

namespace {

// The status bar's right end shows position.
::testing::AssertionResult StatusShows(const Screen& s, const std::string& position) {
    return ShowsText(s, kStatusRow, kCols - 1 - static_cast<int>(position.size()), Ascii(position), kBarInk);
}

class ReaderLimits : public ReaderImage {};

}  // namespace

// A folder of 20,000 entries, more than the reader's table of marks holds
// one to a mark: the last is listed, and the first again after it.
TEST_F(ReaderLimits, FolderOfManyFilesListsItsLastFile) {
    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/f%05d.txt", i);
        WriteFile(tmp_.Path("src/" + std::string(name)), "x");
    }
    Pack(tmp_.Path("src"));
    // A folder this large takes the reader a moment to boot and to enter.
    const Screen last = Shoot({{kKeyA, 40}, {kKeyStart, 60}});
    EXPECT_TRUE(ShowsText(last, kBodyRows, 1, U"f19999.txt", kInk));
    EXPECT_TRUE(ShowsText(last, kBodyRows - 1, 1, U"f19998.txt", kInk));
    EXPECT_EQ(last.At555(200, RowY(kBodyRows)), kSelected);
    EXPECT_TRUE(StatusShows(last, "20000/20000"));
    const Screen before = Shoot({{kKeyA, 40}, {kKeyStart, 60}, {kKeyUp}, {kKeyUp}});
    EXPECT_TRUE(StatusShows(before, "19998/20000"));
    EXPECT_EQ(before.At555(200, RowY(kBodyRows - 2)), kSelected);
    const Screen first = Shoot({{kKeyA, 40}, {kKeyStart, 60}, {kKeyStart}});
    EXPECT_TRUE(ShowsText(first, 1, 1, U"f00000.txt", kInk));
    EXPECT_TRUE(StatusShows(first, "1/20000"));
}

class LongText : public ReaderLimits {
protected:
    // 300,001 lines: 30,001 pages, more than the reader's table of marks
    // holds one to a mark.
    static constexpr int kLines = 300000;
    void SetUp() override {
        ReaderLimits::SetUp();
        std::string text;
        for (int i = 0; i < kLines; ++i) text += ".\n";
        WriteFile(tmp_.Path("src/long.txt"), text + "The end\n");
        Pack(tmp_.Path("src"));
    }
    static constexpr int kPages = (kLines + 1 + kBodyRows - 1) / kBodyRows;
};

// START counts the pages to the end and shows the last; the pages before it
// and the first are still there.
TEST_F(LongText, LastLineIsReachable) {
    const std::vector<Press> toEnd = {{kKeyA}, {kKeyStart}};
    const Screen end = Shoot(toEnd, 3000);
    EXPECT_TRUE(ShowsLine(end, 1, U"The end", kInk));
    EXPECT_TRUE(StatusShows(end, std::to_string(kPages) + "/" + std::to_string(kPages)));
    std::vector<Press> back = toEnd;
    back.push_back({kKeyUp, 3000});
    const Screen before = Shoot(back);
    for (int row = 1; row <= kBodyRows; ++row) EXPECT_TRUE(ShowsLine(before, row, U".", kInk)) << row;
    EXPECT_TRUE(StatusShows(before, std::to_string(kPages - 1) + "/" + std::to_string(kPages)));
    back.push_back({kKeyStart});
    EXPECT_TRUE(StatusShows(Shoot(back), "1/" + std::to_string(kPages)));
}

// The first page shows in the frame after A, not once the text is counted;
// the count goes on while the page is read and ends with the total.
TEST_F(LongText, OpensAtOnce) {
    const Screen soon = Shoot({{kKeyA}}, 2);
    EXPECT_TRUE(ShowsText(soon, 0, 0, U"\\long.txt", kBarInk));
    EXPECT_TRUE(ShowsLine(soon, 1, U".", kInk));
    EXPECT_TRUE(StatusShows(soon, "1  0%"));
    EXPECT_TRUE(StatusShows(Shoot({{kKeyA}}, 3000), "1/" + std::to_string(kPages)));
}

namespace {

// A folder of 20,000 entries beside two files: the reader takes frames to
// start, to open the folder and to leave it.
class BigFolder : public ReaderLimits {
protected:
    void SetUp() override {
        ReaderLimits::SetUp();
        for (int i = 0; i < 20000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "many/f%05d.txt", i);
            WriteFile(tmp_.Path("src/" + std::string(name)), "x");
        }
        WriteFile(tmp_.Path("src/a.txt"), "a");
        WriteFile(tmp_.Path("src/b.txt"), "b");
        Pack(tmp_.Path("src"));
    }
};

}  // namespace

// A key pressed and let go while the reader is busy is acted on once it is
// done, and so are several, in turn.
TEST_F(BigFolder, PressesWhileBusyAreActedOnAfter) {
    const struct {
        const char* busy;
        std::vector<Press> presses;
        int row;  // the row selected in the end
        std::string position;
    } cases[] = {
        {"starting", {{kKeyStart, -20}}, 3, "3/3"},
        {"opening the folder", {{kKeyA}, {kKeyStart, 4}}, kBodyRows, "20000/20000"},
        {"opening the folder, twice", {{kKeyA}, {kKeyDown, 4}, {kKeyDown, 4}}, 3, "3/20000"},
        {"leaving the folder", {{kKeyA}, {kKeyB, 60}, {kKeyDown, 4}}, 2, "2/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        const Screen s = Shoot(c.presses, 120);
        EXPECT_TRUE(StatusShows(s, c.position));
        EXPECT_EQ(s.At555(200, RowY(c.row)), kSelected);
    }
}

// Each frame shows one listing whole, or none yet: never the title of one
// over the rows of the other, as the reader starts and as it leaves the
// folder for the root.
TEST_F(BigFolder, NeverShowsHalfOfOneListingAndHalfOfAnother) {
    enum Listing { kNone, kRoot, kMany, kUnknown };
    const auto title = [](const Screen& s) {
        if (s.At555(0, 0) != kBar) return kNone;
        if (ShowsLine(s, 0, U"\\", kBarInk)) return kRoot;
        return ShowsLine(s, 0, U"\\many", kBarInk) ? kMany : kUnknown;
    };
    const auto rows = [](const Screen& s) {
        if (s.At555(0, RowY(1)) != kSelected) return kNone;
        if (ShowsText(s, 1, 1, U"many", kFolderInk) && ShowsText(s, 2, 1, U"a.txt", kInk)) return kRoot;
        return ShowsText(s, 1, 1, U"f00000.txt", kInk) && ShowsText(s, kBodyRows, 1, U"f00009.txt", kInk) ? kMany
                                                                                                         : kUnknown;
    };
    // Frame 30 + frames: from the first frame on, and from B on.
    for (int frames = -29; frames <= 0; ++frames) {
        const Screen s = Shoot({}, frames);
        EXPECT_EQ(title(s), rows(s)) << "frame " << 30 + frames;
    }
    for (int frames = 0; frames <= 30; ++frames) {
        const Screen s = Shoot({{kKeyA}, {kKeyB, 60}}, frames);
        EXPECT_NE(title(s), kUnknown) << frames << " frames after B";
        EXPECT_EQ(title(s), rows(s)) << frames << " frames after B";
    }
}

// Up pressed while START counts a long text's pages goes a page back from
// the last once they are counted; B stops the count and stays in the text.
TEST_F(LongText, PressesWhileCountingAreActedOnAfter) {
    const Screen up = Shoot({{kKeyA}, {kKeyStart}, {kKeyUp, 10}}, 3000);
    EXPECT_TRUE(StatusShows(up, std::to_string(kPages - 1) + "/" + std::to_string(kPages)));
    const Screen stopped = Shoot({{kKeyA}, {kKeyStart}, {kKeyB, 10}}, 10);
    EXPECT_TRUE(ShowsText(stopped, 0, 0, U"\\long.txt", kBarInk));
    EXPECT_TRUE(ShowsLine(stopped, 1, U".", kInk));
}
