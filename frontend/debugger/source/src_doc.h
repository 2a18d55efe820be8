// The documents, views and document windows of the source editor, on wx's
// document/view classes.
//
// A document is one file. Each of its windows (File New/Open make the first,
// Window New Window more) is a child frame of the editor frame with one view;
// a window splits into up to two rows and two columns of panes. All panes of
// a document share one text buffer, so they show the same text with one undo
// history and one modified state.
#pragma once

#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/splitter.h>

#include <vector>

#include "core/types.h"
#include "frontend/debugger/source/src_text.h"

class SrcEditCtrl;
class SrcView;
class SourceFrame;

// The document manager of one editor frame.
class SrcDocManager : public wxDocManager {
public:
    explicit SrcDocManager(SourceFrame* frame) : frame_(frame) {}
    SourceFrame* Frame() const { return frame_; }

private:
    SourceFrame* frame_;
};

class SrcDoc : public wxDocument {
public:
    // The first pane's buffer becomes the document's; later panes show it.
    void AttachPane(SrcEditCtrl* pane);
    void DetachPane(SrcEditCtrl* pane);
    // A pane that shows the document's buffer, or null when it has none.
    SrcEditCtrl* Buffer() const { return panes_.empty() ? nullptr : panes_.front(); }
    SrcEncoding Encoding() const { return encoding_; }

    bool IsModified() const override;
    void Modify(bool modified) override;
    // Asks whether to save a modified document: Yes saves, No goes on
    // without saving (the document stays modified), Cancel refuses.
    bool OnSaveModified() override;
    bool OnNewDocument() override;
    // Closes the document without asking: its windows go, and with the last
    // of them the document itself.
    void CloseQuietly();
    // Brings the titles of the document's windows up to date.
    void Retitle();

protected:
    bool DoOpenDocument(const wxString& file) override;
    bool DoSaveDocument(const wxString& file) override;
    void OnChangedViewList() override;

private:
    SrcDoc();
    void SetText(const std::string& utf8);

    std::vector<SrcEditCtrl*> panes_;
    void* buffer_ = nullptr;
    SrcEncoding encoding_ = SrcEncoding::Utf8;
    bool closed_ = false;

    wxDECLARE_DYNAMIC_CLASS(SrcDoc);
};

// A document window: up to 2 x 2 panes in nested splitters (a splitter of
// rows, each row a splitter of columns). It is a tab of the editor frame,
// closed by the button on its tab, a middle click on the tab or Ctrl+F4.
class SrcChildFrame : public wxDocMDIChildFrame {
public:
    SrcChildFrame(SrcDoc* doc, SrcView* view, wxMDIParentFrame* parent);
    ~SrcChildFrame() override;

    // The tab's text.
    void SetTitle(const wxString& title) override;
    // Closes the window once the event at hand is over, as its tab's close
    // button does: the document asks to be saved when this is its last
    // window, and stays open when the user cancels.
    void CloseLater();

    // The document shown; null once the window has let go of it.
    SrcDoc* Document() const { return doc_; }
    // The pane that last had the focus.
    SrcEditCtrl* ActivePane() const { return active_; }
    std::vector<SrcEditCtrl*> Panes() const;

    bool RowsSplit() const { return row_[1] != nullptr; }
    bool ColumnsSplit() const { return pane_[0][1] != nullptr; }
    void SplitRows(bool split);
    void SplitColumns(bool split);

    // Lets go of the document as its view goes: the panes stay until the
    // window is destroyed, but no longer count as the document's.
    void ForgetDocument();

private:
    class Splitter;
    friend class SrcView;
    void MakeTab();
    SrcEditCtrl* NewPane(wxWindow* parent);
    void PaneRemoved(wxWindow* removed);
    void OnSashMoved(wxSplitterEvent& event);

    SrcDoc* doc_;
    SrcView* view_;
    Splitter* rows_ = nullptr;
    Splitter* row_[2] = {};
    SrcEditCtrl* pane_[2][2] = {};
    SrcEditCtrl* active_ = nullptr;
    GtkWidget* tab_ = nullptr;
    GtkWidget* tabLabel_ = nullptr;
    GtkWidget* closeButton_ = nullptr;
};

class SrcView : public wxView {
public:
    SrcView();
    ~SrcView() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    // Closing one of several windows of a document leaves the document
    // alone; closing its last asks whether to save it.
    bool OnClose(bool deleteWindow) override;
    // The window's title: the document's name, ":n" when it has several
    // windows, and "*" while it is modified.
    void OnChangeFilename() override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

    SrcChildFrame* ChildFrame() const;
    SrcEditCtrl* ActivePane() const;

private:
    friend class SrcChildFrame;
    void Bookmark(u32 command);

    SrcChildFrame* frame_ = nullptr;

    wxDECLARE_DYNAMIC_CLASS(SrcView);
};
