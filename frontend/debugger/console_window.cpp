/*
 * Shows log lines in a virtual list and lets the user choose which categories the core logs. A
 * line enters through AppendLogLine into a vector, and one deferred SyncList per batch brings the
 * list control up to date; the control reads its text back from that same vector when it draws.
 * The category boxes are combined into one mask, written to the core under the emulation lock. The
 * view is registered as log console from the end of its construction until its release.
 */
#include "frontend/debugger/console_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/machine/emulator.h"
#include "frontend/app/app.h"

// The list of lines. It holds no text of its own (a virtual list): a
// toolkit list box crawls at thousands of lines.
class LogList : public wxListCtrl {
public:
    // The lines are held by reference, not copied, so whoever changes the vector must also set the
    // control's item count.
    LogList(wxWindow* parent, const std::vector<std::string>& lines)
        : wxListCtrl(parent, ConsoleView::kList, wxDefaultPosition, wxDefaultSize,
                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL),
          lines_(lines) {
        AppendColumn("");
    }

    wxString OnGetItemText(long item, long) const override {
        // The vector is emptied before the item count drops to 0, so a row may be asked for that
        // no longer exists; it reads as empty text.
        if (item < 0 || static_cast<size_t>(item) >= lines_.size()) return {};
        // The core's texts are 8-bit (its degree sign is the byte 0xB0).
        const std::string& line = lines_[static_cast<size_t>(item)];
        // Latin-1 maps every byte to one character, so conversion cannot fail; a lone 0xB0 would
        // be invalid as UTF-8.
        return wxString(line.data(), wxConvISO8859_1, line.size());
    }

private:
    const std::vector<std::string>& lines_;
};

namespace {

// The category boxes from top to bottom, in the order the core's switches
// take them.
struct Category {
    int id;
    const char* label;
    emu::LogCategories bit;
};
constexpr Category kCategories[] = {
    {ConsoleView::kLogInf, "log inf", emu::kLogInf}, {ConsoleView::kLogSwi, "log swi", emu::kLogSwi},
    {ConsoleView::kLogDma, "log dma ", emu::kLogDma}, {ConsoleView::kLogIrq, "log irq", emu::kLogIrq},
    {ConsoleView::kLogDbg, "log dbg", emu::kLogDbg}, {ConsoleView::kLogPwr, "log pwr", emu::kLogPwr},
    {ConsoleView::kLogSnd, "log snd", emu::kLogSnd},
};

void MessageIn(wxWindow* owner, bool error, const std::string& text, const std::string& detail = "") {
    if (EmuApp* app = EmuApp::Instance()) {
        if (error)
            app->ErrorBox(text, detail, owner);
        else
            app->InfoBox(text, owner);
    }
}

}  // namespace

ConsoleView::ConsoleView(wxWindow* parent, ToolWindow& window) : ToolView(parent, window) {
    const int gap = FromDIP(3);
    auto* controls = new wxBoxSizer(wxVERTICAL);
    controls->Add(new wxButton(this, kClear, "CLEAR"), 0, wxEXPAND | wxBOTTOM, gap);
    controls->Add(new wxButton(this, kDump, "DUMP"), 0, wxEXPAND | wxBOTTOM, gap * 2);
    for (const Category& c : kCategories) {
        auto* box = new wxCheckBox(this, c.id, c.label);
        // Stored in table order, because OnCategoryClicked pairs box i with kCategories[i].
        categories_.push_back(box);
        controls->Add(box, 0, wxBOTTOM, gap);
    }

    list_ = new LogList(this, lines_);
    list_->SetMinSize(ConvertDialogToPixels(wxSize(305, 113)));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(controls, 0, wxALL, gap * 2);
    row->Add(list_, 1, wxEXPAND);
    SetSizer(row);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClearLogList(); }, kClear);
    Bind(wxEVT_BUTTON, &ConsoleView::OnDump, this, kDump);
    for (const Category& c : kCategories) Bind(wxEVT_CHECKBOX, &ConsoleView::OnCategoryClicked, this, c.id);
    // A new size may need a wider column. SyncList also scrolls back to the last line, and Skip
    // lets the control do its own layout.
    list_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        SyncList();
        e.Skip();
    });

    // The boxes start unchecked, and so do the core's categories.
    {
        emu::EmulationLock lock;
        emu::SetLogCategories(0);
    }
    // Registered last, since an arriving line may need the list built above.
    SetLogConsole(this);
}

ConsoleView::~ConsoleView() {
    // The check keeps a console registered later by someone else in place.
    if (GetLogConsole() == this) SetLogConsole(nullptr);
}

void ConsoleView::OnRelease() {
    if (GetLogConsole() == this) SetLogConsole(nullptr);
    emu::EmulationLock lock;
    emu::SetLogCategories(0);
}

void ConsoleView::OnCategoryClicked(wxCommandEvent&) {
    // The mask is rebuilt from all boxes on each click, so it cannot drift from what they show.
    emu::LogCategories on = 0;
    for (size_t i = 0; i < categories_.size(); ++i)
        if (categories_[i]->IsChecked()) on |= kCategories[i].bit;
    emu::EmulationLock lock;
    emu::SetLogCategories(on);
}

void ConsoleView::AppendLogLine(const std::string& line) {
    // With 32767 lines stored, the list is emptied first and the new line becomes its only one.
    if (lines_.size() >= kMaxLines) ClearLogList();
    lines_.push_back(line);
    longestLine_ = std::max(longestLine_, line.size());
    // A burst of 500 lines before the event loop runs again queues a single SyncList, not 500.
    if (!syncPending_) {
        syncPending_ = true;
        CallAfter(&ConsoleView::SyncList);
    }
}

// A SyncList already queued may still run after this; it reads the vector afresh, so it needs no
// cancelling.
void ConsoleView::ClearLogList() {
    lines_.clear();
    longestLine_ = 0;
    list_->SetItemCount(0);
    list_->Refresh();
}

void ConsoleView::SyncList() {
    // Reset before the lines are counted, so a line appended later queues its own update.
    syncPending_ = false;
    const long count = static_cast<long>(lines_.size());
    // The length counts bytes, which equal characters here. A longest line of 40 gives 42
    // character widths, or the visible width if that is larger.
    const int width = std::max(list_->GetClientSize().x,
                               static_cast<int>(longestLine_ + 2) * list_->GetCharWidth());
    if (list_->GetColumnWidth(0) != width) list_->SetColumnWidth(0, width);
    if (list_->GetItemCount() != count) list_->SetItemCount(count);
    // Without lines, count - 1 would be -1, which is no row to select.
    if (count == 0) return;
    list_->SetItemState(count - 1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->EnsureVisible(count - 1);
}

bool ConsoleView::DumpLog(std::string* why) const {
    // Binary mode keeps the C library from altering the CR LF pairs written below.
    std::FILE* f = std::fopen(kLogFileName, "wb");
    if (f == nullptr) {
        *why = std::string("cannot create ") + kLogFileName + ": " + std::strerror(errno);
        return false;
    }
    for (const std::string& line : lines_) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fwrite("\r\n", 1, 2, f);
    }
    // The stream's error flag is sticky, so one test after the loop covers every write.
    const bool written = std::ferror(f) == 0;
    // Saved because fclose may change errno. fclose also flushes, so a full disk may show up only
    // there; the message then takes errno from fclose instead.
    const int error = errno;
    if (std::fclose(f) != 0 || !written) {
        *why = std::string("cannot write ") + kLogFileName + ": " + std::strerror(written ? errno : error);
        return false;
    }
    return true;
}

void ConsoleView::OnDump(wxCommandEvent&) {
    std::string why;
    if (DumpLog(&why))
        MessageIn(GetParent(), false, "Dump to mirelo_log.txt successful !");
    else
        MessageIn(GetParent(), true, "Problem while writing to mirelo_log.txt !", why);
}
