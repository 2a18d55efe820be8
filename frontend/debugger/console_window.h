// The Console window "CONSOLE": the machine's log lines as they arrive, the
// seven log categories of the core, CLEAR, and DUMP to "mirelo_log.txt".
//
// While it is open the view is the program's log console (LogConsole): the
// log queue hands it every line on the UI thread. Closing the window
// switches every category off and lets go of the log, so later lines are
// dropped. The commands work with or without a cartridge, running or not.
#pragma once

#include <string>
#include <vector>

#include "frontend/debugger/tool_window.h"
#include "frontend/debugger/tool_windows.h"

class LogList;
class wxCheckBox;

class ConsoleView : public ToolView, public LogConsole {
public:
    // Control ids.
    static constexpr int kList = 1093, kClear = 1089, kDump = 1096;
    static constexpr int kLogInf = 1090, kLogSwi = 1091, kLogDma = 1092, kLogIrq = 1094, kLogDbg = 1095,
                         kLogPwr = 1098, kLogSnd = 1097;
    // A list this long is emptied before the next line.
    static constexpr size_t kMaxLines = 32767;
    static constexpr const char* kLogFileName = "mirelo_log.txt";

    ConsoleView(wxWindow* parent, ToolWindow& window);
    ~ConsoleView() override;

    // The list is filled as lines arrive, never rebuilt.
    void UpdateView() override {}

    // The line goes at the end of the list and is selected, so the list
    // shows it.
    void AppendLogLine(const std::string& line) override;
    void ClearLogList() override;

    // The lines as the core wrote them (8-bit text), oldest first.
    const std::vector<std::string>& Lines() const { return lines_; }

    // Writes the lines to "mirelo_log.txt" in the current folder, each
    // ending in CR LF. False with the reason in *why when the file cannot
    // be written.
    bool DumpLog(std::string* why) const;

private:
    void OnRelease() override;
    void OnCategoryClicked(wxCommandEvent& event);
    void OnDump(wxCommandEvent& event);
    // Brings the list control up to the lines (once per batch of lines).
    void SyncList();

    LogList* list_ = nullptr;
    std::vector<wxCheckBox*> categories_;
    std::vector<std::string> lines_;
    size_t longestLine_ = 0;
    bool syncPending_ = false;
};
