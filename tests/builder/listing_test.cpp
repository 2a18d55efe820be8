// What the file list shows of a folder: sizes, types, attributes, creation
// dates and the order of the rows; and the paths it moves between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>

#include "tests/support/files.h"
#include "tools/builder/folder_listing.h"
#include "tools/builder/paths.h"

namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

// Every byte is an 'x', so the file's size is exactly the number asked for; with no size given the
// file is empty.
void Touch(const std::string& path, size_t size = 0) {
    testing_support::WriteBytes(path, std::vector<u8>(size, 'x'));
}

// The pointer leads into the vector passed in, so it holds only until that vector is next changed
// or refilled. A name that is absent gives nullptr.
const FileEntry* Find(const std::vector<FileEntry>& entries, const std::string& name) {
    for (const FileEntry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

// Builds a row without touching the disk, for the functions that work from an entry alone. Fields
// not set here keep the defaults of FileEntry.
FileEntry Entry(const std::string& name, bool folder, std::optional<std::time_t> created = std::nullopt) {
    FileEntry e;
    e.name = name;
    e.isFolder = folder;
    e.created = created;
    return e;
}

std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const FileEntry& e : entries) names.push_back(e.name);
    return names;
}

// One separator at most is trimmed: "/a//" becomes "/a/", though its parent is still "/a". The
// root keeps its slash and has no parent, and neither has a relative name without a slash.
TEST(Paths, TrailingSeparatorsParentsAndJoins) {
    const struct {
        std::string path, trimmed, parent;
    } cases[] = {
        {"/home/u/src/", "/home/u/src", "/home/u"}, {"/home/u/src", "/home/u/src", "/home/u"},
        {"/home", "/home", "/"},                    {"/home/", "/home", "/"},
        {"/", "/", ""},                             {"", "", ""},
        {"relative", "relative", ""},               {"a/b", "a/b", "a"},
        {"/a//", "/a/", "/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveTrailingSeparator(c.path), c.trimmed) << c.path;
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
    }
    EXPECT_EQ(JoinPath("/home", "u"), "/home/u");
    EXPECT_EQ(JoinPath("/", "home"), "/home");
    EXPECT_EQ(JoinPath("/kit/", "head.sh"), "/kit/head.sh");
    // The folder comes back with its separator, which is why the next check can append a file name
    // directly. That check also ties the test binary to the name builder_tests.
    EXPECT_EQ(ProgramFolder().back(), '/');
    EXPECT_TRUE(fs::exists(ProgramFolder() + "builder_tests"));
}

// The largest value has 20 digits, so its leading group holds two digits and six full groups
// follow.
TEST(Listing, SizesHaveACommaEveryThreeDigits) {
    const struct {
        std::uint64_t size;
        std::string text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1234567, "1,234,567"},
                 {4294967296, "4,294,967,296"},
                 {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.size), c.text);
}

TEST(Listing, EntriesCarryTheirKindSizeAndAttributes) {
    TempDir dir;
    fs::create_directory(dir.Path("sub"));
    Touch(dir.Path("seven.txt"), 7);
    Touch(dir.Path(".hidden"), 1);
    Touch(dir.Path("locked"), 2);
    // The mode changes only after the bytes are written, since a read-only file could refuse the
    // write. Mode 0444 has no write bit, which shows as "R"; the leading dot gives "H".
    chmod(dir.Path("locked").c_str(), 0444);
    Touch(dir.Path(".locked"), 3);
    chmod(dir.Path(".locked").c_str(), 0400);
    // A sparse file of 5 GiB: sizes are 64-bit.
    {
        const int fd = open(dir.Path("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // The ll suffix matters: 5 << 30 is 5,368,709,120, too large for a 32-bit int. Extending
        // by ftruncate sets the length without writing any data.
        ASSERT_EQ(ftruncate(fd, 5ll << 30), 0);
        close(fd);
    }
    fs::create_directory_symlink(dir.Path("sub"), dir.Path("link-to-sub"));
    // The target is never created, so the link dangles. It must still be listed, and makes the
    // eighth entry beside the seven in the table below.
    fs::create_symlink(dir.Path("missing"), dir.Path("broken"));

    std::vector<FileEntry> entries;
    ASSERT_TRUE(ReadFolder(dir.Dir().string(), entries));
    EXPECT_EQ(entries.size(), 8u);
    const struct {
        std::string name;
        bool folder;
        std::uint64_t size;
        std::string attributes;
    } expected[] = {
        {"sub", true, 0, ""},      {"seven.txt", false, 7, ""}, {".hidden", false, 1, "H"},
        {"locked", false, 2, "R"}, {".locked", false, 3, "RH"}, {"huge.bin", false, 5ull << 30, ""},
        {"link-to-sub", true, 0, ""},
    };
    for (const auto& x : expected) {
        const FileEntry* e = Find(entries, x.name);
        // A fatal check, because the lines after it dereference the pointer.
        ASSERT_NE(e, nullptr) << x.name;
        EXPECT_EQ(e->isFolder, x.folder) << x.name;
        EXPECT_EQ(e->size, x.size) << x.name;
        EXPECT_EQ(AttributeLetters(*e), x.attributes) << x.name;
    }
    EXPECT_NE(Find(entries, "broken"), nullptr);
    EXPECT_EQ(FormatSize(Find(entries, "huge.bin")->size), "5,368,709,120");

    // A folder that cannot be listed leaves the entries as they were.
    EXPECT_FALSE(ReadFolder(dir.Path("seven.txt"), entries));
    EXPECT_FALSE(ReadFolder(dir.Path("missing"), entries));
    EXPECT_FALSE(ReadFolder("", entries));
    EXPECT_EQ(entries.size(), 8u);
    // An empty folder lists.
    EXPECT_TRUE(ReadFolder(dir.Path("sub"), entries));
    // A successful read replaces the old contents: the eight entries from before are gone, not
    // added to.
    EXPECT_TRUE(entries.empty());
}

TEST(Listing, TypeNamesComeFromTheDesktopOrTheExtension) {
    const struct {
        std::string name;
        bool folder;
        std::string type;
    } cases[] = {
        {"sub", true, "folder"},
        {"notes.txt", false, "plain text document"},
        {"page.HTML", false, "HTML document"},
        {"data.bin7", false, "BIN7 File"},
        {"archive.Zq9", false, "ZQ9 File"},
        {"noextension", false, "File"},
        {"trailing.", false, "File"},
        {"书.дкн", false, "ДКН File"},
    };
    // An extension without a known description is put in capitals, Cyrillic letters included, and
    // followed by "File". A name with no dot, or with nothing after it, gives plain "File".
    for (const auto& c : cases) EXPECT_EQ(TypeName(Entry(c.name, c.folder)), c.type) << c.name;
}

TEST(Listing, CreationDatesInTheLocalesShortForm) {
    EXPECT_EQ(FormatCreated(Entry("x", false)), "") << "no birth time kept";
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, so month 2 is March and the text begins with
    // 03.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 12;
    // Lets mktime decide whether daylight saving applies. At noon, an hour either way would leave
    // the date unchanged.
    t.tm_isdst = -1;
    EXPECT_EQ(FormatCreated(Entry("x", false, std::mktime(&t))), "03/09/24") << "the C locale's %x";

    // A file made now shows today's date where the file system keeps birth
    // times, and nothing where it does not.
    TempDir dir;
    Touch(dir.Path("new"));
    std::vector<FileEntry> entries;
    ASSERT_TRUE(ReadFolder(dir.Dir().string(), entries));
    ASSERT_EQ(entries.size(), 1u);
    if (entries[0].created) {
        const std::time_t now = std::time(nullptr);
        EXPECT_LE(std::abs(*entries[0].created - now), 60);
    } else {
        EXPECT_EQ(FormatCreated(entries[0]), "");
    }
}

// The rows' order under a collating locale, which puts "a" before "B".
class ListingOrder : public ::testing::Test {
protected:
    void SetUp() override {
        // A null locale only queries the current one. The name is copied into a string because a
        // later setlocale call may overwrite the returned buffer.
        old_ = std::setlocale(LC_COLLATE, nullptr);
        if (std::setlocale(LC_COLLATE, "en_US.UTF-8") == nullptr)
            GTEST_SKIP() << "the en_US.UTF-8 locale is not installed (scripts/setup makes it)";
    }
    // Runs after a skip too, so tests that follow find the collation they started with.
    void TearDown() override { std::setlocale(LC_COLLATE, old_.c_str()); }
    std::string old_;
};

TEST_F(ListingOrder, FoldersFirstThenFilesInTheLocalesOrder) {
    TempDir dir;
    fs::create_directory(dir.Path("b"));
    fs::create_directory(dir.Path("A"));
    // The names are created out of order, and file "B" sits beside folder "b", so the file system
    // must tell case apart. Byte order would put "B" before "a" and "Ä.txt" last; the locale does
    // neither. Digits compare as characters, not as numbers, so "10.txt" precedes "9.txt".
    for (const char* name : {"x.txt", "B.TXT", "a", "B", "Ä.txt", "10.txt", "9.txt"}) Touch(dir.Path(name));
    std::vector<FileEntry> entries;
    ASSERT_TRUE(ReadFolder(dir.Dir().string(), entries));
    SortEntries(entries);
    EXPECT_EQ(Names(entries),
              (std::vector<std::string>{"A", "b", "10.txt", "9.txt", "a", "Ä.txt", "B", "B.TXT", "x.txt"}));
}

}  // namespace
