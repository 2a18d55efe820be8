// One debugger tool window: the object that lives for the whole run (its
// placement, its open flag, what it keeps across closing) and, while it is
// open, a top-level tool frame that floats above the main window and holds
// the window's view panel.
//
// A window's content is one ToolView subclass; ToolWindowOf<ViewClass> makes the
// window object for it. A window that keeps state across closing (the
// memory window's start address) derives from ToolWindow and overrides
// CreateView.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>

#include <initializer_list>
#include <string>

#include "frontend/debugger/tool_windows.h"

class ToolWindow;
class wxBoxSizer;
class wxButton;

// What distinguishes the ten windows.
struct ToolWindowInfo {
    int index;          // position in the debug windows (View command - 32850)
    const char* title;  // the frame's caption
    const char* name;   // forms the settings keys
    int menuId;         // its View-menu command
    bool resizable;
};

// The content of a tool window. UpdateView refreshes it from the machine (the
// caller has checked that a cartridge is loaded); Release gives back what the
// view holds outside itself, exactly once, when the window closes.
class ToolView : public wxPanel {
public:
    ToolView(wxWindow* parent, ToolWindow& window);

    virtual void UpdateView() = 0;
    void Release();

    ToolWindow& Owner() const { return window_; }

protected:
    virtual void OnRelease() {}

    // A button as wide as its text and a margin.
    wxButton* TextButton(int id, const char* label);
    // A label in the view.
    wxWindow* Label(const char* text);
    // One line of controls (labels, boxes, buttons), each centred on it and
    // followed by its gap in pixels.
    struct RowItem {
        wxWindow* control;
        int gapAfter;
    };
    wxBoxSizer* ControlRow(std::initializer_list<RowItem> items);

private:
    ToolWindow& window_;
    bool released_ = false;
};

// A view with nothing in it yet, for the windows whose content comes later.
class EmptyToolView : public ToolView {
public:
    EmptyToolView(wxWindow* parent, ToolWindow& window);
    void UpdateView() override {}
};

class ToolFrame;

class ToolWindow {
public:
    explicit ToolWindow(const ToolWindowInfo& info);
    virtual ~ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    // ---- Placement, as the settings file keeps it ----
    // Read before any window opens, written at shut-down (through
    // tool_windows::Placement). An open window keeps it current on every
    // move and size. The position is the window's top-left corner on the
    // screen. Sizes are the client area's: the frame a window manager draws
    // around it differs between managers and is known only once the window
    // shows, so a whole-window size would drift. A size of 0 means none
    // saved (the window opens at its initial size); fixed-size windows keep
    // no size.
    tool_windows::WindowPlacement Place;
    void SetPos(int x, int y) { Place.x = x, Place.y = y; }
    void SetSize(int width, int height) { Place.width = width, Place.height = height; }
    bool IsResizable() const { return info_.resizable; }
    // The smallest client size the user may give a resizable window: its
    // initial size, measured when it opens (0 x 0 before).
    int MinXSize = 0, MinYSize = 0;

    // The name in its settings keys ("Debug%s", "%sWindowXpos", ...).
    const std::string& GetName() const { return name_; }
    int GetIndex() const { return info_.index; }
    int GetMenuId() const { return info_.menuId; }
    const char* GetTitle() const { return info_.title; }

    // ---- Opening, closing, refreshing ----
    // Makes the frame and its view, places and shows it. False when the
    // frame could not be made (no frame then).
    virtual bool Create();
    // Saves the placement and closes the frame.
    virtual void Close();
    // Refreshes the view, when there is one.
    virtual void Update();
    // Whether the program may close now.
    virtual bool AllowClose() { return true; }

    // The frame while the window is open; null otherwise. A window with a
    // frame of its own kind (the source editor's) overrides Create, Close,
    // GetWnd and AllowClose, and keeps Place current itself.
    virtual wxFrame* GetWnd() const;
    ToolView* View() const { return view_; }

    // Moves (and for resizable windows sizes) the new frame as saved and
    // shows it; the initial size becomes the minimum size.
    void RestorePlacement();
    // The frame's position (and size) into the placement fields; nothing
    // without a frame or while it is hidden.
    void SavePlacement();

    // The whole window of tool windows (frame, view and controls) uses it.
    static wxFont Font();

protected:
    // The content of the window. The default is an empty view.
    virtual ToolView* CreateView(wxWindow* parent);

private:
    friend class ToolFrame;
    // The frame's close box.
    void ClosedByUser();
    // The frame is being deleted without a close (with the main window).
    void FrameGone();
    // Releases the view and lets go of the frame, which closes later.
    ToolFrame* LetGo();

    ToolWindowInfo info_;
    std::string name_;
    ToolFrame* frame_ = nullptr;
    ToolView* view_ = nullptr;
    bool restoring_ = false;
};

template <class ViewClass>
class ToolWindowOf : public ToolWindow {
public:
    using ToolWindow::ToolWindow;

protected:
    ToolView* CreateView(wxWindow* parent) override { return new ViewClass(parent, *this); }
};
