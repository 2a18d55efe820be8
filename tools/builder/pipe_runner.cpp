#include "tools/builder/pipe_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/builder/text.h"

namespace {

constexpr size_t kReadSize = 81919;
// Per poll, so that a child that writes without pause cannot stall the
// window; what is left is read at the next poll.
constexpr size_t kPollBudget = 16 * kReadSize;
// After the child has ended, what is in the pipe is drained, but a
// background grandchild that goes on writing is not followed further.
constexpr size_t kDrainBudget = 64u << 20;

}  // namespace

PipeRunner::PipeRunner(wxTextCtrl* pane, std::vector<std::string> argv, std::string file,
                       std::function<void()> finished)
    : pane_(pane), argv_(std::move(argv)), file_(std::move(file)), onFinished_(std::move(finished)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
}

PipeRunner::~PipeRunner() { timer_.Stop(); }

void PipeRunner::Run() {
    if (access(file_.c_str(), F_OK) != 0) {
        ReportError("Error creating process", errno, file_);
        Finish();
        return;
    }
    switch (process_.Start(argv_)) {
        case platform::PipedProcess::StartError::kNone:
            timer_.Start(kPollMilliseconds);
            return;
        case platform::PipedProcess::StartError::kPipe:
            ReportError("Error creating pipe", process_.Errno());
            break;
        case platform::PipedProcess::StartError::kSpawn:
            ReportError("Error creating process", process_.Errno(), argv_[0]);
            break;
    }
    Finish();
}

void PipeRunner::Cancel() {
    if (finished_) return;
    cancel_ = true;
    Poll();
}

void PipeRunner::ReadAvailable(size_t limit) {
    std::string text;
    size_t taken = 0;
    bool more = true;
    while (more && taken < limit) {
        std::string chunk;
        switch (process_.Read(chunk, kReadSize)) {
            case platform::PipedProcess::ReadResult::kData:
                taken += chunk.size();
                text += output_.Feed(chunk);
                break;
            case platform::PipedProcess::ReadResult::kNothing:
                more = false;
                break;
            case platform::PipedProcess::ReadResult::kEnd:
                pipeEnded_ = true;
                more = false;
                break;
            case platform::PipedProcess::ReadResult::kError:
                AppendText(text);
                text.clear();
                ReportError("ReadFile fialed", process_.Errno());
                pipeEnded_ = true;
                more = false;
                break;
        }
    }
    AppendText(text);
}

void PipeRunner::Poll() {
    if (finished_) return;
    if (!pipeEnded_) ReadAvailable(kPollBudget);
    if (cancel_) {
        PollStopping();
    } else if (process_.HasExited()) {
        // The last lines written before the end are in the pipe now.
        if (!pipeEnded_) ReadAvailable(kDrainBudget);
        Finish();
    }
}

void PipeRunner::PollStopping() {
    if (!terminateSent_) {
        terminateSent_ = true;
        killAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMilliseconds);
        if (const int error = process_.TerminateGroup(); error != 0) {
            ReportError("Error terminating process.", error);
            Finish();
            return;
        }
    }
    const bool ended = process_.HasEnded();
    if (!ended && std::chrono::steady_clock::now() < killAt_) return;
    // The rest of the group goes with the child: while the child is not
    // reaped, its group cannot be anybody else's.
    const int error = process_.KillGroup();
    if (ended) {
        process_.HasExited();
        if (!pipeEnded_) ReadAvailable(kPollBudget);
    }
    if (error == 0 || error == ESRCH)
        AppendText("\nCancelled.\n\nProcess terminated successfully.\n");
    else
        ReportError("Error terminating process.", error);
    Finish();
}

void PipeRunner::Finish() {
    timer_.Stop();
    AppendText(output_.Finish());
    if (const int error = process_.ClosePipe(); error != 0) ReportError("Error closing pipe read handle.", error);
    finished_ = true;
    // The owner may delete this runner in the callback: it runs later.
    pane_->CallAfter(onFinished_);
}

void AppendToPane(wxTextCtrl* pane, const std::string& text) {
    if (text.empty()) return;
    pane->SetInsertionPointEnd();
    pane->WriteText(FromBytes(text));
    pane->ShowPosition(pane->GetLastPosition());
}

std::string ErrorReport(const char* text, int error, const std::string& what) {
    return std::string(text) + "\n" + (what.empty() ? "" : what + ": ") + std::strerror(error) + "\n";
}
