#include "frontend/app/about_box.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/fontenum.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>

#include "frontend/app/about_art.h"
#include "frontend/app/about_layout.h"

namespace {

wxRect RectOf(const about_layout::Box& b) { return {b.x, b.y, b.w, b.h}; }

// A PNG from memory; an invalid image when it cannot be read (quietly: the
// caller decides what to do without it).
wxImage LoadPng(std::span<const u8> bytes) {
    if (bytes.empty()) return {};
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG)) return {};
    return image;
}

// Text in Arial where the system has it, else its ordinary sans-serif.
wxFont CreditFont(int height, bool bold) {
    wxFontInfo info(wxSize(0, height));
    info.Family(wxFONTFAMILY_SWISS).Weight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_THIN);
    if (wxFontEnumerator::IsValidFacename("Arial")) info.FaceName("Arial");
    return wxFont(info);
}

}  // namespace

// ---- Scrolling credits -------------------------------------------------------

CreditLine ParseCreditLine(const wxString& item) {
    if (item.empty()) return {CreditLine::Plain, wxString(), 15, 4, false};
    const wxString rest = item.Left(item.length() - 1);
    switch (static_cast<wxChar>(item.Last())) {
        case '\t':
            return {CreditLine::Style1, rest, 21, 1, true};
        case '\n':
            return {CreditLine::Style2, rest, 19, 2, true};
        case '\r':
            return {CreditLine::Style3, rest, 17, 3, true};
        case '^':
            return {CreditLine::Picture, rest, 0, 0, false};
        default:
            return {CreditLine::Plain, rest, 15, 4, false};
    }
}

ScrollCredits::ScrollCredits(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE),
      colours_{wxColour(0, 0, 0), wxColour(241, 89, 22), wxColour(99, 230, 99), wxColour(255, 228, 0),
               wxColour(147, 13, 233)},
      timer_(this, kTimerId) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ScrollCredits::OnPaint, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); }, kTimerId);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Rewind();
        event.Skip();
    });
}

void ScrollCredits::SetLines(const wxString& text, wxUniChar delimiter) {
    lines_.clear();
    wxString item;
    for (wxUniChar c : text) {
        if (c == delimiter) {
            lines_.push_back(ParseCreditLine(item));
            item.clear();
        } else {
            item += c;
        }
    }
    if (!text.empty()) lines_.push_back(ParseCreditLine(item));
    ResolvePictures();
    Rewind();
}

void ScrollCredits::SetPictures(std::map<wxString, wxImage> pictures) {
    pictures_ = std::move(pictures);
    ResolvePictures();
    Rewind();
}

void ScrollCredits::ResolvePictures() {
    for (CreditLine& line : lines_) {
        if (line.kind != CreditLine::Picture) continue;
        const auto found = pictures_.find(line.text);
        line.height = found != pictures_.end() && found->second.IsOk() ? found->second.GetHeight() : 0;
    }
}

void ScrollCredits::SetColour(int index, const wxColour& colour) {
    if (index < 0 || index > 4) return;
    colours_[index] = colour;
    Rewind();
}

void ScrollCredits::SetSpeed(int slot) {
    speed_ = std::clamp(slot, 0, 2);
    if (timer_.IsRunning()) timer_.Start(kPeriods[speed_]);
}

void ScrollCredits::SetSeeThrough(bool on, const wxBitmap& backdrop) {
    seeThrough_ = on;
    backdrop_ = backdrop;
    Refresh(false);
}

bool ScrollCredits::StartScroll() {
    if (lines_.empty()) return false;
    timer_.Start(kPeriods[speed_]);
    return true;
}

void ScrollCredits::Rewind() {
    const wxSize size = GetClientSize();
    current_ = 0;
    progress_ = 0;
    layer_ = wxImage();
    incoming_ = wxImage();
    if (size.x <= 0 || size.y <= 0) return;
    layer_.Create(size, true);  // black, and clear:
    layer_.SetAlpha();
    std::memset(layer_.GetAlpha(), 0, static_cast<size_t>(size.x) * static_cast<size_t>(size.y));
    if (!lines_.empty()) incoming_ = RenderLine(0);
    Refresh(false);
}

wxImage ScrollCredits::RenderLine(size_t i) const {
    const int width = GetClientSize().x;
    const CreditLine& line = lines_[i];
    if (width <= 0 || line.height <= 0) return {};
    wxImage out(width, line.height, true);
    out.SetAlpha();
    unsigned char* alpha = out.GetAlpha();
    std::memset(alpha, 0, static_cast<size_t>(width) * static_cast<size_t>(line.height));

    if (line.kind == CreditLine::Picture) {
        // Centred, with 0xC0C0C0 left out.
        const wxImage& picture = pictures_.at(line.text);
        const int left = (width - picture.GetWidth()) / 2;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x) {
                const int to = left + x;
                if (to < 0 || to >= width) continue;
                const unsigned char r = picture.GetRed(x, y), g = picture.GetGreen(x, y), b = picture.GetBlue(x, y);
                if (r == 0xC0 && g == 0xC0 && b == 0xC0) continue;
                out.SetRGB(to, y, r, g, b);
                alpha[y * width + to] = 255;
            }
        return out;
    }

    // White text on black gives each pixel's coverage, which becomes the
    // alpha of the line's colour.
    wxBitmap ink(width, line.height, 24);
    {
        wxMemoryDC dc(ink);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        if (!line.text.empty()) {
            dc.SetFont(CreditFont(line.height, line.bold));
            dc.SetTextForeground(*wxWHITE);
            const wxSize extent = dc.GetTextExtent(line.text);
            dc.DrawText(line.text, (width - extent.x) / 2, (line.height - extent.y) / 2);
        }
    }
    const wxImage coverage = ink.ConvertToImage();
    const wxColour& colour = colours_[line.colour];
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < width; ++x) {
            out.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
            alpha[y * width + x] = coverage.GetRed(x, y);
        }
    return out;
}

void ScrollCredits::Tick() {
    if (lines_.empty() || !layer_.IsOk()) return;
    const int w = layer_.GetWidth(), h = layer_.GetHeight();
    unsigned char* rgb = layer_.GetData();
    unsigned char* alpha = layer_.GetAlpha();
    const size_t row = static_cast<size_t>(w);
    std::memmove(rgb, rgb + 3 * row, 3 * row * static_cast<size_t>(h - 1));
    std::memmove(alpha, alpha + row, row * static_cast<size_t>(h - 1));
    unsigned char* bottomRgb = rgb + 3 * row * static_cast<size_t>(h - 1);
    unsigned char* bottomAlpha = alpha + row * static_cast<size_t>(h - 1);
    if (incoming_.IsOk() && progress_ < incoming_.GetHeight()) {
        std::memcpy(bottomRgb, incoming_.GetData() + 3 * row * static_cast<size_t>(progress_), 3 * row);
        std::memcpy(bottomAlpha, incoming_.GetAlpha() + row * static_cast<size_t>(progress_), row);
    } else {
        std::memset(bottomRgb, 0, 3 * row);
        std::memset(bottomAlpha, 0, row);
    }
    // On to the next line (after the last, the first) once this one is in;
    // lines without height (a missing picture) are passed over.
    if (++progress_ >= lines_[current_].height) {
        progress_ = 0;
        for (size_t tries = 0; tries < lines_.size(); ++tries) {
            current_ = (current_ + 1) % lines_.size();
            if (lines_[current_].height > 0) break;
        }
        incoming_ = RenderLine(current_);
    }
    Refresh(false);
}

void ScrollCredits::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (seeThrough_ && backdrop_.IsOk()) {
        dc.DrawBitmap(backdrop_, 0, 0);
    } else {
        dc.SetBackground(wxBrush(colours_[0]));
        dc.Clear();
    }
    if (layer_.IsOk()) dc.DrawBitmap(wxBitmap(layer_), 0, 0);
}

// ---- Link label --------------------------------------------------------------

wxColour UrlLabel::HoverColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT); }

UrlLabel::UrlLabel(wxWindow* parent, wxWindowID id, const wxString& address, const wxRect& rect,
                   std::function<bool(const wxString&)> open)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
      address_(address),
      open_(std::move(open)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxFont font = parent->GetFont();
    font.SetUnderlined(true);
    SetFont(font);
    // As wide as the text, around the same centre.
    const int width = std::min(GetTextExtent(address_).x + 2, rect.width);
    SetSize(rect.x + (rect.width - width) / 2, rect.y, width, rect.height);
    SetCursor(wxCursor(wxCURSOR_HAND));
    SetToolTip(address_);

    Bind(wxEVT_PAINT, &UrlLabel::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) {
        hover_ = true;
        Refresh(false);
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        hover_ = false;
        pressed_ = false;
        Refresh(false);
    });
    // A second click soon after the first comes as a double click.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { pressed_ = true; });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { pressed_ = true; });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        const bool click = pressed_ && GetClientRect().Contains(event.GetPosition());
        pressed_ = false;
        if (click) Open();
    });
}

void UrlLabel::SetBackdrop(const wxBitmap& backdrop) {
    backdrop_ = backdrop;
    Refresh(false);
}

wxColour UrlLabel::TextColour() const {
    if (hover_) return HoverColour();
    return visited_ ? VisitedColour() : LinkColour();
}

void UrlLabel::Open() {
    const bool opened = open_ ? open_(address_) : wxLaunchDefaultBrowser(address_);
    if (opened) {
        visited_ = true;
        Refresh(false);
        return;
    }
    // The browser launcher gives no reason: the text is the one for a
    // missing association.
    wxBell();
    wxMessageBox(kOpenFailed, wxTheApp->GetAppDisplayName(), wxOK | wxICON_WARNING, this);
}

void UrlLabel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxRect rect = GetRect();
    const wxRect inside = rect.Intersect(wxRect(wxPoint(0, 0), GetParent()->GetClientSize()));
    if (backdrop_.IsOk() && wxRect(wxPoint(0, 0), backdrop_.GetSize()).Contains(inside)) {
        dc.DrawBitmap(backdrop_.GetSubBitmap(inside), 0, 0);
    } else {
        dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
        dc.Clear();
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(TextColour());
    const wxSize extent = dc.GetTextExtent(address_);
    dc.DrawText(address_, (rect.width - extent.x) / 2, (rect.height - extent.y) / 2);
}

// ---- The box -----------------------------------------------------------------

const char* const AboutBox::kCreditsText =
    "Mirelo\t|"
    "an emulator\r|"
    "and debugger\r|"
    " |"
    "chip^|"
    " |"
    "The machine\n|"
    "ARM7TDMI core |"
    "scanline video |"
    "sound, DMA, timers |"
    "EEPROM and SRAM |"
    " |"
    "The debugger\n|"
    "registers, memory |"
    "disassembly |"
    "palette and sprites |"
    "VRAM and I/O views |"
    "C source editor |"
    " |"
    "The tools\n|"
    "TavikPack |"
    "TavikBuilder |"
    " |"
    "Built with\n|"
    "wxWidgets and SDL2 |"
    "zlib, libpng, libelf |"
    " |"
    "Thank you!\r|"
    " ";

AboutBoxArt AboutBoxArt::BuiltIn() {
    AboutBoxArt art;
    art.skinPng = {AboutSkinPng, AboutSkinPngSize};
    art.pictures["chip"] = {AboutChipPng, AboutChipPngSize};
    art.closeWav = {AboutCloseWav, AboutCloseWavSize};
    return art;
}

AboutBox::AboutBox(wxWindow* parent, AboutBoxHost host, const AboutBoxArt& art)
    : host_(std::move(host)), closeWav_(art.closeWav.begin(), art.closeWav.end()), fadeTimer_(this, kFadeTimerId) {
    using namespace about_layout;

    // The skin gives the face and the shape; without it the box is a plain
    // rectangle of the same size.
    const wxImage skin = LoadPng(art.skinPng);
    wxImage shape;
    if (skin.IsOk()) {
        shape = skin.Copy();
        if (!shape.HasAlpha()) shape.InitAlpha();
        shape.ConvertAlphaToMask(128);
        skin_ = wxBitmap(skin);
        wxImage opaque = skin.Copy();
        opaque.ClearAlpha();
        face_ = wxBitmap(opaque);
    } else {
        face_ = PlainFace();
    }
    // Made at its size: a size set afterwards may not survive the window's
    // first showing.
    Create(parent, wxID_ANY, "About Mirelo", wxDefaultPosition, face_.GetSize(), wxBORDER_NONE | wxFRAME_SHAPED);
    SetFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (shape.IsOk()) shaped_ = SetShape(wxRegion(wxBitmap(shape)));

    auto* picture = new wxStaticBitmap(this, kPictureId, face_);
    picture->Hide();
    closeWithSound_ = new wxWindow(this, kCloseWithSoundId, RectOf(kCloseWithSound).GetPosition(),
                                   RectOf(kCloseWithSound).GetSize());
    closeWithSound_->Hide();
    closeSilent_ =
        new wxWindow(this, kCloseSilentId, RectOf(kCloseSilent).GetPosition(), RectOf(kCloseSilent).GetSize());
    closeSilent_->Hide();

    credits_ = new ScrollCredits(this, kCreditsId, RectOf(kCredits).GetPosition(), RectOf(kCredits).GetSize());
    std::map<wxString, wxImage> pictures;
    for (const auto& [name, bytes] : art.pictures) pictures[name] = LoadPng(bytes);
    credits_->SetPictures(std::move(pictures));
    credits_->SetLines(kCreditsText, '|');
    credits_->SetSpeed(0);
    credits_->SetColour(0, *wxWHITE);
    credits_->SetSeeThrough(true, face_.GetSubBitmap(RectOf(kCredits)));

    link_ = new UrlLabel(this, kLinkId, kLinkAddress, RectOf(kLink), host_.openLink);
    link_->SetBackdrop(face_);

    Bind(wxEVT_PAINT, &AboutBox::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &AboutBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &AboutBox::OnLeftDown, this);
    // The credits are part of the face: a click on them is a click on the box.
    auto onCredits = [this](wxMouseEvent& event) {
        wxMouseEvent onBox(event);
        onBox.SetPosition(ScreenToClient(credits_->ClientToScreen(event.GetPosition())));
        OnLeftDown(onBox);
    };
    credits_->Bind(wxEVT_LEFT_DOWN, onCredits);
    credits_->Bind(wxEVT_LEFT_DCLICK, onCredits);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        if (dragging_ && event.LeftIsDown()) Move(dragWindow_ + (wxGetMousePosition() - dragPointer_));
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        // The box ends where the button comes up, even when the toolkit
        // merged the last moves into the release.
        if (dragging_) Move(dragWindow_ + (wxGetMousePosition() - dragPointer_));
        if (dragging_ && HasCapture()) ReleaseMouse();
        dragging_ = false;
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
    Bind(wxEVT_TIMER, &AboutBox::OnFadeTimer, this, kFadeTimerId);

    // Where the display can, the box starts invisible and fades in; the
    // fade and the credits start as it first shows.
    const bool fade = CanSetTransparent() && SetTransparent(0);
    if (fade) appliedAlpha_ = 0;
    Bind(wxEVT_SHOW, [this, fade](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || credits_->IsScrolling()) return;
        credits_->StartScroll();
        if (fade) fadeTimer_.Start(kFadePeriod);
    });
    CentreOnParent();
}

wxBitmap AboutBox::PlainFace() {
    using namespace about_layout;
    wxBitmap face(kWidth, kHeight, 24);
    wxMemoryDC dc(face);
    dc.SetBackground(wxBrush(wxColour(64, 58, 128)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(34, 28, 74), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(1, 1, kWidth - 1, kHeight - 1);
    dc.SetBrush(wxBrush(wxColour(14, 18, 30)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(RectOf(kCredits));
    dc.SetBrush(wxBrush(wxColour(240, 238, 250)));
    dc.DrawRectangle(RectOf(kLink));
    // The close buttons are marked, as nothing else shows them.
    dc.SetPen(wxPen(*wxWHITE, 2));
    for (const Box& b : {kCloseWithSound, kCloseSilent}) {
        const wxRect r = RectOf(b).Deflate(8);
        dc.DrawLine(r.GetTopLeft(), r.GetBottomRight());
        dc.DrawLine(r.GetBottomLeft(), r.GetTopRight());
    }
    return face;
}

void AboutBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.DrawBitmap(face_, 0, 0);
}

void AboutBox::OnFadeTimer(wxTimerEvent&) {
    // 0, 2, ... 254: the fade stops one step short of opaque.
    if (alpha_ >= 256) {
        fadeTimer_.Stop();
        return;
    }
    SetTransparent(static_cast<wxByte>(alpha_));
    appliedAlpha_ = alpha_;
    alpha_ += 2;
}

void AboutBox::OnLeftDown(wxMouseEvent& event) {
    // Only a plain left click; the close buttons come before the drag.
    if (event.RightIsDown() || event.MiddleIsDown() || event.ControlDown() || event.ShiftDown()) {
        event.Skip();
        return;
    }
    const wxPoint pos = event.GetPosition();
    if (closeWithSound_->GetRect().Contains(pos)) {
        EndBox(true);
        return;
    }
    if (closeSilent_->GetRect().Contains(pos)) {
        EndBox(false);
        return;
    }
    dragging_ = true;
    // Where the button went down, not where the pointer is by the time the
    // press is handled: the box keeps its place under the pointer however
    // late the press arrives (a window manager passes it on in its own time).
    dragPointer_ = ClientToScreen(pos);
    // Where the box is on the screen now (the box has no frame): what the
    // toolkit keeps as its position can lag behind a window manager's
    // placement.
    dragWindow_ = ClientToScreen(wxPoint(0, 0));
    if (!HasCapture()) CaptureMouse();
}

void AboutBox::EndBox(bool withSound) {
    if (HasCapture()) ReleaseMouse();
    dragging_ = false;
    fadeTimer_.Stop();
    const int id = withSound ? kCloseWithSoundId : kCloseSilentId;
    if (IsModal())
        EndModal(id);
    else
        Hide();
    if (withSound && host_.playSound && !closeWav_.empty()) host_.playSound(closeWav_);
}
