#include "platform/display/display_app.h"

#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace {

bool NoDisplay = false;

// Whether GDK_BACKEND (a list such as "wayland,x11", "*" for any; unset or
// empty for GDK's own choice) lets GTK try that backend.
bool BackendAllowed(const std::string& backend) {
    const char* list = std::getenv("GDK_BACKEND");
    if (list == nullptr || *list == '\0') return true;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');)
        if (item == backend || item == "*") return true;
    return false;
}

std::string Described(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return name + " is not set";
    if (*value == '\0') return name + " is empty";
    return name + "=" + value;
}

std::string NoDisplayLine(const std::string& program) {
    std::vector<std::string> tried;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0' && BackendAllowed("wayland")) tried.push_back(Described("WAYLAND_DISPLAY"));
    if (BackendAllowed("x11")) tried.push_back(Described("DISPLAY"));
    if (tried.empty()) tried.push_back(Described("GDK_BACKEND"));
    std::string line = program + ": no display could be opened (";
    for (size_t i = 0; i < tried.size(); ++i) line += (i > 0 ? ", " : "") + tried[i];
    return line + ")\n";
}

}  // namespace

DisplayApp::DisplayApp(std::string program) : program_(std::move(program)) {}

bool DisplayApp::Initialize(int& argc, wxChar** argv) {
    bool started = false;
    {
        // wx's own report of the failure would go to a message box.
        wxLogNull quiet;
        started = wxApp::Initialize(argc, argv);
    }
    // wx's start fails only where GTK's does: where it opens no display.
    if (!started) {
        NoDisplay = true;
        const std::string line = NoDisplayLine(program_);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    return started;
}

int RunDisplayApp(int argc, char** argv) {
    const int status = wxEntry(argc, argv);
    return NoDisplay ? kNoDisplayStatus : status;
}
