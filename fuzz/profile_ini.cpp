// Mirelo's settings file: the input's first three lines name a section, a
// key and a value to set; the rest is the file. Every input is also read
// whole as a file of its own, and the keys the program reads are looked up
// (key names as the KEYS section gives them).
//
// Checked: the file's text is written back as it was read (lines end in LF,
// one CR before a line's LF dropped); a value that was set reads back as it
// was given, also after the file is written and read again; a refused set
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/app/key_names.h"
#include "platform/profile/profile_ini.h"

namespace {

// The text the file is written back as: CR LF line ends become LF, and
// the last line gets one.
std::string LinesOf(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'))) out.push_back(text[i]);
    if (!text.empty() && text.back() != '\n') out.push_back('\n');
    return out;
}

std::string_view NextLine(std::string_view& text) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

void ReadAsProgram(const profile::IniFile& ini) {
    static const char* const kNumbers[][2] = {
        {"SCREEN", "MainWindowXpos"}, {"SCREEN", "MainWindowWidth"}, {"SCREEN", "DebugMemoryViewer"},
        {"EMULATION", "SoundLatency"}, {"EMULATION", "FrameSkip"}, {"EMULATION", "Priority"}};
    for (const auto& k : kNumbers) (void)ini.GetInt(k[0], k[1], 7);
    (void)ini.GetString("ROMS", "Recent0", "");
    for (const char* key : {"Key_A", "Key_B", "Key_UP", "Key_START"})
        (void)ParseKeyName(ini.GetString("KEYS", key, ""));
}

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const profile::IniFile whole = profile::IniFile::Parse(input);
    Check(whole.Text() == LinesOf(input));
    ReadAsProgram(whole);

    std::string_view rest = input;
    const std::string section(NextLine(rest));
    const std::string key(NextLine(rest));
    const std::string value(NextLine(rest));
    profile::IniFile ini = profile::IniFile::Parse(rest);
    ReadAsProgram(ini);
    const std::string before = ini.Text();
    if (ini.Set(section, key, value)) {
        Check(ini.Get(section, key) == value);
        Check(profile::IniFile::Parse(ini.Text()).Get(section, key) == value);
    } else {
        Check(ini.Text() == before);
    }
    return 0;
}
