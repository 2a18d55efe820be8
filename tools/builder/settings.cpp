#include "tools/builder/settings.h"

#include <unistd.h>

#include <cstdint>
#include <span>

#include "platform/files/file_replace.h"

namespace {

bool IsBlank(char c) { return c >= 0x01 && c <= 0x20; }

// Where a comment starts in text: "#" or ";" at its start or after a blank
// or tab (so a path such as /home/u/C#/x is not cut); npos when none.
size_t CommentStart(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] == '#' || text[i] == ';') && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) return i;
    return std::string_view::npos;
}

}  // namespace

int ReadIniLine(FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(file)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return line.empty() ? -1 : 0;
}

std::string TrimBlanks(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

int ParseIniLine(std::string_view line, std::string_view key, std::string& value) {
    std::string t = TrimBlanks(line);
    if (t.empty()) return 1;
    const size_t comment = CommentStart(t);
    if (comment == 0) return 1;
    if (comment != std::string::npos) t.resize(comment);
    const size_t equals = t.find('=');
    if (equals == std::string::npos || equals == 0) return 1;
    if (!key.empty() && (key[0] == '#' || key[0] == ';')) return 1;
    if (TrimBlanks(std::string_view(t).substr(0, equals)) != key) return 1;
    value = TrimBlanks(std::string_view(t).substr(equals + 1));
    return 0;
}

int ReadIniKey(const std::string& path, std::string_view key, std::string& value) {
    if (path.empty()) return -1;
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return -1;
    int found = -1;
    for (std::string line; found != 0 && ReadIniLine(file, line) == 0;)
        if (ParseIniLine(line, key, value) == 0) found = 0;
    std::fclose(file);
    return found;
}

int ReplaceIniValue(std::string& line, std::string_view key, std::string_view newValue) {
    if (key.empty()) return -1;
    const size_t at = line.find(key);
    if (at == std::string::npos) return -1;
    const size_t comment = CommentStart(line);
    if (comment != std::string::npos && comment < at) return -1;
    if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '\t') return -1;
    const size_t after = at + key.size();
    if (after >= line.size() || (line[after] != ' ' && line[after] != '\t' && line[after] != '=')) return -1;
    size_t keep = line.find('=', after);
    if (keep == std::string::npos) return -1;
    keep = line.find_first_not_of(" \t", keep + 1);
    if (keep == std::string::npos) keep = line.size();
    line.resize(keep);
    line.append(newValue);
    line.push_back('\n');
    return 0;
}

int WriteIniKey(const std::string& path, std::string_view key, std::string_view value) {
    if (path.empty()) return -1;
    // A file this user may not write is left alone, as when it is opened
    // for writing in place.
    if (access(path.c_str(), W_OK) != 0) return -1;
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return -1;
    std::string text;
    bool readError = false;
    for (std::string line; ReadIniLine(file, line) == 0;) {
        ReplaceIniValue(line, key, value);
        text += line;
    }
    readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) return -1;
    // A new file in the same folder renamed over the old one (a link is
    // followed, the permissions kept): a failed write leaves the old file.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return ReplaceFile(path, {bytes}).empty() ? 0 : -1;
}
