/*
 * Turns failed wx assertions into text on standard error: LogToolkitAssertions stores the
 * program's name and installs a handler, which has ToolkitAssertionLine build the text and puts
 * the stored name in front.
 */
#include "platform/asserts/toolkit_asserts.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>

namespace {

// Kept for the life of the process: assertions can fail during exit.
std::string* ProgramName() {
    static auto* name = new std::string;
    return name;
}

void OnToolkitAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                        const wxString& message) {
    const std::string text = ToolkitAssertionLine(file.utf8_string(), line, function.utf8_string(),
                                                  condition.utf8_string(), message.utf8_string());
    // One write, so lines from several threads do not mix.
    const std::string out = *ProgramName() + ": " + text + "\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string ToolkitAssertionLine(const std::string& file, int line, const std::string& function,
                                 const std::string& condition, const std::string& message) {
    std::string text = "toolkit assertion failed at " + file + ":" + std::to_string(line);
    // An empty function or message is dropped together with its separator: a.cpp, 12 and n > 0
    // alone give "toolkit assertion failed at a.cpp:12: n > 0".
    if (!function.empty()) text += " in " + function;
    text += ": " + condition;
    if (!message.empty()) text += ": " + message;
    return text;
}

void LogToolkitAssertions(const std::string& program) {
    *ProgramName() = program;
    // Installed after the name is stored, so the handler finds it from its first call.
    wxSetAssertHandler(OnToolkitAssertion);
}
