// The wx programs started where no display can be opened (DISPLAY unset, or
// naming no server that answers). wx would report it in a message box, with
// nothing to show it on: a toolkit assertion and GLib's warnings follow. A
// DisplayApp says so in one line on standard error instead, and its program
// ends with kNoDisplayStatus, by which a script can tell it from other
// failures and fall back on something that needs no display.
#pragma once

#include <wx/app.h>

#include <string>

// The exit status of a program that could open no display.
inline constexpr int kNoDisplayStatus = 3;

class DisplayApp : public wxApp {
public:
    // program: the name its line on standard error starts with.
    explicit DisplayApp(std::string program);

    // wx's start; where it opens no display, writes "PROGRAM: no display
    // could be opened (DISPLAY=:77)" to standard error, naming what the
    // toolkit tried (DISPLAY's value, or "DISPLAY is not set" or "... is
    // empty"; WAYLAND_DISPLAY's too when set and GDK_BACKEND lets GTK try
    // it), and nothing of the toolkit's own.
    bool Initialize(int& argc, wxChar** argv) override;

private:
    std::string program_;
};

// wxEntry, for a program whose application object is a DisplayApp: its exit
// status, or kNoDisplayStatus when no display could be opened.
int RunDisplayApp(int argc, char** argv);
