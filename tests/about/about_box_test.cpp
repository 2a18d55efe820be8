// The About box, opened as the program opens it: its shape, credits, fade,
// drag, link and close buttons, with the close sound going to a recorder.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sysopt.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/app/about_box.h"
#include "frontend/app/about_layout.h"
#include "tests/support/gui/gui_test.h"
#include "tests/support/gui/screenshot.h"

namespace {

using gui_test::PumpUntil;

// In the box's client coordinates; odd sizes round down.
wxPoint Centre(const about_layout::Box& b) { return {b.x + b.w / 2, b.y + b.h / 2}; }

// Shows the box modally, as the program does, and runs body once it is up
// on the screen (with a window manager: once the manager has mapped it, so
// that clicks reach it). Returns ShowModal's result: the id of the close
// button that ended it, or wxID_CANCEL when body left it open.
int RunModal(AboutBox& box, const std::function<void()>& body) {
    // Queued before ShowModal, which blocks: the box's own event loop then runs this, while the
    // captured references are still alive.
    wxTheApp->CallAfter([&] {
        EXPECT_TRUE(PumpUntil([&] { return box.IsShownOnScreen(); }));
        EXPECT_TRUE(gui_test::WaitUntilFramed(&box));
        body();
        // The body may have closed the box already, and a dialog that is not modal must not be
        // ended again.
        if (box.IsModal()) box.EndModal(wxID_CANCEL);
    });
    return box.ShowModal();
}

// Gives the box a host that records what it is asked to do. The callbacks hold a pointer to the
// fixture, so a box must be gone before the fixture is; the tests keep theirs as locals.
class About : public ::testing::Test {
protected:
    AboutBoxHost Host() {
        AboutBoxHost host;
        // Copies the bytes, since the span does not own them.
        host.playSound = [this](std::span<const u8> wav) { played_.emplace_back(wav.begin(), wav.end()); };
        host.openLink = [this](const wxString& address) {
            opened_.push_back(address);
            return linkOpens_;
        };
        return host;
    }

    std::vector<std::vector<u8>> played_;
    std::vector<wxString> opened_;
    // Read at each click on the link, so a test can change the answer while the box is open.
    bool linkOpens_ = true;
};

TEST(CreditLines, TakeTheirStyleFromTheLastCharacterAndLeaveItOut) {
    struct Case {
        const char* item;
        CreditLine::Kind kind;
        const char* text;
        int height, colour;
        bool bold;
    };
    // The last character goes even when it is no style mark: "abc" becomes "ab". A picture line
    // has height 0 here because its height comes from the picture, which the parser does not have.
    const Case cases[] = {
        {"Mirelo\t", CreditLine::Style1, "Mirelo", 21, 1, true},
        {"The machine\n", CreditLine::Style2, "The machine", 19, 2, true},
        {"Thanks\r", CreditLine::Style3, "Thanks", 17, 3, true},
        {"chip^", CreditLine::Picture, "chip", 0, 0, false},
        {"plain ", CreditLine::Plain, "plain", 15, 4, false},
        {"abc", CreditLine::Plain, "ab", 15, 4, false},
        {"", CreditLine::Plain, "", 15, 4, false},
    };
    for (const Case& c : cases) {
        const CreditLine line = ParseCreditLine(c.item);
        EXPECT_EQ(line.kind, c.kind) << c.item;
        EXPECT_EQ(line.text, c.text) << c.item;
        EXPECT_EQ(line.height, c.height) << c.item;
        EXPECT_EQ(line.colour, c.colour) << c.item;
        EXPECT_EQ(line.bold, c.bold) << c.item;
    }
}

TEST(ScrollCreditsControl, ScrollsEachLineInPixelByPixelAndStartsAgainAfterTheLast) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "credits");
    // The expected positions below follow from this size: 80 columns by 60 rows.
    auto* credits = new ScrollCredits(new wxPanel(frame), wxID_ANY, wxPoint(0, 0), wxSize(80, 60));
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return credits->IsShownOnScreen(); }));
    // A picture with its see-through grey in one corner.
    wxImage picture(10, 6);
    picture.SetRGB(wxRect(0, 0, 10, 6), 10, 20, 30);
    // Has to come after the fill, which would paint over this one grey pixel.
    picture.SetRGB(0, 0, 0xC0, 0xC0, 0xC0);
    credits->SetPictures({{"pic", picture}});
    EXPECT_FALSE(credits->StartScroll()) << "nothing to scroll yet";
    // Four lines, each ending in its style mark; the blank after "body" is the mark of a plain
    // line. No picture is called "gone".
    credits->SetLines("Head\t|body |pic^|gone^", '|');
    ASSERT_EQ(credits->LineCount(), 4u);
    EXPECT_EQ(credits->Line(2).height, 6);
    EXPECT_EQ(credits->Line(3).height, 0) << "a picture that is not there";

    // The picture line: its pixels where they are not the grey, centred.
    const wxImage pic = credits->RenderLine(2);
    ASSERT_TRUE(pic.IsOk());
    // The picture is 10 wide in 80 columns, so it starts at (80 - 10) / 2 = 35. Its grey corner is
    // therefore at column 35, its first solid pixel in that row at 36, and 34 lies outside it.
    EXPECT_EQ(pic.GetAlpha(35, 0), 0);
    EXPECT_EQ(pic.GetAlpha(36, 0), 255);
    EXPECT_EQ(pic.GetRed(36, 0), 10);
    EXPECT_EQ(pic.GetAlpha(34, 3), 0) << "left of the picture";
    // A text line: the line's colour, with ink only where the text is.
    const wxImage head = credits->RenderLine(0);
    int inked = 0;
    for (int y = 0; y < head.GetHeight(); ++y)
        for (int x = 0; x < head.GetWidth(); ++x)
            if (head.GetAlpha(x, y) > 128) {
                // Pixels at half opacity or less, such as the soft edges of letters, are not
                // checked.
                ++inked;
                EXPECT_EQ(wxColour(head.GetRed(x, y), head.GetGreen(x, y), head.GetBlue(x, y)), wxColour(241, 89, 22));
            }
    EXPECT_GT(inked, 10);

    // 21 + 15 + 6 pixels, then the first line again.
    for (int i = 0; i < 21; ++i) credits->Tick();
    // The head line is 21 pixels high and a tick moves one pixel, so 21 ticks use it up.
    EXPECT_EQ(credits->CurrentLine(), 1u);
    // The head's last row is now the bottom row on the screen.
    const wxImage& layer = credits->Layer();
    // Row 59 is the last of the 60, and row 20 the last of the head's 21.
    for (int x = 0; x < 80; ++x) EXPECT_EQ(layer.GetAlpha(x, 59), head.GetAlpha(x, 20)) << x;
    for (int i = 0; i < 15 + 6; ++i) credits->Tick();
    // The missing picture has no height and takes no tick, so the round is 42 ticks long and ends
    // at the first line.
    EXPECT_EQ(credits->CurrentLine(), 0u);
    EXPECT_EQ(credits->Progress(), 0);

    // The timer runs at the speed slot's period.
    EXPECT_TRUE(credits->StartScroll());
    EXPECT_EQ(credits->Period(), 40);
    credits->SetSpeed(2);
    EXPECT_EQ(credits->Period(), 10);
    const int before = credits->Progress();
    // No Tick call here: only the running timer can change the progress.
    EXPECT_TRUE(PumpUntil([&] { return credits->Progress() != before; }));
    frame->Destroy();
    // Destroy puts off deleting a top-level window until events are handled.
    gui_test::PumpPending();
}

TEST_F(About, OpensInItsShapeWithItsControlsAndScrollingCredits) {
    // A separator stands between two lines, so 28 of them make 29.
    EXPECT_EQ(wxString(AboutBox::kCreditsText).Freq('|') + 1, 29);
    AboutBox box(nullptr, Host());
    EXPECT_TRUE(box.IsSkinned());
    EXPECT_TRUE(box.IsShaped());
    EXPECT_EQ(box.GetClientSize(), wxSize(about_layout::kWidth, about_layout::kHeight));
    EXPECT_EQ(box.Credits()->GetId(), AboutBox::kCreditsId);
    EXPECT_EQ(box.Credits()->GetRect(), wxRect(116, 42, 168, 128));
    EXPECT_EQ(box.Credits()->LineCount(), 29u);
    EXPECT_EQ(box.Link()->Address(), AboutBox::kLinkAddress);
    EXPECT_EQ(box.Link()->TextColour(), UrlLabel::LinkColour());
    for (int id : {AboutBox::kLinkId, AboutBox::kCreditsId, AboutBox::kPictureId, AboutBox::kCloseWithSoundId,
                   AboutBox::kCloseSilentId})
        EXPECT_NE(gui_test::FindById(&box, id), nullptr) << id;
    // This button's window exists but stays hidden; the close button test clicks its place on the
    // box itself.
    EXPECT_FALSE(gui_test::FindById(&box, AboutBox::kCloseWithSoundId)->IsShown());

    const wxPoint corner = box.GetPosition() + wxPoint(2, 2);
    // Taken before the box is shown, so it is the colour of the bare screen at that corner.
    const wxColour behind = gui_test::ScreenPixel(corner);
    const int result = RunModal(box, [&] {
        // Outside its shape the screen behind shows; the face shows inside.
        EXPECT_EQ(gui_test::ScreenPixel(corner), behind);
        // Waits, because the face may be painted a little after the box is mapped.
        EXPECT_TRUE(PumpUntil([&] { return gui_test::ScreenPixel(box.ClientToScreen(wxPoint(200, 20))) != behind; }));
        gui_test::SaveScreenshot(&box, "about-box.png");

        EXPECT_TRUE(box.Credits()->IsScrolling());
        EXPECT_EQ(box.Credits()->Period(), 70);
        const int before = box.Credits()->Progress();
        EXPECT_TRUE(PumpUntil([&] { return box.Credits()->Progress() != before; }));
        // No compositing display here: no fade, fully there.
        EXPECT_FALSE(box.IsFading());
        EXPECT_EQ(box.Alpha(), 255);

        // Dragged from anywhere but the close buttons, the credits included,
        // as far as the pointer went. (A window manager passes the clicks
        // on, and moves the box, in its own time.)
        const auto onScreen = [&] { return box.ClientToScreen(wxPoint(0, 0)); };
        // Stays the reference for both drags. The first moves the box by (40, 30); the second adds
        // (-10, 5), which makes (30, 35) from here.
        const wxPoint start = onScreen();
        gui_test::Drag(&box, wxPoint(60, 60), wxPoint(100, 90));
        EXPECT_TRUE(PumpUntil([&] { return onScreen() == start + wxPoint(40, 30); }))
            << onScreen().x - start.x << "," << onScreen().y - start.y;
        gui_test::Drag(&box, Centre(about_layout::kCredits), Centre(about_layout::kCredits) + wxPoint(-10, 5));
        EXPECT_TRUE(PumpUntil([&] { return onScreen() == start + wxPoint(30, 35); }))
            << onScreen().x - start.x << "," << onScreen().y - start.y;
        // The drags pressed and released the button over the box without closing it.
        EXPECT_TRUE(box.IsModal());

        // A few lines on, for a person looking at the screenshots.
        for (int i = 0; i < 200; ++i) box.Credits()->Tick();
        gui_test::PumpPending();
        gui_test::SaveScreenshot(&box, "about-box-credits.png");
    });
    // The body left the box open, so RunModal ended it, and that way out plays no sound.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(played_.empty());
}

TEST_F(About, FadesInWhereTheDisplayCanAndStopsAt254) {
    // Makes wxWidgets report that windows can be transparent, whatever the display. The option
    // holds for the whole process, so it is switched off again at the end of the test.
    wxSystemOptions::SetOption("gtk.tlw.can-set-transparent", 1);
    AboutBox box(nullptr, Host());
    RunModal(box, [&] {
        EXPECT_TRUE(box.IsFading());
        EXPECT_LT(box.Alpha(), 254);
        // A failed ASSERT returns from this lambda only, so RunModal still ends the box and the
        // option is still reset.
        ASSERT_TRUE(PumpUntil([&] { return !box.IsFading(); }));
        // One less than the 255 of a box that was opened without a fade.
        EXPECT_EQ(box.Alpha(), 254);
    });
    wxSystemOptions::SetOption("gtk.tlw.can-set-transparent", 0);
}

TEST_F(About, TheTopCloseButtonPlaysTheCloseSoundAndTheBottomOneDoesNot) {
    struct Case {
        about_layout::Box button;
        int id;
        bool sound;
    };
    for (const Case& c : {Case{about_layout::kCloseWithSound, AboutBox::kCloseWithSoundId, true},
                          Case{about_layout::kCloseSilent, AboutBox::kCloseSilentId, false}}) {
        // Both rounds share the fixture, and the first one leaves a sound behind.
        played_.clear();
        AboutBox box(nullptr, Host());
        const int result = RunModal(box, [&] {
            gui_test::Click(&box, Centre(c.button));
            EXPECT_TRUE(PumpUntil([&] { return !box.IsModal(); }));
        });
        EXPECT_EQ(result, c.id);
        // ASSERT rather than EXPECT, because played_[0] is read next.
        ASSERT_EQ(played_.size(), c.sound ? 1u : 0u);
        if (c.sound) {
            // A WAV file starts with "RIFF", four bytes of size, then "WAVE" at offset 8.
            const std::string head(played_[0].begin(), played_[0].begin() + 12);
            EXPECT_EQ(head.substr(0, 4), "RIFF");
            EXPECT_EQ(head.substr(8, 4), "WAVE");
            // Well above the size of a bare header, so there are samples too.
            EXPECT_GT(played_[0].size(), 4000u);
        }
    }
}

TEST_F(About, TheLinkOpensItsAddressAndSaysSoWhenItCannot) {
    AboutBox box(nullptr, Host());
    UrlLabel* link = box.Link();
    const wxRect area(about_layout::kLink.x, about_layout::kLink.y, about_layout::kLink.w, about_layout::kLink.h);
    EXPECT_TRUE(area.Contains(link->GetRect()));
    EXPECT_LT(link->GetRect().width, area.width) << "fitted to its text";
    // Halving whole numbers can put the two centres one pixel apart.
    EXPECT_NEAR(link->GetRect().x + link->GetRect().width / 2, area.x + area.width / 2, 1);
    EXPECT_EQ(link->GetToolTipText(), AboutBox::kLinkAddress);

    std::vector<std::string> messages;
    std::vector<long> styles;
    // Has to be in place before RunModal. For the About box itself it returns wxID_NONE, which
    // lets that dialog open as usual; other dialogs are answered with OK, so the message box does
    // not wait for a person.
    gui_test::ModalAnswerer answers([&](wxDialog* dialog) -> int {
        if (dynamic_cast<AboutBox*>(dialog)) return wxID_NONE;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage().utf8_string());
            styles.push_back(box->GetMessageDialogStyle());
        }
        return wxID_OK;
    });
    RunModal(box, [&] {
        // Relative to the link, as the clicks below are aimed at the link and not at the box.
        const wxPoint middle(link->GetSize().x / 2, link->GetSize().y / 2);
        gui_test::Click(link, middle);
        ASSERT_TRUE(PumpUntil([&] { return opened_.size() == 1; }));
        EXPECT_EQ(opened_[0], AboutBox::kLinkAddress);
        EXPECT_TRUE(link->IsVisited());
        // The click left the pointer over the link. The link is visited as well by now, so the
        // next check shows that the hover colour goes first.
        EXPECT_TRUE(PumpUntil([&] { return link->IsHovered(); }));
        EXPECT_EQ(link->TextColour(), UrlLabel::HoverColour());
        EXPECT_TRUE(messages.empty());

        // From here on the host reports failure, and the same click has to bring up the message.
        linkOpens_ = false;
        gui_test::Click(link, middle);
        ASSERT_TRUE(PumpUntil([&] { return messages.size() == 1; }));
        EXPECT_EQ(messages[0],
                  "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
        // The style is a set of flags, so only the icon's bit is tested.
        EXPECT_TRUE(styles[0] & wxICON_WARNING);
        EXPECT_TRUE(box.IsModal()) << "the box stays open";
    });
}

TEST_F(About, ASkinThatCannotBeLoadedOpensThePlainBox) {
    AboutBoxArt art = AboutBoxArt::BuiltIn();
    // Plain text without the PNG signature, so decoding it fails.
    static const u8 notAPicture[] = {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'};
    art.skinPng = notAPicture;
    AboutBox box(nullptr, Host(), art);
    EXPECT_FALSE(box.IsSkinned());
    EXPECT_FALSE(box.IsShaped());
    // The plain box keeps the size of the skinned one, which is why the click below can use the
    // same button layout.
    EXPECT_EQ(box.GetClientSize(), wxSize(about_layout::kWidth, about_layout::kHeight));
    EXPECT_EQ(box.Credits()->LineCount(), 29u);
    const int result = RunModal(box, [&] {
        gui_test::SaveScreenshot(&box, "about-box-plain.png");
        gui_test::Click(&box, Centre(about_layout::kCloseSilent));
        EXPECT_TRUE(PumpUntil([&] { return !box.IsModal(); }));
    });
    EXPECT_EQ(result, AboutBox::kCloseSilentId);
}

}  // namespace
