// The About box: a borderless window in the shape of its skin picture,
// dragged by clicking anywhere on it, fading in where the display can, with
// scrolling credits, a web link and two close buttons (one with a sound).
//
// The box knows nothing of the program around it: its owner gives it a way
// to play the close sound and, if it likes, to open the link.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/types.h"

// ---- Scrolling credits -------------------------------------------------------

// One line of the credits. Its last character sets its style and is not
// shown: TAB, LF and CR give the three bold styles, "^" makes the rest of the
// line the name of a picture, anything else a plain line.
struct CreditLine {
    enum Kind { Plain, Style1, Style2, Style3, Picture };
    Kind kind;
    wxString text;  // the words, or the picture's name
    int height;     // pixels: 21, 19, 17 or 15 (a picture line: its picture's height)
    int colour;     // colour index 1-4 (0 for a picture)
    bool bold;
};
CreditLine ParseCreditLine(const wxString& item);

// Lines scrolling up, one pixel a tick, starting again after the last.
class ScrollCredits : public wxWindow {
public:
    static constexpr int kTimerId = 150;
    static constexpr int kPeriods[3] = {70, 40, 10};  // ms, by speed slot

    ScrollCredits(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Splits text at delimiter into lines and starts from the first.
    void SetLines(const wxString& text, wxUniChar delimiter);
    // The pictures that "^" lines name, with 0xC0C0C0 as their see-through colour.
    void SetPictures(std::map<wxString, wxImage> pictures);
    // Colour 0 is the background, 1-3 the styled lines, 4 the plain ones.
    void SetColour(int index, const wxColour& colour);
    void SetSpeed(int slot);  // 0-2
    // See-through: the lines are drawn over backdrop (the picture behind the
    // control, at its size) instead of the background colour.
    void SetSeeThrough(bool on, const wxBitmap& backdrop = wxBitmap());
    // Starts the timer; false when there are no lines.
    bool StartScroll();
    // One tick: everything moves up a pixel and the next row of the current
    // line comes in at the bottom.
    void Tick();

    size_t LineCount() const { return lines_.size(); }
    const CreditLine& Line(size_t i) const { return lines_[i]; }
    size_t CurrentLine() const { return current_; }
    int Progress() const { return progress_; }
    bool IsScrolling() const { return timer_.IsRunning(); }
    int Period() const { return timer_.GetInterval(); }
    const wxColour& Colour(int index) const { return colours_[index]; }
    // What is on the screen now: the lines' pixels with their coverage as alpha.
    const wxImage& Layer() const { return layer_; }
    // A line as it comes in: its pixels, with coverage as alpha.
    wxImage RenderLine(size_t i) const;

private:
    void ResolvePictures();
    void Rewind();
    void OnPaint(wxPaintEvent&);

    std::vector<CreditLine> lines_;
    std::map<wxString, wxImage> pictures_;
    wxColour colours_[5];
    int speed_ = 1;
    bool seeThrough_ = false;
    wxBitmap backdrop_;
    wxImage layer_;
    wxImage incoming_;
    size_t current_ = 0;
    int progress_ = 0;
    wxTimer timer_;
};

// ---- Link label --------------------------------------------------------------

// An underlined web address that opens when clicked.
class UrlLabel : public wxWindow {
public:
    static wxColour LinkColour() { return {0, 0, 238}; }
    static wxColour VisitedColour() { return {85, 26, 139}; }
    // The system's highlight colour.
    static wxColour HoverColour();
    // Shown when the address cannot be opened.
    static constexpr const char* kOpenFailed =
        "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.";

    // open opens an address and says whether it could. The label fits its
    // width to the text, keeping its centre.
    UrlLabel(wxWindow* parent, wxWindowID id, const wxString& address, const wxRect& rect,
             std::function<bool(const wxString&)> open);

    void SetBackdrop(const wxBitmap& backdrop);
    const wxString& Address() const { return address_; }
    bool IsVisited() const { return visited_; }
    bool IsHovered() const { return hover_; }
    // Hover, else visited, else link colour.
    wxColour TextColour() const;
    // As a click does.
    void Open();

private:
    void OnPaint(wxPaintEvent&);

    wxString address_;
    std::function<bool(const wxString&)> open_;
    wxBitmap backdrop_;
    bool hover_ = false;
    bool visited_ = false;
    bool pressed_ = false;
};

// ---- The box -----------------------------------------------------------------

struct AboutBoxHost {
    // Plays a WAV file's bytes on the program's sound device without waiting.
    std::function<void(std::span<const u8> wav)> playSound;
    // Opens a web address in the browser; false when it cannot. Empty: wx's
    // default browser launcher.
    std::function<bool(const wxString& address)> openLink;
};

// What the box shows and plays; normally its own built-in art.
struct AboutBoxArt {
    std::span<const u8> skinPng;
    std::map<wxString, std::span<const u8>> pictures;  // by name, for "^" credit lines
    std::span<const u8> closeWav;
    static AboutBoxArt BuiltIn();
};

class AboutBox : public wxDialog {
public:
    static constexpr int kLinkId = 1104;
    static constexpr int kCreditsId = 1115;
    static constexpr int kPictureId = 1119;
    static constexpr int kCloseWithSoundId = 1122;
    static constexpr int kCloseSilentId = 1123;
    static constexpr int kFadeTimerId = 6666;
    static constexpr int kFadePeriod = 10;  // ms
    static constexpr const char* kLinkAddress = "https://example.org/mirelo";
    // The credits, 29 lines split at "|".
    static const char* const kCreditsText;

    AboutBox(wxWindow* parent, AboutBoxHost host, const AboutBoxArt& art = AboutBoxArt::BuiltIn());

    // Whether the skin picture loaded (else the box is a plain rectangle).
    bool IsSkinned() const { return skin_.IsOk(); }
    // Whether the window took the skin's shape.
    bool IsShaped() const { return shaped_; }
    // The last alpha applied by the fade (255 when there was no fade).
    int Alpha() const { return appliedAlpha_; }
    bool IsFading() const { return fadeTimer_.IsRunning(); }
    ScrollCredits* Credits() const { return credits_; }
    UrlLabel* Link() const { return link_; }
    // The picture behind everything: the skin, or the plain face.
    const wxBitmap& Face() const { return face_; }

private:
    static wxBitmap PlainFace();
    void OnLeftDown(wxMouseEvent& event);
    void OnPaint(wxPaintEvent&);
    void OnFadeTimer(wxTimerEvent&);
    void EndBox(bool withSound);

    AboutBoxHost host_;
    std::vector<u8> closeWav_;
    wxBitmap skin_;
    wxBitmap face_;
    bool shaped_ = false;
    ScrollCredits* credits_ = nullptr;
    UrlLabel* link_ = nullptr;
    wxWindow* closeWithSound_ = nullptr;
    wxWindow* closeSilent_ = nullptr;
    wxTimer fadeTimer_;
    int alpha_ = 0;
    int appliedAlpha_ = 255;
    // Dragging: where the pointer and the window were when it started.
    bool dragging_ = false;
    wxPoint dragPointer_;
    wxPoint dragWindow_;
};
