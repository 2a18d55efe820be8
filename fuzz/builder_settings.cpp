// TavikBuilder's settings file: the input is the file. Both keys are read,
// then each is written with a path holding UTF-8, " #", ";" and a blank at
// its end, and read back.
//
// Checked: a readable file is rewritten; it keeps its number of lines;
// every line that is not a setting of the key stays as it was, and every
// one that is reads as the value written; the value reads back from a file
// that has a line for the key; a file without one gains none.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/builder/settings.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    FILE* file = std::fopen(path.c_str(), "re");
    Check(file != nullptr);
    for (std::string line; ReadIniLine(file, line) == 0;) lines.push_back(line);
    std::fclose(file);
    return lines;
}

// The settings file, a real one: it is replaced by a rename.
class SettingsFile {
public:
    SettingsFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/builder-fuzz-XXXXXX";
        Check(::mkdtemp(pattern.data()) != nullptr);
        dir_ = pattern;
        path_ = dir_ + "/" + kSettingsFileName;
    }
    ~SettingsFile() {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    const std::string& Write(const uint8_t* data, size_t size) {
        FILE* file = std::fopen(path_.c_str(), "we");
        Check(file != nullptr && std::fwrite(data, 1, size, file) == size);
        Check(std::fclose(file) == 0);
        return path_;
    }

private:
    std::string dir_, path_;
};

bool IsSetting(const std::string& line, const std::string& key) {
    std::string value;
    return ParseIniLine(line, key, value) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SettingsFile settings;
    const std::string value = "/home/u/Book #2;C#/my games/游戏 x.gba ";
    for (const char* key : {kSrcFolderKey, kDestRomKey}) {
        const std::string& path = settings.Write(data, size);
        std::string read;
        (void)ReadIniKey(path, key, read);
        const std::vector<std::string> before = LinesOf(path);

        Check(WriteIniKey(path, key, value) == 0);
        const std::vector<std::string> after = LinesOf(path);
        Check(after.size() == before.size());
        bool hasSetting = false;
        for (size_t i = 0; i < before.size(); ++i) {
            if (!IsSetting(before[i], key)) {
                Check(after[i] == before[i]);
                continue;
            }
            hasSetting = true;
            std::string lineValue;
            Check(ParseIniLine(after[i], key, lineValue) == 0 && lineValue == value);
        }
        const int got = ReadIniKey(path, key, read);
        Check(hasSetting ? got == 0 && read == value : got != 0);
    }
    return 0;
}
