// Tool window 9, "Source": the source editor (frontend/debugger/source)
// hosted as a tool window. Nothing in the View menu opens it; it opens at
// start-up when the settings file says it was open, and once the user closes
// it, it stays closed for the run. It shows no machine state, so a refresh
// does nothing. Its placement is the editor frame's whole rectangle, as the
// editor opens at and reports it.
#pragma once

#include <type_traits>  // before wx/weakref.h, which needs it

#include <wx/weakref.h>

#include <memory>

#include "frontend/debugger/source/source_frame.h"
#include "frontend/debugger/tool_window.h"

class SourceWindow : public ToolWindow {
public:
    using ToolWindow::ToolWindow;
    // At shut-down the frame goes without counting as closed by the user:
    // the settings file keeps the window open for the next run.
    ~SourceWindow() override;

    // Opens the editor at the saved placement. False when its frame could
    // not be made (the window then counts as open without one).
    bool Create() override;
    // Closes the frame as its close box does: modified documents ask first.
    void Close() override;
    void Update() override {}
    // Asks the editor whether it may close (a modified document asks to be
    // saved; Cancel refuses). Every document is closed when it agrees.
    bool AllowClose() override;
    wxFrame* GetWnd() const override;

    SourceFrame* Frame() const { return frame_; }

private:
    // Null once the frame is deleted, however that happens.
    wxWeakRef<SourceFrame> frame_;
    // The frame was mapped and put at its saved place.
    bool placed_ = false;
    // The window manager's first word on the frame's decorations since it
    // was mapped has come; until then its size is the one it opened at.
    bool decorated_ = false;
    wxSize openedSize_;
    // What the editor's callbacks reach: this object while it lives (the
    // frame may outlive it a moment, until it is deleted).
    std::shared_ptr<SourceWindow*> self_ = std::make_shared<SourceWindow*>(this);
};
