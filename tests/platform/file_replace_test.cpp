// Files replaced whole: the new file beside the target fits the folder's
// longest name, whatever the target's name.
#include <gtest/gtest.h>
#include <limits.h>

#include <string>

#include "platform/files/file_replace.h"
#include "tests/support/files.h"

using testing_support::ReadBytes;
using testing_support::TempDir;

namespace {

std::span<const std::uint8_t> Span(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }

}  // namespace

// Names up to the longest a folder takes, plain and in UTF-8, new and
// replaced: the new file sits beside the target, its name fits and, when
// cut short, keeps whole characters.
TEST(FileReplace, TargetsWithTheLongestNamesAreWritten) {
    const std::string cjk = "\xE4\xB9\xA6";  // three bytes
    const std::string names[] = {
        std::string(NAME_MAX, 'n'),
        std::string(NAME_MAX - 9, 'n') + ".gba",
        std::string(NAME_MAX - 1 - 3 * 80, 'a') + [&] {
            std::string s;
            for (int i = 0; i < 80; ++i) s += cjk;
            return s;
        }(),
        "short.gba",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        for (const bool existing : {false, true}) {
            TempDir tmp;
            const std::string path = tmp.Path(name);
            if (existing) testing_support::WriteBytes(path, Bytes("old"));

            FileReplacement file;
            ASSERT_EQ(file.Begin(path), "");
            const std::string temp = file.TemporaryPath();
            const std::string tempName = temp.substr(temp.rfind('/') + 1);
            EXPECT_EQ(temp.substr(0, temp.rfind('/')), tmp.Dir().string());
            EXPECT_LE(tempName.size(), size_t{NAME_MAX});
            // The target's name, or as much of it as fits, in whole characters.
            const size_t kept = tempName.rfind(".tmp");
            ASSERT_NE(kept, std::string::npos) << tempName;
            EXPECT_EQ(tempName.compare(0, kept, name, 0, kept), 0) << tempName;
            EXPECT_TRUE(kept == name.size() || (static_cast<unsigned char>(name[kept]) & 0xC0) != 0x80)
                << "a character cut in two: " << tempName;
            file.Abandon();
            EXPECT_EQ(tmp.List(), existing ? std::vector<std::string>{name} : std::vector<std::string>{});

            EXPECT_EQ(ReplaceFile(path, {Span("new")}), "");
            EXPECT_EQ(ReadBytes(path), Bytes("new"));
            EXPECT_EQ(tmp.List(), std::vector<std::string>{name});
        }
    }
}
