/*
 * Runs the frame around the source documents: it sets up the document manager, menus and
 * shortcuts, opens files from paths and drops, closes documents with or without asking, and
 * searches the current pane. The constructor makes the document manager before the window itself,
 * since the template and Create both need it. A close that may be refused goes through QueryClose
 * first. Title updates and dropped files are put off with CallAfter until the event at hand is
 * over.
 */
#include "frontend/debugger/source/source_frame.h"

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/msgdlg.h>
#include <wx/tokenzr.h>

#include "frontend/debugger/source/src_commands.h"
#include "frontend/debugger/source/src_doc.h"
#include "frontend/debugger/source/src_edit_ctrl.h"

using namespace srcedit;

namespace {

// The find dialog's match-case and whole-word choices.
void SetSearchFlags(SrcEditCtrl* pane, int findFlags) {
    pane->SetSearchFlags(((findFlags & wxFR_MATCHCASE) ? wxSTC_FIND_MATCHCASE : 0) |
                         ((findFlags & wxFR_WHOLEWORD) ? wxSTC_FIND_WHOLEWORD : 0));
}

}  // namespace

SourceFrame* SourceFrame::Open(SourceFrameHost host) {
    auto* frame = new SourceFrame(std::move(host));
    // The constructor reports a failed Create only by leaving the frame without a handle. With no
    // window there, a plain delete takes the place of Destroy.
    if (frame->GetHandle() == nullptr) {
        delete frame;
        return nullptr;
    }
    frame->Show();
    return frame;
}

SourceFrame::SourceFrame(SourceFrameHost host)
    : host_(std::move(host)), docManager_(std::make_unique<SrcDocManager>(this)) {
    // The manager keeps the template and deletes it later. It is the only one registered here and
    // makes SrcDoc objects, which the static casts in OpenDocument and CloseAllQuietly rely on.
    new wxDocTemplate(docManager_.get(), kDocumentType, "*", "", "", kDocumentType, "C/C++ SOURCE View",
                      CLASSINFO(SrcDoc), CLASSINFO(SrcView));

    const wxRect& place = host_.placement;
    // The window does not exist yet, so the scaling uses the static FromDIP with no window.
    const wxSize size = place.width > 0 && place.height > 0 ? place.GetSize() : FromDIP(wxSize(640, 480), nullptr);
    long style = wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW;
    if (host_.owner) style |= wxFRAME_FLOAT_ON_PARENT;
    if (!Create(docManager_.get(), host_.owner, wxID_ANY, kDocumentType, place.GetPosition(), size, style)) return;
    SetMinSize(FromDIP(wxSize(320, 200)));

    wxMenuBar* menus = MakeMenuBar();
    SetMenuBar(menus);
    // Given its inside's size, the frame shows at once. A frame given only
    // its whole size waits for the window manager's word on the decorations
    // and is then laid out once at the 2 x 1 pixels wx left it while it
    // waited, too small for the menu bar: GTK complains.
    SetClientSize(GetClientSize());
    // GetAccel returns a new entry that the caller owns, hence the unique_ptr. Submenus are walked
    // too, so that HandleUnusedKey knows their shortcuts as well.
    std::function<void(wxMenu*)> collect = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu()) {
                collect(item->GetSubMenu());
            } else if (std::unique_ptr<wxAcceleratorEntry> accel{item->GetAccel()}) {
                accelerators_.push_back(*accel);
            }
        }
    };
    for (size_t i = 0; i < menus->GetMenuCount(); ++i) collect(menus->GetMenu(i));
    accelerators_.push_back(CloseWindowKey());

    // What no document window handles is disabled: editing with no document
    // open, and the window arrangements a notebook does not have.
    for (const CommandInfo& info : Commands()) {
        switch (info.command) {
            case kFileNew:
            case kFileOpen:
            case kFileExit:
                continue;
            case kSelectSourcesDir:
                // There, and does nothing.
                Bind(wxEVT_MENU, [](wxCommandEvent&) {}, info.wxId);
                continue;
            default:
                Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, info.wxId);
        }
    }

    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& event) {
        wxArrayString paths;
        for (int i = 0; i < event.GetNumberOfFiles(); ++i) paths.Add(event.GetFiles()[i]);
        OpenFiles(paths);
    });
    auto report = [this](auto& event) {
        // Moves and resizes that arrive while the frame is being torn down are not reported.
        if (host_.placementChanged && !IsBeingDeleted()) host_.placementChanged(GetRect());
        event.Skip();
    };
    Bind(wxEVT_MOVE, report);
    Bind(wxEVT_SIZE, report);
    Bind(wxEVT_FIND, &SourceFrame::OnFindEvent, this);
    Bind(wxEVT_FIND_NEXT, &SourceFrame::OnFindEvent, this);
    Bind(wxEVT_FIND_REPLACE, &SourceFrame::OnFindEvent, this);
    Bind(wxEVT_FIND_REPLACE_ALL, &SourceFrame::OnFindEvent, this);
    Bind(wxEVT_FIND_CLOSE, &SourceFrame::OnFindEvent, this);
    // Bound after the document frame's own close handling, so it runs first.
    Bind(wxEVT_CLOSE_WINDOW, &SourceFrame::OnClose, this);
}

// Runs while docManager_ still exists, and covers an owner that destroys the frame without a close
// event.
SourceFrame::~SourceFrame() { CloseAllQuietly(); }

wxDocManager* SourceFrame::Documents() const { return docManager_.get(); }

void SourceFrame::OnClose(wxCloseEvent& event) {
    // A close that cannot be vetoed skips the questions. After an agreed QueryClose the documents
    // have been closed already, and CloseAllQuietly has nothing left to do.
    if (event.CanVeto() && !QueryClose()) {
        event.Veto();
        return;
    }
    CloseAllQuietly();
    if (host_.closed) host_.closed();
    Destroy();
}

bool SourceFrame::QueryClose() {
    // The active document refuses its window's close when the user cancels
    // saving it; with other windows on it, it does not ask.
    if (wxDocument* active = docManager_->GetCurrentDocument())
        if (active->GetViews().size() <= 1 && !active->OnSaveModified()) return false;
    // Documents are closed only after every question is answered, so Cancel on the last one leaves
    // all of them open.
    for (wxDocument* doc : docManager_->GetDocumentsVector())
        if (doc->IsModified() && !doc->OnSaveModified()) return false;
    CloseAllQuietly();
    return true;
}

void SourceFrame::CloseAllQuietly() {
    for (wxDocument* doc : docManager_->GetDocumentsVector()) static_cast<SrcDoc*>(doc)->CloseQuietly();
}

SrcDoc* SourceFrame::OpenDocument(const wxString& path) {
    return static_cast<SrcDoc*>(docManager_->CreateDocument(path, wxDOC_SILENT));
}

void SourceFrame::OpenFiles(const wxArrayString& paths) {
    for (const wxString& path : paths) OpenDocument(path);
}

bool SourceFrame::OpenDroppedUris(const wxString& text) {
    wxArrayString paths;
    // wxTOKEN_STRTOK drops empty tokens, so the CR LF pairs between URIs give no empty lines. One
    // line of another kind refuses the whole text before anything is opened.
    wxStringTokenizer lines(text, "\r\n", wxTOKEN_STRTOK);
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken().Trim().Trim(false);
        if (!line.StartsWith("file://")) return false;
        paths.Add(wxFileSystem::URLToFileName(line).GetFullPath());
    }
    if (paths.empty()) return false;
    // Opened once the drop is over.
    CallAfter([this, paths] { OpenFiles(paths); });
    return true;
}

bool SourceFrame::HandleUnusedKey(const wxKeyEvent& key) {
    const int flags = (key.ControlDown() ? wxACCEL_CTRL : 0) | (key.AltDown() ? wxACCEL_ALT : 0) |
                      (key.ShiftDown() ? wxACCEL_SHIFT : 0);
    // Only Ctrl, Alt and Shift are compared. A matching entry ends the search with false, so the
    // host is asked only about keys no shortcut claims.
    for (const wxAcceleratorEntry& accel : accelerators_)
        if (accel.GetKeyCode() == key.GetKeyCode() &&
            (accel.GetFlags() & (wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT)) == flags)
            return false;
    return host_.forwardKey && host_.forwardKey(key);
}

void SourceFrame::TitleMayChange() {
    // Several changes within one event post a single update. UpdateTitle clears the flag first, so
    // a later change can post again.
    if (titlePending_) return;
    titlePending_ = true;
    CallAfter(&SourceFrame::UpdateTitle);
}

void SourceFrame::UpdateTitle() {
    titlePending_ = false;
    wxString title = kDocumentType;
    auto* window = dynamic_cast<SrcChildFrame*>(GetActiveChild());
    // A child window that is being deleted is passed over, and the title then names no document.
    if (window != nullptr && !window->IsBeingDeleted())
        if (SrcDoc* doc = window->Document()) {
            title << " - " << doc->GetUserReadableName();
            if (doc->IsModified()) title << "*";
        }
    if (GetTitle() != title) SetTitle(title);
}

// ---- Find and replace ------------------------------------------------------------

SrcEditCtrl* SourceFrame::CurrentPane() const {
    // dynamic_cast passes null through, so having no current view gives no pane.
    auto* view = dynamic_cast<SrcView*>(docManager_->GetCurrentView());
    return view ? view->ActivePane() : nullptr;
}

void SourceFrame::ShowFind(SrcEditCtrl* pane, bool replace) {
    const wxString selected = pane->GetSelectedText();
    if (!selected.empty() && !selected.Contains("\n")) findData_.SetFindString(selected);
    // Whether a dialog has the replace field is fixed when it is made, so switching between Find
    // and Replace builds a new one. findData_ outlives it and carries the text and options over.
    const bool isReplace = findDialog_ && (findDialog_->GetWindowStyle() & wxFR_REPLACEDIALOG);
    if (findDialog_ && isReplace != replace) {
        findDialog_->Destroy();
        findDialog_ = nullptr;
    }
    if (findDialog_ == nullptr) {
        if (!(findData_.GetFlags() & wxFR_DOWN) && findData_.GetFindString().empty())
            findData_.SetFlags(findData_.GetFlags() | wxFR_DOWN);
        findDialog_ = new wxFindReplaceDialog(this, &findData_, replace ? "Replace" : "Find",
                                              replace ? wxFR_REPLACEDIALOG : 0);
    }
    findDialog_->Show();
    findDialog_->Raise();
}

void SourceFrame::FindAgain(SrcEditCtrl* pane, bool forward) {
    // With no text to search for yet, the dialog opens instead. Otherwise the argument decides the
    // direction, not the flag stored in findData_.
    if (findData_.GetFindString().empty()) {
        ShowFind(pane, false);
        return;
    }
    Find(pane, findData_.GetFindString(), findData_.GetFlags(), forward);
}

bool SourceFrame::Find(SrcEditCtrl* pane, const wxString& text, int flags, bool forward) {
    if (pane == nullptr || text.empty()) return false;
    SetSearchFlags(pane, flags);
    // Scintilla searches backwards when the target's start lies after its end, so swapping the
    // ends is all a backward search needs.
    auto search = [&](int from, int to) {
        pane->SetTargetStart(from);
        pane->SetTargetEnd(to);
        return pane->SearchInTarget(text);
    };
    const int length = pane->GetLength();
    // In "ab ab" with the second "ab" selected, a forward search tries 5 to 5, fails, then tries 0
    // to 5 and finds 0. The wrapped range takes in the selection, so a sole match is found again
    // and not reported as missing.
    const int from = forward ? pane->GetSelectionEnd() : pane->GetSelectionStart();
    // From the selection on, then once round from the other end.
    int found = search(from, forward ? length : 0);
    if (found < 0) found = search(forward ? 0 : length, from);
    if (found < 0) {
        NotFound(text);
        return false;
    }
    pane->SetSelection(pane->GetTargetStart(), pane->GetTargetEnd());
    pane->EnsureCaretVisible();
    return true;
}

void SourceFrame::NotFound(const wxString& text) {
    wxMessageBox(wxString::Format("Cannot find the string '%s'.", text), wxTheApp->GetAppDisplayName(),
                 wxOK | wxICON_INFORMATION, this);
}

void SourceFrame::OnFindEvent(wxFindDialogEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_FIND_CLOSE) {
        // The pointer is cleared along with the dialog, so the next ShowFind builds a new one.
        // findData_ stays, and FindAgain works without the dialog.
        if (findDialog_) findDialog_->Destroy();
        findDialog_ = nullptr;
        return;
    }
    SrcEditCtrl* pane = CurrentPane();
    if (pane == nullptr) return;
    const wxString text = event.GetFindString();
    const int flags = event.GetFlags();
    if (type == wxEVT_FIND || type == wxEVT_FIND_NEXT) {
        Find(pane, text, flags, (flags & wxFR_DOWN) != 0);
    } else if (type == wxEVT_FIND_REPLACE) {
        const wxString selected = pane->GetSelectedText();
        // The selection is replaced only when it is the text searched for; otherwise this press
        // merely finds the next match.
        const bool same = (flags & wxFR_MATCHCASE) ? selected == text : selected.CmpNoCase(text) == 0;
        if (same && !pane->GetReadOnly()) pane->ReplaceSelection(event.GetReplaceString());
        Find(pane, text, flags, (flags & wxFR_DOWN) != 0);
    } else if (type == wxEVT_FIND_REPLACE_ALL && !pane->GetReadOnly() && !text.empty()) {
        SetSearchFlags(pane, flags);
        int replaced = 0;
        int from = 0;
        // Grouped, so that a single undo takes back all the replacements.
        pane->BeginUndoAction();
        for (;;) {
            pane->SetTargetStart(from);
            pane->SetTargetEnd(pane->GetLength());
            if (pane->SearchInTarget(text) < 0) break;
            // The search goes on behind the inserted text: replacing "a" by "aa" in "a a" moves
            // from to 2, then to 5, and ends. Starting at the match itself would find the new text
            // for ever.
            from = pane->GetTargetStart() + pane->ReplaceTarget(event.GetReplaceString());
            ++replaced;
        }
        pane->EndUndoAction();
        if (replaced == 0) NotFound(text);
    }
}
