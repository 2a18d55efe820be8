/*
 * Runs the source editor's documents on wx's document/view framework: reading and writing files,
 * the tabbed windows that show the text, and the commands that act on them. A document keeps no
 * text itself; its panes share one styled text buffer that lives while a pane is attached. A view
 * makes its window, the window makes its panes and attaches them to the document, and only then
 * can text be loaded. Most commands go to the view's active pane, while read-only belongs to the
 * document. Window and view clear each other's pointers on destruction, so either may go first.
 */
#include "frontend/debugger/source/src_doc.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "frontend/debugger/source/source_frame.h"
#include "frontend/debugger/source/src_commands.h"
#include "frontend/debugger/source/src_edit_ctrl.h"
#include "platform/files/file_replace.h"

// After wx: the tabs are GTK's.
#include <gtk/gtk.h>

using namespace srcedit;

namespace {

// The styled text control counts positions in an int.
constexpr size_t kMostBytes = std::numeric_limits<int>::max() / 4;

void ShowError(const wxString& text, wxWindow* parent) {
    wxMessageBox(text, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, parent);
}

// The whole file, or nullopt with *why set.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* why) {
    // The deleter closes the file on each of the returns below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        *why = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.append(chunk, n);
        // Checked after each chunk, so an endless input stops soon after the limit. A quarter of
        // the int range leaves room for Latin-1 text, which can double in size as UTF-8, before
        // SetText casts the size to int.
        if (bytes.size() > kMostBytes) {
            *why = "it is too large to edit";
            return std::nullopt;
        }
        if (n < sizeof chunk) break;
    }
    // A short read ends the loop both at the end of the file and on an error; only ferror tells
    // them apart.
    if (std::ferror(file.get())) {
        *why = std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

// Lf leaves the switch and shares the last return, which also covers a value outside the enum.
int EolModeOf(SrcLineEnd end) {
    switch (end) {
        case SrcLineEnd::CrLf:
            return wxSTC_EOL_CRLF;
        case SrcLineEnd::Cr:
            return wxSTC_EOL_CR;
        case SrcLineEnd::Lf:
            break;
    }
    return wxSTC_EOL_LF;
}

}  // namespace

// ---- SrcDoc --------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(SrcDoc, wxDocument);

SrcDoc::SrcDoc() {
    // Read-only is a property of the shared buffer in Scintilla, so changing it through one pane
    // changes it for the document's other panes and windows too.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            SrcEditCtrl* buffer = Buffer();
            if (buffer == nullptr) return;
            if (!buffer->GetReadOnly()) {
                buffer->SetReadOnly(true);
                wxMessageBox("file is now read-only!", wxTheApp->GetAppDisplayName(), wxOK | wxICON_NONE,
                             GetDocumentWindow());
            } else {
                buffer->SetReadOnly(false);
            }
        },
        WxIdOf(kReadOnly));
    // The check mark is read from the buffer each time, so it stays right when SetText lifts
    // read-only.
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            event.Enable(Buffer() != nullptr);
            event.Check(Buffer() != nullptr && Buffer()->GetReadOnly());
        },
        WxIdOf(kReadOnly));
    // "Select sources directory" is there and does nothing.
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, WxIdOf(kSelectSourcesDir));
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, WxIdOf(kSelectSourcesDir));
}

// The first pane's own buffer becomes the document's; later panes drop theirs and show that one.
// buffer_ is a bare pointer that holds no reference, so it is valid only as long as an attached
// pane keeps the buffer alive.
void SrcDoc::AttachPane(SrcEditCtrl* pane) {
    if (buffer_ == nullptr)
        buffer_ = pane->GetDocPointer();
    else
        pane->SetDocPointer(buffer_);
    panes_.push_back(pane);
}

// Only takes the pane off the list; destroying it is the window's job. Must run before the pane is
// destroyed, or panes_ would keep a dangling pointer.
void SrcDoc::DetachPane(SrcEditCtrl* pane) {
    std::erase(panes_, pane);
    // The buffer lives while some pane shows it.
    if (panes_.empty()) buffer_ = nullptr;
}

// The buffer's save point decides, so undoing back to the saved text makes the document unmodified
// again. wx's own flag counts only when there is no buffer.
bool SrcDoc::IsModified() const {
    if (closed_) return false;
    SrcEditCtrl* buffer = Buffer();
    return buffer != nullptr ? buffer->GetModify() : wxDocument::IsModified();
}

// The save point is set before Retitle so that the titles already lose their "*". Modify(true)
// changes just wx's flag and leaves the buffer's state alone.
void SrcDoc::Modify(bool modified) {
    if (!modified)
        if (SrcEditCtrl* buffer = Buffer()) buffer->SetSavePoint();
    wxDocument::Modify(modified);
    Retitle();
}

// True lets the close go on. A failed or cancelled save returns false like Cancel does, so the
// text is not lost; "No" gives it up.
bool SrcDoc::OnSaveModified() {
    if (!IsModified()) return true;
    const int answer = wxMessageBox(wxString::Format("Save changes to %s?", GetUserReadableName()),
                                    wxTheApp->GetAppDisplayName(), wxYES_NO | wxCANCEL | wxICON_QUESTION,
                                    GetDocumentWindow());
    if (answer == wxYES) return Save();
    return answer == wxNO;
}

// The base goes first because it may refuse, and then the present text must stay as it is.
bool SrcDoc::OnNewDocument() {
    if (!wxDocument::OnNewDocument()) return false;
    encoding_ = SrcEncoding::Utf8;
    SetText({});
    if (SrcEditCtrl* buffer = Buffer()) buffer->SetEOLMode(wxSTC_EOL_LF);
    return true;
}

// closed_ must be set before the views go: closing the last one asks the document to close, and
// IsModified then answers false, so no question appears. The last view's removal deletes this
// document, so touch no member after DeleteAllViews.
void SrcDoc::CloseQuietly() {
    OnCloseDocument();
    closed_ = true;
    DeleteAllViews();
}

// Read-only is lifted first because Scintilla ignores changes to a read-only buffer, and it stays
// off afterwards. The undo history is emptied after the text is in, or the first Undo would take
// the loaded text away again. The explicit length keeps zero bytes in the text.
void SrcDoc::SetText(const std::string& utf8) {
    SrcEditCtrl* buffer = Buffer();
    if (buffer == nullptr) return;
    buffer->SetReadOnly(false);
    buffer->ClearAll();
    buffer->AppendTextRaw(utf8.data(), static_cast<int>(utf8.size()));
    buffer->EmptyUndoBuffer();
    buffer->SetSavePoint();
    buffer->GotoPos(0);
}

bool SrcDoc::DoOpenDocument(const wxString& file) {
    SrcEditCtrl* buffer = Buffer();
    if (buffer == nullptr) return false;
    std::string why;
    // The file is read completely before anything is changed, so a failed open leaves buffer and
    // encoding_ as they were.
    const std::optional<std::string> bytes = ReadWholeFile(file.utf8_string(), &why);
    if (!bytes) {
        ShowError(wxString::Format("Cannot open %s:\n%s", file, wxString::FromUTF8(why)), GetDocumentWindow());
        return false;
    }
    // New lines follow the file's own line ends; the bytes stay as they are.
    buffer->SetEOLMode(EolModeOf(DetectLineEnd(*bytes, SrcLineEnd::Lf)));
    // The encoding is kept so that DoSaveDocument can write the text back the way it was read.
    SrcDecoded decoded = DecodeSourceBytes(*bytes);
    encoding_ = decoded.encoding;
    SetText(decoded.text);
    return true;
}

bool SrcDoc::DoSaveDocument(const wxString& file) {
    SrcEditCtrl* buffer = Buffer();
    if (buffer == nullptr) return false;
    // text is only a view into raw, so raw has to live until the bytes are copied.
    const wxCharBuffer raw = buffer->GetTextRaw();
    const std::string_view text(raw.data(), raw.length());
    std::string bytes;
    if (encoding_ == SrcEncoding::Latin1) {
        size_t bad = 0;
        if (std::optional<std::string> latin1 = Utf8ToLatin1(text, &bad)) {
            bytes = std::move(*latin1);
        } else {
            const int line = buffer->LineFromPosition(static_cast<int>(bad)) + 1;
            const int answer = wxMessageBox(
                wxString::Format("%s was read as Latin-1, which cannot hold some of the characters now in it "
                                 "(the first on line %d).\n\nSave it as UTF-8?",
                                 GetUserReadableName(), line),
                wxTheApp->GetAppDisplayName(), wxYES_NO | wxICON_QUESTION, GetDocumentWindow());
            // Nothing has been written yet, so the file on disk keeps its old content, and a close
            // waiting for this save stops.
            if (answer != wxYES) return false;
            // Remembered, so later saves go straight to UTF-8 without asking again.
            encoding_ = SrcEncoding::Utf8;
            bytes.assign(text);
        }
    } else {
        bytes.assign(text);
    }
    // An empty result means success; otherwise it is the reason shown to the user.
    const std::string why = ReplaceFile(
        file.utf8_string(), {std::span<const u8>(reinterpret_cast<const u8*>(bytes.data()), bytes.size())});
    if (!why.empty()) {
        ShowError(wxString::Format("Cannot save %s:\n%s", file, wxString::FromUTF8(why)), GetDocumentWindow());
        return false;
    }
    // On success wx calls Modify(false), which sets the buffer's save point; it is not done here.
    return true;
}

void SrcDoc::OnChangedViewList() {
    // The last window asked before it closed; a document without windows
    // simply goes.
    if (GetViews().empty()) {
        // Whoever removed the last view must not use the document after this.
        delete this;
        return;
    }
    Retitle();
}

// Titles depend on the number of windows as well as on name and state, so one change renews the
// titles of all the document's windows.
void SrcDoc::Retitle() {
    for (wxView* view : GetViewsVector()) view->OnChangeFilename();
}

// ---- SrcChildFrame -------------------------------------------------------------

namespace {

// The smallest a pane may be made, either way.
constexpr int kMinPane = 30;

}  // namespace

// A splitter that tells its window when a pane leaves it, however that
// happens (the menu, a double click on the sash, the sash dragged to the
// edge).
class SrcChildFrame::Splitter : public wxSplitterWindow {
public:
    // Made at its parent's size: panes squeezed below their scroll bars'
    // size upset GTK. A size given at creation is also taken as the
    // smallest the window may be, which a splitter respects before its own
    // minimum: a row made at the whole window's height would leave the
    // other none. So the smallest is the minimum pane.
    Splitter(wxWindow* parent, SrcChildFrame* owner)
        : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(),
                           wxSP_3D | wxSP_LIVE_UPDATE | wxSP_PERMIT_UNSPLIT | wxSP_NOBORDER),
          owner_(owner) {
        SetMinSize(wxSize(kMinPane, kMinPane));
        SetMinimumPaneSize(kMinPane);
        // Each side takes half of any size change, so an even split stays even when the window is
        // resized.
        SetSashGravity(0.5);
    }

    // Splits in two halves of what the splitter has now, the sash between
    // them (the splitter's own middle would leave the sash in the second),
    // or at position when one is given.
    void SplitInTwo(wxWindow* one, wxWindow* two, wxSplitMode mode, int position = -1) {
        const wxSize size = GetClientSize();
        // The sash's width is taken off first: with a height of 405 and a sash of 5, the position
        // is 200 and both halves get 200.
        if (position < 0) position = ((mode == wxSPLIT_HORIZONTAL ? size.y : size.x) - GetSashSize()) / 2;
        if (mode == wxSPLIT_HORIZONTAL)
            SplitHorizontally(one, two, position);
        else
            SplitVertically(one, two, position);
    }

protected:
    // The splitter only hides the window it lets go; PaneRemoved updates the window's tables and
    // destroys it.
    void OnUnsplit(wxWindow* removed) override {
        wxSplitterWindow::OnUnsplit(removed);
        owner_->PaneRemoved(removed);
    }
    // wx's default unsplits only when the minimum pane size is 0, and here it is kMinPane. Without
    // an argument, Unsplit drops the second window, the right or lower one.
    void OnDoubleClickSash(int, int) override {
        if (IsSplit()) Unsplit();
    }

private:
    SrcChildFrame* owner_;
};

SrcChildFrame::SrcChildFrame(SrcDoc* doc, SrcView* view, wxMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc->GetUserReadableName(), wxDefaultPosition,
                         parent->GetClientWindow()->GetClientSize()),
      doc_(doc),
      view_(view) {
    // Two levels: rows_ holds up to two rows one above the other, and each row holds up to two
    // panes side by side, pane_[row][column]. What is left always moves to index 0, so pane_[0][0]
    // is the pane to fall back on.
    rows_ = new Splitter(this, this);
    row_[0] = new Splitter(rows_, this);
    pane_[0][0] = NewPane(row_[0]);
    row_[0]->Initialize(pane_[0][0]);
    rows_->Initialize(row_[0]);
    active_ = pane_[0][0];
    Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &SrcChildFrame::OnSashMoved, this);

    // Ctrl+F4: the window's own key, whichever of its panes has the focus.
    const wxAcceleratorEntry close = CloseWindowKey();
    SetAcceleratorTable(wxAcceleratorTable(1, &close));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CloseLater(); }, close.GetCommand());
    MakeTab();
}

SrcChildFrame::~SrcChildFrame() {
    // The tab's widgets go with the page, after this.
    for (GtkWidget* widget : {tab_, closeButton_})
        if (widget != nullptr) g_signal_handlers_disconnect_by_data(widget, this);
    // The panes are child windows and still exist here; the base destructor destroys them later,
    // so they must be detached now.
    ForgetDocument();
    if (view_) view_->frame_ = nullptr;
    // Another window comes forward, or none.
    if (auto* frame = dynamic_cast<SourceFrame*>(GetMDIParent())) frame->TitleMayChange();
}

void SrcChildFrame::MakeTab() {
    // The tab: the title, then a close button. A middle click anywhere on
    // the tab closes the window too; other clicks go on to the notebook,
    // which brings the window forward.
    GtkWidget* notebook = GetMDIParent()->GetClientWindow()->GetHandle();
    // Without a notebook no tab is made; tabLabel_ stays null and SetTitle leaves titles to wx.
    if (notebook == nullptr || !GTK_IS_NOTEBOOK(notebook)) return;

    GtkWidget* button = closeButton_ = gtk_button_new();
    GtkWidget* cross = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "window-close-symbolic")
                           ? gtk_image_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU)
                           : gtk_label_new("\u00D7");
    gtk_container_add(GTK_CONTAINER(button), cross);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // Clicking it leaves the keys with the text.
    gtk_widget_set_can_focus(button, FALSE);
    gtk_widget_set_tooltip_text(button, "Close (Ctrl+F4)");
    // No taller than the text beside it.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "button { padding: 0 2px; min-height: 0; min-width: 0; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference, so the provider lives on with the button.
    g_object_unref(css);
    // The unary plus turns the lambda into the plain function pointer GTK needs; the frame comes
    // in as the data argument, by which the destructor also finds the handler to disconnect.
    g_signal_connect(button, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<SrcChildFrame*>(self)->CloseLater(); }),
                     this);

    tabLabel_ = gtk_label_new(GetTitle().utf8_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), tabLabel_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);

    tab_ = gtk_event_box_new();
    // Labels get no mouse events of their own. The event box catches them, and with no visible
    // window it leaves the tab's background alone.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(tab_), FALSE);
    gtk_container_add(GTK_CONTAINER(tab_), box);
    g_signal_connect(tab_, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                         // GTK sends an extra event of another type for a double click, so the
                         // type is checked as well as the button. FALSE passes the click on.
                         if (event->type != GDK_BUTTON_PRESS || event->button != 2) return FALSE;
                         static_cast<SrcChildFrame*>(self)->CloseLater();
                         return TRUE;
                     }),
                     this);
    gtk_widget_show_all(tab_);
    gtk_notebook_set_tab_label(GTK_NOTEBOOK(notebook), GetHandle(), tab_);
}

void SrcChildFrame::SetTitle(const wxString& title) {
    if (tabLabel_ == nullptr) {
        wxDocMDIChildFrame::SetTitle(title);
        return;
    }
    // Kept by hand because GetTitle returns it, and OnChangeFilename compares against it to see
    // whether the title has changed.
    m_title = title;
    gtk_label_set_text(GTK_LABEL(tabLabel_), title.utf8_str());
}

// The call is queued on this frame, so it is dropped if the frame is destroyed before it runs.
void SrcChildFrame::CloseLater() {
    // Not from inside the key or click that asked: the window goes as it
    // closes.
    CallAfter([this] { Close(); });
}

// Called from both the frame's and the view's destructor; the second call finds doc_ null and does
// nothing. The handlers that may still run afterwards test doc_ for that reason.
void SrcChildFrame::ForgetDocument() {
    if (doc_ == nullptr) return;
    for (SrcEditCtrl* pane : Panes()) doc_->DetachPane(pane);
    doc_ = nullptr;
}

std::vector<SrcEditCtrl*> SrcChildFrame::Panes() const {
    std::vector<SrcEditCtrl*> panes;
    for (const auto& row : pane_)
        for (SrcEditCtrl* pane : row)
            if (pane) panes.push_back(pane);
    return panes;
}

SrcEditCtrl* SrcChildFrame::NewPane(wxWindow* parent) {
    auto* pane = new SrcEditCtrl(parent);
    // Made at its parent's size, as the splitters are (see there).
    pane->SetMinSize(wxSize(kMinPane, kMinPane));
    doc_->AttachPane(pane);
    // Only after AttachPane, since until then the pane shows its own empty buffer and has nowhere
    // to scroll to. The first pane of a window has no active pane to copy from and starts at the
    // top.
    if (active_) {
        pane->SetFirstVisibleLine(active_->GetFirstVisibleLine());
        pane->GotoPos(active_->GetCurrentPos());
    }
    // active_ follows the focus, which is how menu commands find the pane last used. Skip lets the
    // control handle the focus too.
    pane->Bind(wxEVT_SET_FOCUS, [this, pane](wxFocusEvent& event) {
        active_ = pane;
        event.Skip();
    });
    auto retitle = [this](wxStyledTextEvent& event) {
        if (doc_) doc_->Retitle();
        event.Skip();
    };
    pane->Bind(wxEVT_STC_SAVEPOINTREACHED, retitle);
    pane->Bind(wxEVT_STC_SAVEPOINTLEFT, retitle);
    auto* frame = static_cast<SourceFrame*>(GetMDIParent());
    pane->SetUnusedKeyHandler([frame](const wxKeyEvent& key) { return frame->HandleUnusedKey(key); });
    // Files dragged onto the text open as documents; text dropped stays text.
    pane->Bind(wxEVT_STC_DO_DROP, [frame](wxStyledTextEvent& event) {
        // When the drop was taken as files, the text is emptied so that their addresses are not
        // inserted.
        if (frame->OpenDroppedUris(event.GetDragText())) event.SetDragText(wxString());
        event.Skip();
    });
    return pane;
}

void SrcChildFrame::SplitRows(bool split) {
    if (split && row_[1] == nullptr) {
        row_[1] = new Splitter(rows_, this);
        pane_[1][0] = NewPane(row_[1]);
        // A new row copies the first row's columns, at the same sash position, so that the four
        // panes form a grid.
        if (pane_[0][1]) {
            pane_[1][1] = NewPane(row_[1]);
            row_[1]->SplitInTwo(pane_[1][0], pane_[1][1], wxSPLIT_VERTICAL, row_[0]->GetSashPosition());
        } else {
            row_[1]->Initialize(pane_[1][0]);
        }
        // The new row is joined only after it has its panes. The top row keeps the upper half.
        rows_->SplitInTwo(row_[0], row_[1], wxSPLIT_HORIZONTAL);
    } else if (!split && row_[1] != nullptr) {
        // Unsplit leads to PaneRemoved, which clears row_[1] and its panes, so nothing is left to
        // do here.
        rows_->Unsplit(row_[1]);
    }
}

void SrcChildFrame::SplitColumns(bool split) {
    for (int r = 0; r < 2; ++r) {
        if (row_[r] == nullptr) continue;
        if (split && pane_[r][1] == nullptr) {
            pane_[r][1] = NewPane(row_[r]);
            row_[r]->SplitInTwo(pane_[r][0], pane_[r][1], wxSPLIT_VERTICAL);
        } else if (!split && pane_[r][1] != nullptr) {
            // Removing the column from the first row makes PaneRemoved take it from the second
            // too. By r = 1 that pane is already null and the loop passes over it.
            row_[r]->Unsplit(pane_[r][1]);
        }
    }
}

// The common end of each way a pane or row can leave. The tables are updated and the panes
// detached before the window is destroyed, so no pointer to it remains in them.
void SrcChildFrame::PaneRemoved(wxWindow* removed) {
    auto forget = [this](SrcEditCtrl* pane) {
        if (pane == nullptr) return;
        if (doc_) doc_->DetachPane(pane);
        if (active_ == pane) active_ = nullptr;
    };
    if (removed == row_[0] || removed == row_[1]) {
        const int r = removed == row_[0] ? 0 : 1;
        forget(pane_[r][0]);
        forget(pane_[r][1]);
        // When the top row goes, the lower one moves up to index 0; the code below then clears
        // index 1 in either case.
        if (r == 0) {
            row_[0] = row_[1];
            pane_[0][0] = pane_[1][0];
            pane_[0][1] = pane_[1][1];
        }
        row_[1] = nullptr;
        pane_[1][0] = pane_[1][1] = nullptr;
        if (active_ == nullptr) active_ = pane_[0][0];
        removed->Destroy();
        return;
    }
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            if (pane_[r][c] != removed) continue;
            forget(pane_[r][c]);
            // When the left pane goes, the right one takes its place.
            if (c == 0) pane_[r][0] = pane_[r][1];
            pane_[r][1] = nullptr;
            if (active_ == nullptr) active_ = pane_[0][0];
            removed->Destroy();
            // A column goes from every row.
            const int other = 1 - r;
            // This calls PaneRemoved again for the other row. By then this row's second column is
            // null, so the calls end there. The same column c is dropped, left or right.
            if (row_[other] && pane_[other][1]) row_[other]->Unsplit(pane_[other][c]);
            return;
        }
    }
}

void SrcChildFrame::OnSashMoved(wxSplitterEvent& event) {
    // The rows keep their columns in line. Not while the window is being
    // resized (one row has its new width, the other not yet): each row's
    // sash then moves by itself, by the same share.
    for (int r = 0; r < 2; ++r) {
        const int other = 1 - r;
        // Events from both rows climb to this frame; one from rows_ itself matches neither and
        // just passes on. The position test avoids setting a sash that is already in place.
        if (event.GetEventObject() == row_[r] && row_[other] && row_[other]->IsSplit() &&
            row_[other]->GetClientSize() == row_[r]->GetClientSize() &&
            row_[other]->GetSashPosition() != event.GetSashPosition())
            row_[other]->SetSashPosition(event.GetSashPosition());
    }
    event.Skip();
}

// ---- SrcView -------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(SrcView, wxView);

SrcView::SrcView() {
    // Binds a command's action together with the test that enables its menu item. The pane is
    // looked up when the event comes, not captured, because the active pane changes and may be
    // gone.
    auto onPane = [this](u32 command, auto action, auto enabled) {
        Bind(
            wxEVT_MENU,
            [this, action](wxCommandEvent&) {
                if (SrcEditCtrl* pane = ActivePane()) action(pane);
            },
            WxIdOf(command));
        Bind(
            wxEVT_UPDATE_UI,
            [this, enabled](wxUpdateUIEvent& event) {
                SrcEditCtrl* pane = ActivePane();
                event.Enable(pane != nullptr && enabled(pane));
            },
            WxIdOf(command));
    };
    auto always = [](SrcEditCtrl*) { return true; };
    auto writable = [](SrcEditCtrl* p) { return !p->GetReadOnly(); };
    auto selection = [](SrcEditCtrl* p) { return p->GetSelectionStart() != p->GetSelectionEnd(); };
    // Asked for at the time of use: while the view is being constructed it has no document yet,
    // and so no manager to ask.
    auto frame = [this] { return static_cast<SrcDocManager*>(GetDocumentManager())->Frame(); };

    onPane(kEditUndo, [](SrcEditCtrl* p) { p->Undo(); }, [](SrcEditCtrl* p) { return p->CanUndo(); });
    onPane(kEditRedo, [](SrcEditCtrl* p) { p->Redo(); }, [](SrcEditCtrl* p) { return p->CanRedo(); });
    onPane(kEditCut, [](SrcEditCtrl* p) { p->Cut(); }, [=](SrcEditCtrl* p) { return writable(p) && selection(p); });
    onPane(kEditCopy, [](SrcEditCtrl* p) { p->Copy(); }, selection);
    onPane(kEditPaste, [](SrcEditCtrl* p) { p->Paste(); }, [](SrcEditCtrl* p) { return p->CanPaste(); });
    // Needs no selection, because Clear then deletes the character after the caret.
    onPane(kEditDelete, [](SrcEditCtrl* p) { p->Clear(); }, writable);
    onPane(kEditSelectAll, [](SrcEditCtrl* p) { p->SelectAll(); }, always);
    onPane(kEditFind, [frame](SrcEditCtrl* p) { frame()->ShowFind(p, false); }, always);
    onPane(kEditReplace, [frame](SrcEditCtrl* p) { frame()->ShowFind(p, true); }, writable);
    onPane(kEditFindNext, [frame](SrcEditCtrl* p) { frame()->FindAgain(p, true); }, always);
    onPane(kEditFindPrevious, [frame](SrcEditCtrl* p) { frame()->FindAgain(p, false); }, always);

    for (u32 command : {kToggleBookmark, kNextBookmark, kPreviousBookmark, kClearAllBookmarks,
                        kClearNumberedBookmarks})
        onPane(command, [this, command](SrcEditCtrl*) { Bookmark(command); }, always);
    for (u32 n = 0; n < 10; ++n) {
        onPane(kToggleBookmark0 + n, [this, n](SrcEditCtrl*) { Bookmark(kToggleBookmark0 + n); }, always);
        onPane(kGoBookmark0 + n, [this, n](SrcEditCtrl*) { Bookmark(kGoBookmark0 + n); }, always);
    }

    // The new window's panes join the same buffer, so both windows edit one text.
    onPane(kWindowNew, [this](SrcEditCtrl*) { GetDocumentManager()->CreateView(GetDocument()); }, always);
    // The two splits are toggles with a check mark.
    auto split = [this](u32 command, auto isSplit, auto setSplit) {
        Bind(
            wxEVT_MENU,
            [this, isSplit, setSplit](wxCommandEvent&) {
                if (frame_) setSplit(frame_, !isSplit(frame_));
            },
            WxIdOf(command));
        Bind(
            wxEVT_UPDATE_UI,
            [this, isSplit](wxUpdateUIEvent& event) {
                event.Enable(frame_ != nullptr);
                event.Check(frame_ != nullptr && isSplit(frame_));
            },
            WxIdOf(command));
    };
    split(
        kWindowSplitRows, [](SrcChildFrame* f) { return f->RowsSplit(); },
        [](SrcChildFrame* f, bool on) { f->SplitRows(on); });
    split(
        kWindowSplitColumns, [](SrcChildFrame* f) { return f->ColumnsSplit(); },
        [](SrcChildFrame* f, bool on) { f->SplitColumns(on); });
}

SrcView::~SrcView() {
    // Runs before wxView's own destructor takes the view off the document, which for the last view
    // deletes the document. The panes must be detached by then.
    if (frame_) {
        frame_->ForgetDocument();
        frame_->view_ = nullptr;
    }
}

bool SrcView::OnCreate(wxDocument* doc, long) {
    auto* manager = static_cast<SrcDocManager*>(doc->GetDocumentManager());
    // The frame's constructor makes and attaches the first pane, so the document has its buffer
    // when wx goes on to fill it.
    frame_ = new SrcChildFrame(static_cast<SrcDoc*>(doc), this, manager->Frame());
    SetFrame(frame_);
    frame_->Show();
    // Renews the other windows' titles too: a lone "a.c" becomes "a.c:1" when the second window
    // opens as "a.c:2".
    static_cast<SrcDoc*>(doc)->Retitle();
    return true;
}

bool SrcView::OnClose(bool) {
    wxDocument* doc = GetDocument();
    if (doc == nullptr) return true;
    // With another window still open nothing is lost, so no question is asked. The last window
    // closes the document, and refusing that keeps the window.
    if (doc->GetViews().size() > 1) {
        Activate(false);
        return true;
    }
    return doc->Close();
}

void SrcView::OnChangeFilename() {
    wxDocument* doc = GetDocument();
    // wx puts the view on the document's list before OnCreate makes the window, so titles may be
    // asked for while there is no frame.
    if (frame_ == nullptr || doc == nullptr) return;
    wxString title = doc->GetUserReadableName();
    const wxViewVector views = doc->GetViewsVector();
    if (views.size() > 1) {
        // Numbers follow the order of the view list: the second of two windows on a modified a.c
        // gets "a.c:2*".
        const auto at = std::find(views.begin(), views.end(), this);
        title << ":" << (at - views.begin() + 1);
    }
    if (doc->IsModified()) title << "*";
    if (frame_->GetTitle() != title) frame_->SetTitle(title);
    // The cast gives null once the main window's own destructor has run, so it is not called while
    // it is being taken down.
    if (auto* frame = dynamic_cast<SourceFrame*>(frame_->GetMDIParent())) frame->TitleMayChange();
}

void SrcView::OnActivateView(bool activate, wxView*, wxView*) {
    if (frame_ != nullptr)
        if (auto* frame = dynamic_cast<SourceFrame*>(frame_->GetMDIParent())) frame->TitleMayChange();
    // The window that comes forward gives its pane the keys, once the
    // switch is over (a window may be going away as another comes forward).
    if (!activate || ActivePane() == nullptr) return;
    // Goes null if the pane is destroyed, so the delayed call cannot touch a dead pane.
    wxWeakRef<SrcEditCtrl> pane(ActivePane());
    pane->CallAfter([pane] {
        if (pane) pane->SetFocus();
    });
}

SrcChildFrame* SrcView::ChildFrame() const { return frame_; }

SrcEditCtrl* SrcView::ActivePane() const { return frame_ ? frame_->ActivePane() : nullptr; }

void SrcView::Bookmark(u32 command) {
    SrcEditCtrl* p = ActivePane();
    if (p == nullptr) return;
    const int line = p->GetCurrentLine();
    // The control takes a marker's number when setting or deleting it, but a mask with one bit per
    // marker when testing or searching. Markers belong to the shared buffer, so a bookmark shows
    // in the document's other panes too.
    const int plain = 1 << SrcEditCtrl::kBookmarkMarker;
    // The searches give -1 when nothing is found, and the caret then stays where it is.
    auto go = [p](int to) {
        if (to >= 0) p->GotoLine(to);
    };
    switch (command) {
        case kToggleBookmark:
            if (p->MarkerGet(line) & plain)
                p->MarkerDelete(line, SrcEditCtrl::kBookmarkMarker);
            else
                p->MarkerAdd(line, SrcEditCtrl::kBookmarkMarker);
            return;
        case kNextBookmark: {
            const int next = p->MarkerNext(line + 1, plain);
            go(next >= 0 ? next : p->MarkerNext(0, plain));
            return;
        }
        case kPreviousBookmark: {
            const int previous = line > 0 ? p->MarkerPrevious(line - 1, plain) : -1;
            go(previous >= 0 ? previous : p->MarkerPrevious(p->GetLineCount() - 1, plain));
            return;
        }
        case kClearAllBookmarks:
            p->MarkerDeleteAll(SrcEditCtrl::kBookmarkMarker);
            return;
        case kClearNumberedBookmarks:
            for (int n = 0; n < 10; ++n) p->MarkerDeleteAll(SrcEditCtrl::kNumberedMarker0 + n);
            return;
        default:
            break;
    }
    // The two blocks of ten adjoin, so the upper bounds matter: 38209 still toggles number 9,
    // while 38210 jumps to number 0.
    if (command >= kToggleBookmark0 && command < kToggleBookmark0 + 10) {
        const int marker = SrcEditCtrl::kNumberedMarker0 + static_cast<int>(command - kToggleBookmark0);
        if (p->MarkerGet(line) & (1 << marker)) {
            p->MarkerDelete(line, marker);
        } else {
            // A number marks one line at a time, so setting it elsewhere first takes it off its
            // old line.
            p->MarkerDeleteAll(marker);
            p->MarkerAdd(line, marker);
        }
    } else if (command >= kGoBookmark0 && command < kGoBookmark0 + 10) {
        const int marker = SrcEditCtrl::kNumberedMarker0 + static_cast<int>(command - kGoBookmark0);
        // With one line per number, a single search from the top finds it.
        go(p->MarkerNext(0, 1 << marker));
    }
}
