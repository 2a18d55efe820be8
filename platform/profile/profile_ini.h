// Profile files: the "[section]" / "key=value" settings files of the
// program, read and written the way the classic profile functions do.
//
// Sections and keys are matched without regard to ASCII case; values are
// trimmed, and one pair of matching quotes ('' or "") around a value is
// removed. The first of several equal keys (or sections) is the one read
// and written. Every line the program does not change (comments, unknown
// keys and sections, blank lines) is written back as it was read.
// Saving replaces the whole file at once: a failed save leaves the old
// file whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

class IniFile {
public:
    IniFile() = default;
    // Text as read from a file: LF or CR LF lines.
    static IniFile Parse(std::string_view text);
    // A missing file gives an empty profile (true); false with the reason
    // in *why when the file exists but cannot be read.
    bool Load(const std::string& path, std::string* why);

    // The value, or nothing when the key is absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // The value read as a decimal integer the way the profile functions read
    // it: blanks, an optional sign, then the leading digits; a value that does
    // not start with a number reads as 0, a missing key as fallback. Values
    // beyond the 32-bit range saturate.
    int GetInt(std::string_view section, std::string_view key, int fallback) const;

    // Sets the key (created at the end of its section, the section at the
    // end of the file, when absent). A value that could not be read back as
    // it is (blanks at either end, enclosing quotes) is written quoted. False
    // for a value holding a line break, or a section or key that cannot be
    // written as a line; nothing then changes.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    // Removes the key's line (the first one of that name); false when the
    // key was not there.
    bool Remove(std::string_view section, std::string_view key);

    // The file's text: LF lines.
    std::string Text() const;
    // Replaces the file with Text() through a temporary file in its folder
    // and a rename. False with the reason in *why; the old file then stays.
    bool Save(const std::string& path, std::string* why) const;

private:
    struct Line {
        std::string text;  // as read, without its line break
        std::string key;   // the key of a "key=value" line; empty otherwise
    };
    struct Section {
        std::string name;  // empty for the lines before the first header
        bool hasHeader = false;
        std::vector<Line> lines;  // after the header
    };
    template <class Sections>
    static auto* FindSectionIn(Sections& sections, std::string_view name);
    template <class Lines>
    static auto* FindKeyIn(Lines& lines, std::string_view key);
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    static const Line* FindKey(const Section& section, std::string_view key);
    static Line* FindKey(Section& section, std::string_view key);

    std::vector<Section> sections_;
};

// The value of a "key=value" line as the reader gives it: trimmed, one
// pair of enclosing quotes removed.
std::string UnquoteValue(std::string_view raw);

}  // namespace profile
