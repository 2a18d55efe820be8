#include "tools/builder/settings.h"

#include <unistd.h>

#include <cstdint>
#include <span>

#include "platform/files/file_replace.h"

namespace {

bool IsBlank(char c) { return c >= 0x01 && c <= 0x20; }

bool StartsComment(char c) { return c == '#' || c == ';'; }

bool InQuotes(std::string_view value) { return value.size() >= 2 && value.front() == '"' && value.back() == '"'; }

// Where the first "=" of line is when line is a setting of key; npos when
// it is not (a comment line, a line without "=", another key).
size_t EqualsOfKey(std::string_view line, std::string_view key) {
    const std::string t = TrimBlanks(line);
    if (t.empty() || StartsComment(t[0])) return std::string_view::npos;
    if (key.empty() || StartsComment(key[0])) return std::string_view::npos;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)) != key) return std::string_view::npos;
    return equals;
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
    const size_t equals = EqualsOfKey(line, key);
    if (equals == std::string_view::npos) return 1;
    std::string v = TrimBlanks(line.substr(equals + 1));
    if (InQuotes(v)) v = v.substr(1, v.size() - 2);
    value = std::move(v);
    return 0;
}

std::string QuoteIniValue(std::string_view value) {
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || InQuotes(value)))
        return '"' + std::string(value) + '"';
    return std::string(value);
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
    if (newValue.find('\n') != std::string_view::npos) return -1;
    const size_t equals = EqualsOfKey(line, key);
    if (equals == std::string::npos) return -1;
    size_t keep = line.find_first_not_of(" \t", equals + 1);
    if (keep == std::string::npos) keep = line.size();
    line.resize(keep);
    line.append(QuoteIniValue(newValue));
    line.push_back('\n');
    return 0;
}

int WriteIniKey(const std::string& path, std::string_view key, std::string_view value) {
    // A line break would end the line early and start another: such a
    // value is not saved, and the file keeps the old one.
    if (path.empty() || value.find('\n') != std::string_view::npos) return -1;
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
