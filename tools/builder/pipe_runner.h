// Runs one build step (head.sh or TavikPack) as a child process and feeds
// what it writes to the output pane as it comes. Nothing waits: a timer
// polls the pipe every 100 ms from the event loop, and when the step is
// over (the child ended, or Stop killed it) the finished callback runs
// from the event loop.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "tools/builder/output_text.h"

// Appends text (UTF-8; bytes that are not show as U+FFFD) at the end of the
// pane and keeps its last line in view.
void AppendToPane(wxTextCtrl* pane, const std::string& text);

// A failure as the pane shows it: the text, then the system's reason
// (prefixed with what failed, when given), each on its own line.
std::string ErrorReport(const char* text, int error, const std::string& what = "");

class PipeRunner {
public:
    // argv[0] is the program to start; `file` is the file the step needs
    // (the script for a shell, else the program), checked before starting.
    PipeRunner(wxTextCtrl* pane, std::vector<std::string> argv, std::string file, std::function<void()> finished);
    ~PipeRunner();
    PipeRunner(const PipeRunner&) = delete;
    PipeRunner& operator=(const PipeRunner&) = delete;

    // Starts the child. When it cannot start, the pane says why and the
    // step is over at once.
    void Run();
    // Stops the child and everything it started: first asked to end
    // (SIGTERM), so that a program can remove what it was making (TavikPack
    // its half-made image); what is left of them when the child has ended,
    // or after kStopGraceMilliseconds, is killed. The step is over then.
    void Cancel();

private:
    static constexpr int kPollMilliseconds = 100;
    static constexpr int kStopGraceMilliseconds = 3000;

    void Poll();
    // One poll after Stop.
    void PollStopping();
    // Reads what the pipe holds now, at most about `limit` bytes.
    void ReadAvailable(size_t limit);
    void Finish();
    void AppendText(const std::string& text) { AppendToPane(pane_, text); }
    void ReportError(const char* text, int error, const std::string& what = "") {
        AppendText(ErrorReport(text, error, what));
    }

    wxTextCtrl* pane_;
    std::vector<std::string> argv_;
    std::string file_;
    std::function<void()> onFinished_;
    platform::PipedProcess process_;
    OutputText output_;
    wxTimer timer_;
    bool cancel_ = false;
    bool terminateSent_ = false;
    std::chrono::steady_clock::time_point killAt_;
    bool pipeEnded_ = false;
    bool finished_ = false;
};
