// The source editor's frame: a multi-document window ("C/C++ SOURCE") whose
// documents are C/C++ source files, each shown in one or more windows.
//
// The frame knows nothing of the emulator. What it needs from its owner
// comes in a SourceFrameHost: where to open, whom to tell about moves and
// the close, and where keys go that the editor does not use.
#pragma once

#include <wx/docmdi.h>
#include <wx/fdrepdlg.h>

#include <functional>
#include <memory>
#include <vector>

class SrcDoc;
class SrcDocManager;
class SrcEditCtrl;
class wxKeyEvent;

struct SourceFrameHost {
    // The window the editor floats above (may be null).
    wxFrame* owner = nullptr;
    // Where the frame opens: its position, and its size when width and
    // height are both non-zero (else a default size).
    wxRect placement;
    // Told the frame's rectangle after every move and resize.
    std::function<void(const wxRect&)> placementChanged;
    // Told when the user closed the frame (close box or File Exit), just
    // before it goes. Not told when the owner destroys it.
    std::function<void()> closed;
    // Keys that neither the editor's text nor its menus use: the owner's own
    // key handling gets them (returns true when it took the key).
    std::function<bool(const wxKeyEvent&)> forwardKey;
};

class SourceFrame : public wxDocMDIParentFrame {
public:
    // The document type, also the frame's title.
    static constexpr const char* kDocumentType = "C/C++ SOURCE";

    // Creates the frame at its placement and shows it, empty; null when it
    // cannot be created.
    static SourceFrame* Open(SourceFrameHost host);
    ~SourceFrame() override;

    // Whether the editor may close, asked by the frame's own close and by
    // the main window's: the active document may refuse its window's close
    // (it asks to save when no other window shows it), then every modified
    // document asks to be saved; Cancel anywhere refuses. When it agrees,
    // every document has been closed.
    bool QueryClose();

    wxDocManager* Documents() const;
    // Opens a file as File Open does (an open one is brought forward); the
    // document, or null when it could not be opened (the user was told).
    SrcDoc* OpenDocument(const wxString& path);
    // Opens files dropped on the frame.
    void OpenFiles(const wxArrayString& paths);
    // Opens the files of "file:" URIs, one a line; false when the text is
    // not such a list.
    bool OpenDroppedUris(const wxString& text);

    // Find and replace, for the views.
    void ShowFind(SrcEditCtrl* pane, bool replace);
    void FindAgain(SrcEditCtrl* pane, bool forward);

    // A key the editor's text does not use: false for the editor's own
    // shortcuts (its menus' and Ctrl+F4, which the windows take), else the
    // owner's.
    bool HandleUnusedKey(const wxKeyEvent& key);

    // The title names the active document as its tab does ("C/C++ SOURCE -
    // demo.c", "*" while it is modified), or none: brought up to date once
    // the event at hand is over, after whatever may have changed it (another
    // window forward, an edit, a save, a new name, a window closed).
    void TitleMayChange();

private:
    explicit SourceFrame(SourceFrameHost host);
    void OnClose(wxCloseEvent& event);
    void UpdateTitle();
    void CloseAllQuietly();
    SrcEditCtrl* CurrentPane() const;
    void OnFindEvent(wxFindDialogEvent& event);
    bool Find(SrcEditCtrl* pane, const wxString& text, int flags, bool forward);
    void NotFound(const wxString& text);

    SourceFrameHost host_;
    std::unique_ptr<SrcDocManager> docManager_;
    std::vector<wxAcceleratorEntry> accelerators_;
    wxFindReplaceData findData_;
    wxFindReplaceDialog* findDialog_ = nullptr;
    bool titlePending_ = false;
};
