/*
 * Reads a settings text into a list of sections that hold their raw lines, and turns that list
 * back into text. Parse cuts the text at line breaks and notes a line's key beside it; the value
 * is not stored but cut out of the raw line when Get asks for it. Set and Remove edit the same
 * lines, so the ones they leave alone keep their spelling. Load and Save connect the list to the
 * disk, and no edit reaches the file before Save.
 */
#include "platform/profile/profile_ini.h"

#include "platform/files/file_replace.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace profile {

namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";

// The result is a view into s, so it must not outlive the text behind s. Text of blanks only gives
// an empty view.
std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Only A to Z change, whatever the locale, so the bytes of letters outside ASCII have to match
// exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// A header line "[name]" (blanks allowed around it); the name trimmed.
std::optional<std::string> HeaderName(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    // The first ']' ends the name and the rest is ignored: "[a] x=1" is the header of section a.
    const size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(Trim(t.substr(1, close - 1)));
}

// The key of a "key=value" line; empty for anything else (comments too).
std::string KeyOf(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return {};
    // The first '=' divides the line, so "a=b=c" has the key a and the value "b=c".
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    return std::string(Trim(t.substr(0, eq)));
}

// A name must come back from HeaderName or KeyOf as it went in: blanks at its ends would be
// trimmed, and a line break would cut the line in two.
bool Writable(std::string_view name) {
    return !Trim(name).empty() && Trim(name) == name && name.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::string UnquoteValue(std::string_view raw) {
    std::string_view v = Trim(raw);
    // The length check keeps a lone quote, which is front and back at once, as the value. Trimming
    // came first, so blanks inside the quotes stay.
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return std::string(v);
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile file;
    // The headerless section comes first, so back() below is valid even when the text does not
    // start with a header.
    file.sections_.push_back(Section{});
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // After a last line without a break this passes the end of the text, which ends the loop.
        // A break at the very end adds no empty line.
        pos = end + 1;
        if (auto name = HeaderName(line)) {
            Section section;
            section.name = *name;
            section.hasHeader = true;
            section.lines.push_back(Line{std::string(line), {}});
            file.sections_.push_back(std::move(section));
            continue;
        }
        file.sections_.back().lines.push_back(Line{std::string(line), KeyOf(line)});
    }
    return file;
}

// On a false return the profile keeps what it held before.
bool IniFile::Load(const std::string& path, std::string* why) {
    std::error_code error;
    // On Linux a directory can be opened for reading as a file, so it is ruled out before the
    // stream is tried.
    if (std::filesystem::is_directory(path, error)) {
        if (why != nullptr) *why = path + ": " + std::strerror(EISDIR);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // When the lookup itself fails, error is set and the file is not taken for a missing one.
        if (!std::filesystem::exists(path, error) && !error) {
            *this = IniFile{};
            return true;
        }
        if (why != nullptr) *why = path + ": " + std::strerror(errno != 0 ? errno : EACCES);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        if (why != nullptr) *why = path + ": cannot be read";
        return false;
    }
    *this = Parse(text.str());
    return true;
}

// One body serves the const and the plain overloads. Its return type is deduced, so it has to be
// defined above its callers.
template <class Sections>
auto* IniFile::FindSectionIn(Sections& sections, std::string_view name) {
    for (auto& s : sections)
        if (s.hasHeader && SameName(s.name, name)) return &s;
    // A bare nullptr would not match the pointer type deduced from the loop. The front() call is
    // not evaluated, so an empty list does no harm.
    return static_cast<decltype(&sections.front())>(nullptr);
}

template <class Lines>
auto* IniFile::FindKeyIn(Lines& lines, std::string_view key) {
    for (auto& line : lines)
        if (!line.key.empty() && SameName(line.key, key)) return &line;
    return static_cast<decltype(&lines.front())>(nullptr);
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const { return FindSectionIn(sections_, name); }
IniFile::Section* IniFile::FindSection(std::string_view name) { return FindSectionIn(sections_, name); }
const IniFile::Line* IniFile::FindKey(const Section& section, std::string_view key) {
    return FindKeyIn(section.lines, key);
}
IniFile::Line* IniFile::FindKey(Section& section, std::string_view key) { return FindKeyIn(section.lines, key); }

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (s == nullptr) return std::nullopt;
    const Line* line = FindKey(*s, key);
    if (line == nullptr) return std::nullopt;
    // The '=' is there: KeyOf gives a line a key only after finding one.
    return UnquoteValue(std::string_view(line->text).substr(line->text.find('=') + 1));
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto value = Get(section, key);
    return value ? *value : std::string(fallback);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
    const auto value = Get(section, key);
    if (!value) return fallback;
    std::string_view v = Trim(*value);
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    long long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        // Stops long before n can overflow. The limit is one past INT_MAX so that -2147483648 is
        // read exactly; 99999999999 stops at 9999999999 and is given as INT_MAX.
        if (n > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Refuses what Parse would read differently: a ']' ends a section name early, an '=' ends a
    // key early, and a leading '[', ';' or '#' can make the line a header or a comment. Writable
    // goes first because front() needs a key that is not empty.
    if (!Writable(section) || section.find(']') != std::string_view::npos || !Writable(key) ||
        key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';' || key.front() == '#' ||
        value.find_first_of("\r\n") != std::string_view::npos)
        return false;
    std::string written(value);
    // Blanks at the ends would be trimmed away and enclosing quotes taken
    // off: such a value is written inside quotes of its own.
    if (!value.empty() && (Trim(value) != value || (value.size() >= 2 && IsQuote(value.front()) &&
                                                     value.back() == value.front())))
        written = '"' + written + '"';
    // A profile that was never parsed, or whose file was missing, has no sections yet, and back()
    // below needs one.
    if (sections_.empty()) sections_.push_back(Section{});

    Section* s = FindSection(section);
    if (s == nullptr) {
        // A blank line before a new section, unless the file ends in one.
        Section& last = sections_.back();
        if ((last.hasHeader || !last.lines.empty()) && (last.lines.empty() || !Trim(last.lines.back().text).empty()))
            last.lines.push_back(Line{});
        Section fresh;
        fresh.name = std::string(section);
        fresh.hasHeader = true;
        fresh.lines.push_back(Line{"[" + fresh.name + "]", {}});
        sections_.push_back(std::move(fresh));
        // Taken after push_back, which may move the sections and leave earlier pointers dangling.
        s = &sections_.back();
    }
    if (Line* line = FindKey(*s, key)) {
        // The file's spelling of the key stays, but blanks around it go: setting KEY to 1 on " key
        // = 0" leaves "key=1".
        line->text = line->key + "=" + written;
        return true;
    }
    // After the section's last non-blank line.
    size_t at = s->lines.size();
    // The search stops at the header. With the lines "[a]", "x=1" and a blank one, at goes from 3
    // to 2, and the new key lands before the blank line.
    const size_t header = s->hasHeader ? 1 : 0;
    while (at > header && Trim(s->lines[at - 1].text).empty()) --at;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at),
                    Line{std::string(key) + "=" + written, std::string(key)});
    return true;
}

bool IniFile::Remove(std::string_view section, std::string_view key) {
    Section* s = FindSection(section);
    if (s == nullptr) return false;
    Line* line = FindKey(*s, key);
    if (line == nullptr) return false;
    // A later line with the same key, if there is one, becomes the one that Get reads.
    s->lines.erase(s->lines.begin() + (line - s->lines.data()));
    return true;
}

std::string IniFile::Text() const {
    std::string text;
    for (const Section& s : sections_)
        for (const Line& line : s.lines) {
            text += line.text;
            text += '\n';
        }
    return text;
}

bool IniFile::Save(const std::string& path, std::string* why) const {
    const std::string text = Text();
    // The span only views text, which has to stay alive during the call. An empty string back
    // means success.
    const std::string error =
        ReplaceFile(path, {std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
    if (error.empty()) return true;
    if (why != nullptr) *why = path + ": " + error;
    return false;
}

}  // namespace profile
