// TavikBuilder's settings file: the input is the file. Both keys are read,
// then each is written with a path holding UTF-8, "#" and blanks, and read
// back.
//
// Checked: a readable file is rewritten; it keeps its number of lines, and
// every line that does not hold the key stays as it was; the value written
// reads back where the file's first line for the key has nothing but blanks
// and tabs before the key and a blank, tab or "=" after it; a file without
// a line for the key gains none.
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

// Where the first setting line of key is, and whether only blanks and tabs
// stand before the key on it and a blank, a tab or "=" after it. -1 when
// the file has none.
int FirstSetting(const std::vector<std::string>& lines, const std::string& key, bool* plainStart) {
    std::string value;
    for (size_t i = 0; i < lines.size(); ++i)
        if (ParseIniLine(lines[i], key, value) == 0) {
            const size_t at = lines[i].find(key);
            const char next = lines[i][at + key.size()];
            *plainStart = lines[i].find_first_not_of(" \t") == at && (next == ' ' || next == '\t' || next == '=');
            return static_cast<int>(i);
        }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SettingsFile settings;
    const std::string value = "/home/u/C#/my games/游戏 x.gba";
    for (const char* key : {kSrcFolderKey, kDestRomKey}) {
        const std::string& path = settings.Write(data, size);
        std::string read;
        (void)ReadIniKey(path, key, read);
        const std::vector<std::string> before = LinesOf(path);

        Check(WriteIniKey(path, key, value) == 0);
        const std::vector<std::string> after = LinesOf(path);
        Check(after.size() == before.size());
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].find(key) == std::string::npos) Check(after[i] == before[i]);

        bool plainStart = false;
        const int setting = FirstSetting(before, key, &plainStart);
        const int got = ReadIniKey(path, key, read);
        if (setting < 0)
            Check(got != 0);
        else if (plainStart)
            Check(got == 0 && read == value);
    }
    return 0;
}
