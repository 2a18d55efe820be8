// Source trees that hold things TavikPack cannot store: each is an error
// line, nothing broken lands in the image, and the rest is still packed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/pack/pack_fixture.h"

using namespace pack_test;
namespace fs = std::filesystem;

namespace {

// The name counts with its leading backslash and in bytes: 50 give 2 blanks, 51 give none. Names
// with control characters must be passed as they are shown, since "^I" takes two columns.
std::string Padded(const std::string& prefix, const std::string& name) {
    return prefix + name + (name.size() < 51 ? std::string(52 - name.size(), ' ') : "");
}
std::string FileError(const std::string& name) { return Padded("      : ", name) + " - 0 [[[ Error ]]]"; }
std::string FolderError(const std::string& name) { return Padded("[DIR] : ", name) + " - 0 [[[ Error ]]]"; }

// Compares whole lines, so a wrong number of blanks or a different size makes the search fail.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> Names(const std::vector<Record>& records) {
    std::vector<std::string> names;
    for (const Record& r : records) names.push_back(r.name);
    return names;
}

}  // namespace

// Puts one entry of each kind beside ordinary files and checks the records, the listing, the
// counts and the reasons. The exit code stays 0, because an entry that cannot be stored does not
// fail the run.
TEST(PackHostileTree, EveryUnstorableEntryIsAnErrorAndTheRestIsPacked) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {1, 2, 3, 4}, false);
    const std::string src = tmp.Path("src");
    WriteFile(src + "/a.txt", "a");
    WriteFile(src + "/z.txt", "z");
    ASSERT_EQ(mkfifo((src + "/fifo").c_str(), 0644), 0);
    fs::create_symlink("nowhere", src + "/dangling");
    // The two links point at each other, so following either one never reaches a file.
    fs::create_symlink("loop2", src + "/loop1");
    fs::create_symlink("loop1", src + "/loop2");
    fs::create_symlink("/dev/null", src + "/null");
    // A backslash is an ordinary character in a Linux file name, but in the image it separates
    // folders, so this name would read as a file "slash.txt" in a folder "back".
    WriteFile(src + "/back\\slash.txt", "b");
    const std::string longFolder(200, 'd');
    const std::string longFile = std::string(96, 'f') + ".txt";
    // The name in the image would have 6 + 200 + 1 + 100 = 307 characters, over the limit of 259.
    // The folder's own name has 206 and fits, so the folder is stored without its file.
    WriteFile(src + "/deep/" + longFolder + "/" + longFile, "too long");
    // This link and "sub/back" lead to the source folder itself, so a walk that followed them
    // would go round without end. They count as folders, hence the "[DIR]" error lines.
    fs::create_symlink(".", src + "/up");
    WriteFile(src + "/sub/s.txt", "s");
    fs::create_symlink("..", src + "/sub/back");
    // A sparse file one byte over 4 GiB, where the file system allows it.
    bool haveBig = false;
    {
        const int fd = open((src + "/big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        // The size is 4 GiB + 1: cut to the 32 bits of a record's size field it would be 1, and
        // the file would pass for a tiny one.
        haveBig = fd >= 0 && ftruncate(fd, 0x100000001LL) == 0;
        if (fd >= 0) close(fd);
        // Removes a file that was made but could not be grown, since it would be packed as an
        // ordinary file and upset the names and counts below.
        if (!haveBig) fs::remove(src + "/big.bin");
    }

    const std::string out = tmp.Path("out.gba");
    const RunResult r = RunProgram({pack, src, out});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    size_t end = 0;
    const std::vector<Record> records = ParseRecords(ReadBytes(out), &end);
    EXPECT_EQ(Names(records), (std::vector<std::string>{"\\deep", "\\deep\\" + longFolder, "\\sub", "\\sub\\s.txt",
                                                        "\\a.txt", "\\z.txt"}));
    EXPECT_NE(end, 0u);

    const std::vector<std::string> lines = Lines(r.out);
    for (const std::string name :
         {"\\back\\slash.txt", "\\dangling", "\\fifo", "\\loop1", "\\loop2", "\\null"})
        EXPECT_TRUE(HasLine(lines, FileError(name))) << name << "\n" << r.out;
    EXPECT_TRUE(HasLine(lines, FileError("\\deep\\" + longFolder + "\\" + longFile))) << r.out;
    EXPECT_TRUE(HasLine(lines, FolderError("\\up"))) << r.out;
    EXPECT_TRUE(HasLine(lines, FolderError("\\sub\\back"))) << r.out;
    if (haveBig) {
        EXPECT_TRUE(HasLine(lines, FileError("\\big.bin"))) << r.out;
    }
    // Six files in the loop above, the file with the long name and the two links back to the
    // source folder. The one warning is for the program folder, which has no ".shell".
    const int errors = 9 + (haveBig ? 1 : 0);
    EXPECT_EQ(lines.back(), "Error(s): " + std::to_string(errors) + "  warning(s): 1");
    // Entries with errors are counted too: the folders are deep, the long one, sub, up and
    // sub\back; the files are the three packed ones and the seven failed ones.
    EXPECT_TRUE(HasLine(lines, "TotalDir: 5,  totalFile: " + std::to_string(10 + (haveBig ? 1 : 0))));

    // Each error says why on stderr.
    EXPECT_NE(r.err.find("TavikPack: \\fifo: not a regular file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("TavikPack: \\back\\slash.txt: the name holds a backslash"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("longer than the image's 259 characters"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("TavikPack: \\up: it links back"), std::string::npos) << r.err;
}

// Names with control characters are stored as they are, but the listing
// and the reasons show them in caret notation: a name cannot break a line,
// clear the screen or forge a line of its own.
TEST(PackHostileTree, ControlCharactersInNamesAreShownEscaped) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {1, 2}, false);
    const std::string src = tmp.Path("src");
    WriteFile(src + "/\x1B[2Jclear.txt", "c");
    WriteFile(src + "/new\nline.txt", "n");
    WriteFile(src + "/tab\tbed/in.txt", "i");
    WriteFile(src + "/bell\\\x07\x7F.txt", "b");
    const RunResult r = RunProgram({pack, src, tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    size_t end = 0;
    // The names come back with their raw bytes. The escape character 0x1B sorts before "n", and
    // the file with the backslash has no record.
    EXPECT_EQ(Names(ParseRecords(ReadBytes(tmp.Path("out.gba")), &end)),
              (std::vector<std::string>{"\\tab\tbed", "\\tab\tbed\\in.txt", "\\\x1B[2Jclear.txt",
                                        "\\new\nline.txt"}));
    const std::vector<std::string> lines = Lines(r.out);
    // Caret notation flips bit 0x40 of the byte: 0x1B becomes "^[", tab (9) "^I", newline (10)
    // "^J" and 0x7F "^?".
    const std::vector<std::string> shown = {
        "[DIR] : \\tab^Ibed",
        Padded("      : ", "\\tab^Ibed\\in.txt") + " - 1",
        Padded("      : ", "\\^[[2Jclear.txt") + " - 1",
        Padded("      : ", "\\new^Jline.txt") + " - 1",
        FileError("\\bell\\^G^?.txt"),
    };
    for (const std::string& line : shown)
        EXPECT_TRUE(HasLine(lines, line)) << line << "\n" << r.out;
    // Comparing stderr as a whole also shows that the stored names, odd as they are, give no
    // reason there.
    EXPECT_EQ(r.err, NoShellReason(tmp.Path("prog")) +
                         "TavikPack: \\bell\\^G^?.txt: the name holds a backslash, the image's path separator\n");
}

// stdout is line-buffered, so with both streams on one pipe (as TavikBuilder
// reads them) each reason follows its listing line.
TEST(PackHostileTree, ReasonsFollowTheirLinesOnOneStream) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {1, 2}, false);
    fs::create_directories(tmp.Path("src"));
    ASSERT_EQ(mkfifo(tmp.Path("src/fifo").c_str(), 0644), 0);
    // Sorts after "fifo", so its listing line shows that the reason stands directly between the
    // two files' lines and not at the end of the output.
    WriteFile(tmp.Path("src/g.txt"), "g");
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")}, {}, true);
    const std::vector<std::string> lines = Lines(r.out);
    const auto at = std::find(lines.begin(), lines.end(), FileError("\\fifo"));
    // Ends the test if the line is missing, because at[1] below would then read past the end of
    // the vector.
    ASSERT_NE(at, lines.end()) << r.out;
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(at[1], "TavikPack: \\fifo: not a regular file");
    EXPECT_EQ(at[2], Padded("      : ", "\\g.txt") + " - 1");
}

// An unreadable folder is an error line of its own; its siblings are packed.
// Permissions do not stop root, so as root TavikPack runs as user nobody.
TEST(PackHostileTree, UnreadableFolderIsAnErrorLine) {
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {1, 2}, false);
    WriteFile(tmp.Path("src/a/in.txt"), "a");
    WriteFile(tmp.Path("src/b/secret.txt"), "b");
    WriteFile(tmp.Path("src/c/in.txt"), "c");
    // 65534 is the usual id of nobody; -1 leaves the program running as the current user.
    const int asUser = geteuid() == 0 ? 65534 : -1;
    if (asUser >= 0) {
        // The other user must be able to enter the folders, read the sources and run the copied
        // program; the temporary folder itself is opened fully below so that the image can be
        // created in it.
        for (const auto& entry : fs::recursive_directory_iterator(tmp.Dir()))
            fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(tmp.Dir(), fs::perms::all);
    }
    // Must come after the loop above, which would give others their access back.
    fs::permissions(tmp.Path("src/b"), fs::perms::none);
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")}, {}, false, asUser);
    // Restored before the first ASSERT, which could leave the test early with a folder that its
    // owner cannot open or empty.
    fs::permissions(tmp.Path("src/b"), fs::perms::owner_all);
    ASSERT_EQ(r.exitCode, 0);
    size_t end = 0;
    // The unreadable folder gets no record at all, not even as an empty folder.
    EXPECT_EQ(Names(ParseRecords(ReadBytes(tmp.Path("out.gba")), &end)),
              (std::vector<std::string>{"\\a", "\\a\\in.txt", "\\c", "\\c\\in.txt"}));
    EXPECT_TRUE(HasLine(Lines(r.out), FolderError("\\b"))) << r.out;
}

// A file that cannot be read whole (sysfs files claim 4096 bytes and hold
// fewer) leaves no broken record: the next record takes its place.
TEST(PackHostileTree, ShortReadLeavesNoBrokenRecord) {
    const std::string sysFile = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st;
    // The test needs a file whose stated size is larger than what reading it yields; where the
    // system has none, it is skipped instead of passing without having tested anything.
    if (stat(sysFile.c_str(), &st) != 0 || ReadBytes(sysFile).size() >= static_cast<size_t>(st.st_size))
        GTEST_SKIP() << "no sysfs file that is shorter than its size";
    TempDir tmp;
    const std::string pack = MakeProgramFolder(tmp.Path("prog"), {1, 2}, false);
    WriteFile(tmp.Path("src/a.txt"), "abc");
    // The link places the file between a.txt and c.txt in the sort order, so a leftover of its
    // record would shift or damage the one for c.txt.
    fs::create_symlink(sysFile, tmp.Path("src/b.cfg"));
    WriteFile(tmp.Path("src/c.txt"), "cc");
    const RunResult r = RunProgram({pack, tmp.Path("src"), tmp.Path("out.gba")});
    ASSERT_EQ(r.exitCode, 0);

    // The 2-byte base image is filled up with zeros to 0x70000, where the records start. The
    // record of c.txt is expected right after a.txt's 272 + 3 + 1 bytes.
    std::vector<u8> expected(0x70000, 0);
    expected[0] = 1;
    expected[1] = 2;
    for (const auto& part : {RecordBytes("\\a.txt", 0, Bytes("abc")), RecordBytes("\\c.txt", 0, Bytes("cc")),
                             std::vector<u8>(272, 0)})
        expected.insert(expected.end(), part.begin(), part.end());
    const std::vector<u8> image = ReadBytes(tmp.Path("out.gba"));
    // Guards std::equal, which reads as many bytes from the image as expected holds. What may
    // follow the end record is not compared.
    ASSERT_GE(image.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));

    const std::vector<std::string> lines = Lines(r.out);
    // The file's line shows the size the system claimed, and the failed read then appears as an
    // error line of its own without a name.
    EXPECT_TRUE(HasLine(lines, Padded("      : ", "\\b.cfg") + " - " + std::to_string(st.st_size))) << r.out;
    EXPECT_TRUE(HasLine(lines, " - 0 [[[ Error ]]]")) << r.out;
    EXPECT_EQ(lines.back(), "Error(s): 1  warning(s): 1");
}
