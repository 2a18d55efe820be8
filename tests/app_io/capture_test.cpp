// Capture: BMP and PNG screenshots of a known picture, AVI recordings read
// back by our own parser and decoded by ffmpeg, the clipboard read by
// another program, and what failures leave behind.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/process.h>
#include <wx/stream.h>
#include <wx/utils.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "frontend/app/capture.h"
#include "frontend/app/codec_dialog.h"
#include "frontend/app/command_ids.h"
#include "frontend/app/main_window.h"
#include "tests/app_io/app_fixture.h"
#include "tests/support/gui/gui_test.h"

namespace {

using testing_support::ReadBytes;

// Little-endian: the bytes 36 2C 01 00 give 0x00012C36, which is 76854. The top byte is widened
// before its shift because a byte of 0x80 or more would not fit an int. The caller sees to it that
// four bytes are there.
u32 Le32(const std::vector<u8>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<u32>(b[at + 3]) << 24);
}
u16 Le16(const std::vector<u8>& b, size_t at) { return static_cast<u16>(b[at] | (b[at + 1] << 8)); }
std::string Fourcc(const std::vector<u8>& b, size_t at) { return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4); }

// What a frame-buffer pixel becomes as 8-bit red, green, blue (c << 3).
std::array<int, 3> Rgb(u16 p) { return {(p & 0x1F) << 3, ((p >> 5) & 0x1F) << 3, ((p >> 10) & 0x1F) << 3}; }

// The differences between an RGB picture and the frame, each channel
// allowed `tolerance` (a decoder may widen 5 bits to 8 its own way).
int CountDifferences(const u8* rgb, const std::vector<u16>& frame, int tolerance) {
    int wrong = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        const auto want = Rgb(frame[i]);
        for (int c = 0; c < 3; ++c)
            if (std::abs(rgb[3 * i + c] - want[c]) > tolerance) {
                // A pixel counts once, however many of its channels are off.
                ++wrong;
                break;
            }
    }
    return wrong;
}

// An AVI file as our parser reads it.
struct ParsedAvi {
    // Set at the very end of a full parse. Until then error holds the reason, and the other fields
    // hold whatever was read before the failure.
    bool ok = false;
    std::string error;
    // The main header and the stream header each carry a frame count of their own. Rate divided by
    // scale is the frames per second.
    u32 avihFrames = 0, strhRate = 0, strhScale = 0, strhLength = 0, width = 0, height = 0;
    u16 bits = 0;
    std::string streamType;
    std::vector<std::vector<u8>> frames;
    std::vector<u32> indexFlags;
};

// Reads the file strictly, so that a recording cut off or not finished properly fails: first the
// outer header and size, then a walk through the chunks that gathers the header fields, frames and
// index, and last a check of the index against the frames.
ParsedAvi ParseAvi(const std::vector<u8>& b) {
    ParsedAvi avi;
    auto fail = [&](const std::string& why) {
        avi.error = why;
        return avi;
    };
    if (b.size() < 12 || Fourcc(b, 0) != "RIFF" || Fourcc(b, 8) != "AVI ") return fail("no RIFF AVI header");
    // The RIFF size leaves out the eight bytes of its own id and size field.
    if (Le32(b, 4) + 8 != b.size()) return fail("the RIFF size is not the file's");
    size_t moviData = 0, moviEnd = 0;
    std::vector<std::pair<size_t, size_t>> indexEntries;
    // Walks the chunks of a list.
    std::function<bool(size_t, size_t)> walk = [&](size_t at, size_t end) -> bool {
        while (at + 8 <= end) {
            const std::string id = Fourcc(b, at);
            const u32 size = Le32(b, at + 4);
            // A chunk may not claim more than the list around it holds; this also keeps the reads
            // of frame data inside the file.
            if (at + 8 + size > end) return false;
            const size_t data = at + 8;
            if (id == "LIST") {
                const std::string type = Fourcc(b, data);
                if (type == "movi") {
                    moviData = data;
                    moviEnd = data + size;
                    // Frames start after the four bytes of "movi". This list is read flat, while
                    // other lists are walked by recursion.
                    for (size_t c = data + 4; c + 8 <= moviEnd;) {
                        const u32 n = Le32(b, c + 4);
                        if (Fourcc(b, c) == "00db") avi.frames.emplace_back(b.begin() + static_cast<long>(c + 8), b.begin() + static_cast<long>(c + 8 + n));
                        // Chunks start at even offsets: an odd size is followed by one pad byte
                        // that the size does not count.
                        c += 8 + n + (n & 1);
                    }
                } else if (!walk(data + 4, data + size)) {
                    return false;
                }
            } else if (id == "avih") {
                avi.avihFrames = Le32(b, data + 16);
            } else if (id == "strh") {
                avi.streamType = Fourcc(b, data);
                // Offsets within the stream header: scale at 20, rate at 24, length in frames at
                // 32.
                avi.strhScale = Le32(b, data + 20);
                avi.strhRate = Le32(b, data + 24);
                avi.strhLength = Le32(b, data + 32);
            } else if (id == "strf") {
                // The stream format is a bitmap info header: width at 4, height at 8, bits per
                // pixel at 14.
                avi.width = Le32(b, data + 4);
                avi.height = Le32(b, data + 8);
                avi.bits = Le16(b, data + 14);
            } else if (id == "idx1") {
                // An index entry is 16 bytes: chunk id, flags, offset and size.
                for (size_t e = data; e + 16 <= data + size; e += 16) {
                    if (Fourcc(b, e) != "00db") return false;
                    avi.indexFlags.push_back(Le32(b, e + 4));
                    indexEntries.emplace_back(Le32(b, e + 8), Le32(b, e + 12));
                }
            }
            at = data + size + (size & 1);
        }
        // The chunks must fill the list exactly. A few stray bytes at the end, too short for a
        // chunk header, make the walk fail, as does a missing pad byte.
        return at == end;
    };
    // The first 12 bytes are "RIFF", the size and "AVI ", checked above.
    if (!walk(12, b.size())) return fail("a chunk runs past its list");
    if (moviData == 0) return fail("no movi list");
    if (indexEntries.size() != avi.frames.size()) return fail("the index does not list every frame");
    // Index offsets count from the "movi" fourcc and point at the chunks.
    for (size_t i = 0; i < indexEntries.size(); ++i) {
        // The first frame follows the fourcc directly, so its offset is 4, not 0.
        const size_t chunk = moviData + indexEntries[i].first;
        if (chunk + 8 > b.size() || Fourcc(b, chunk) != "00db" || Le32(b, chunk + 4) != indexEntries[i].second)
            return fail("index entry " + std::to_string(i) + " points elsewhere");
    }
    avi.ok = true;
    return avi;
}

// Runs a program while the events keep being handled (the clipboard's
// owner is this process) and gives its standard output.
std::vector<u8> RunAndRead(const wxString& command, int* exitCode) {
    // By default wxProcess deletes itself on termination when no handler takes the event. This
    // override just notes the end and the exit code, so the object can still be read and is
    // deleted below.
    struct Done : wxProcess {
        bool ended = false;
        int code = -1;
        void OnTerminate(int, int status) override {
            code = status;
            ended = true;
        }
    };
    auto* process = new Done;
    // Must come before wxExecute, or there is no pipe to read the output from.
    process->Redirect();
    std::vector<u8> out;
    const long pid = wxExecute(command, wxEXEC_ASYNC, process);
    if (pid <= 0) {
        *exitCode = -1;
        return out;
    }
    // Called again and again while the program runs, because a child blocks once its pipe is full.
    // Seven decoded frames are 806400 bytes, far more than a pipe holds.
    auto drain = [&] {
        wxInputStream* in = process->GetInputStream();
        while (in != nullptr && in->CanRead()) {
            char buffer[4096];
            in->Read(buffer, sizeof buffer);
            out.insert(out.end(), buffer, buffer + in->LastRead());
        }
    };
    gui_test::PumpUntil([&] {
        drain();
        return process->ended;
    });
    // Picks up what arrived between the last round and the end of the program.
    drain();
    *exitCode = process->ended ? process->code : -2;
    // A process still running keeps its object, because its end will yet call OnTerminate on it.
    // The caller sees -2 then, and -1 when the program did not start.
    if (process->ended) delete process;
    return out;
}

// Starts the program on the pattern cartridge and keeps a copy of its screen in frame_, the
// picture that files, recordings and the clipboard are compared with. Recordings run on after that
// copy, so the tests rely on the pattern standing still.
class CaptureTest : public AppIoTest {
protected:
    void SetUp() override {
        AppIoTest::SetUp();
        // As in a process of its own: whatever picture formats an earlier
        // test's program registered go, so the program's start-up must
        // register what it needs.
        if (wxImageHandler* png = wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::RemoveHandler(png->GetName());
        Start(Cart("capture_pattern.gba"));
        // The program draws its picture within the first few frames.
        RunFrames(10);
        frame_ = Frame();
        // The top bit carries no colour and is masked off. Red is in the low five bits, so 0x001F
        // is pure red.
        ASSERT_EQ(frame_[0] & 0x7FFF, 0x001F) << "the pattern is not on the screen";
    }
    void TearDown() override {
        // The limit belongs to the process, not to the program under test, so one set by a test
        // would cut short the recordings of later tests.
        capture::SetAviSizeLimit(0xFFFFFFFFull);
        AppIoTest::TearDown();
    }
    static std::vector<u16> Frame() {
        // The lock is held while the pixels are copied. The caller gets a copy that later frames
        // do not change.
        emu::EmulationLock lock;
        const auto f = emu::FrameBuffer();
        return std::vector<u16>(f.begin(), f.end());
    }
    std::vector<u16> frame_;
};

TEST_F(CaptureTest, BmpIsTheDocumentedFileOfTheScreen) {
    const std::string path = Temp().Path("shot.bmp");
    ASSERT_TRUE(capture::WriteScreenshot(*app_, path, false));
    const std::vector<u8> b = ReadBytes(path);
    // 54 bytes of headers and 240 x 160 pixels of two bytes: 54 + 76800.
    ASSERT_EQ(b.size(), 76854u);
    struct Field {
        size_t at, size;
        u32 value;
    };
    // Each entry is an offset, a size and the value expected there. The height of -160 means that
    // the rows run from the top down, so the first pixel in the file is the top left one.
    const Field header[] = {{0, 2, 0x4D42}, {2, 4, 76854}, {6, 2, 0},  {8, 2, 0},   {10, 4, 54},
                            {14, 4, 40},    {18, 4, 240},  {22, 4, static_cast<u32>(-160)}, {26, 2, 1},
                            {28, 2, 16},    {30, 4, 0},    {34, 4, 0}, {38, 4, 0}, {42, 4, 0}, {46, 4, 0}, {50, 4, 0}};
    for (const Field& f : header) EXPECT_EQ(f.size == 2 ? Le16(b, f.at) : Le32(b, f.at), f.value) << "offset " << f.at;
    EXPECT_EQ(Le16(b, 54), 0x7C00) << "pure red 0x001F becomes RGB555 0x7C00";
    // The first pixel of the last row, 159 rows of 240 pixels further on.
    EXPECT_EQ(Le16(b, 54 + 2 * 159 * 240), 0x001F) << "and pure blue 0x7C00 becomes 0x001F";
    int wrong = 0;
    for (size_t i = 0; i < frame_.size(); ++i) wrong += Le16(b, 54 + 2 * i) != capture::ToRgb555(frame_[i]);
    EXPECT_EQ(wrong, 0);
}

TEST_F(CaptureTest, PngDecodesToTheScreen) {
    const std::string path = Temp().Path("shot.png");
    ASSERT_TRUE(capture::WriteScreenshot(*app_, path, true));
    wxImage image;
    // SetUp removed any PNG handler left by an earlier test, so this load works only if the
    // program has registered one itself.
    ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
    ASSERT_EQ(image.GetSize(), wxSize(240, 160));
    // Full red is 31, and 31 << 3 is 248, not 255.
    EXPECT_EQ(image.GetRed(0, 0), 248);
    EXPECT_EQ(image.GetBlue(0, 0), 0);
    EXPECT_EQ(CountDifferences(image.GetData(), frame_, 0), 0);
    // Level 9, 8-bit RGB.
    const std::vector<u8> b = ReadBytes(path);
    // The signature, the chunk's length and type, and the width and height take eight bytes each,
    // which puts the bit depth at 24 and the colour type at 25; type 2 is RGB.
    EXPECT_EQ(b[24], 8);
    EXPECT_EQ(b[25], 2);
}

// The dialog's filter picks the format; the extension is added when the
// name lacks it (case counts).
TEST_F(CaptureTest, TheChosenFilterGivesTheFormatAndTheExtension) {
    struct Case {
        const char* typed;
        int filter;
        const char* written;
        bool png;
    };
    // The filter wins over the typed ending: four.png under filter 1 is a BMP named four.png.bmp.
    for (const Case& c : {Case{"one", 0, "one.png", true}, Case{"two.bmp", 1, "two.bmp", false},
                          Case{"three.PNG", 0, "three.PNG.png", true}, Case{"four.png", 1, "four.png.bmp", false}}) {
        SCOPED_TRACE(c.typed);
        gui_test::ModalAnswerer answer([&](wxDialog* d) {
            if (auto* files = dynamic_cast<wxFileDialog*>(d)) files->SetFilterIndex(c.filter);
            return gui_test::AcceptFileDialog(d, Temp().Path(c.typed));
        });
        ASSERT_TRUE(app_->MainWnd->RunCommand(cmd::kScreenshotFile));
        gui_test::PumpPending();
        const std::vector<u8> b = ReadBytes(Temp().Path(c.written));
        ASSERT_FALSE(b.empty());
        // A PNG signature starts with 0x89, a BMP with the letters BM.
        EXPECT_EQ(b[0], c.png ? 0x89 : 'B');
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_EQ(answer.Titles()[0], "choose a file");
    }
}

// A disk that fills up: the error is shown with its reason and no file
// is left, neither the screenshot nor a temporary one.
TEST_F(CaptureTest, AFullDiskShowsTheErrorAndLeavesNoFile) {
    std::vector<wxString> messages;
    gui_test::ModalAnswerer answer([&](wxDialog* d) {
        messages.push_back(d->GetTitle() + ": " + static_cast<wxMessageDialogBase*>(d)->GetMessage());
        return static_cast<int>(wxID_OK);
    });
    bool written;
    {
        // 4000 bytes hold the headers but not the 76854 of the whole picture, so the write fails
        // part of the way. The block ends the limit before anything else is written.
        const testing_support::FileSizeLimit full(4000);
        ASSERT_TRUE(full.Ok());
        written = capture::WriteScreenshot(*app_, Temp().Path("full.bmp"), false);
    }
    EXPECT_FALSE(written);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "MIRELO ERROR: Unable to create file !");
    EXPECT_TRUE(Temp().List().empty() || Temp().List() == std::vector<std::string>{"mirelo.ini"});
}

// Recording: the menu states, every presented frame (skipped ones as
// repeats), a file our parser and ffmpeg both read.
TEST_F(CaptureTest, ARecordingHoldsEveryFrameAndDecodes) {
    const std::string path = Temp().Path("movie.avi");
    gui_test::ModalAnswerer answer([&](wxDialog* d) {
        if (auto* codec = dynamic_cast<CodecDialog*>(d)) {
            auto* choice = gui_test::FindControl<wxChoice>(codec, CodecDialog::kCompressorId);
            EXPECT_NE(choice, nullptr);
            if (choice != nullptr) {
                EXPECT_EQ(choice->GetString(0), "Full frames (uncompressed)");
            }
            return static_cast<int>(wxID_OK);
        }
        // The name is given without an ending; the file read back below is movie.avi.
        return gui_test::AcceptFileDialog(d, Temp().Path("movie"));
    });
    EXPECT_TRUE(Enabled(cmd::kAviStart));
    EXPECT_FALSE(Enabled(cmd::kAviStop));
    ASSERT_TRUE(app_->MainWnd->RunCommand(cmd::kAviStart));
    gui_test::PumpPending();
    ASSERT_TRUE(app_->Recording);
    EXPECT_EQ(answer.Titles(), (std::vector<wxString>{"choose a file", "Video Compression"}));
    EXPECT_FALSE(Enabled(cmd::kAviStart));
    EXPECT_TRUE(Enabled(cmd::kAviStop));
    // With frames skipped the recording must still grow by one for each frame run, or it would
    // play too fast.
    app_->SetFrameSkip(1);
    constexpr int kFrames = 7;
    RunFrames(kFrames);
    EXPECT_EQ(app_->AviFrame, static_cast<u32>(kFrames));
    ASSERT_TRUE(app_->MainWnd->RunCommand(cmd::kAviStop));
    EXPECT_FALSE(app_->Recording);
    EXPECT_TRUE(Enabled(cmd::kAviStart));
    EXPECT_FALSE(Enabled(cmd::kAviStop));

    const ParsedAvi avi = ParseAvi(ReadBytes(path));
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.streamType, "vids");
    EXPECT_EQ(avi.strhRate, 60u);
    EXPECT_EQ(avi.strhScale, 1u);
    EXPECT_EQ(avi.strhLength, static_cast<u32>(kFrames));
    EXPECT_EQ(avi.avihFrames, static_cast<u32>(kFrames));
    EXPECT_EQ(avi.width, 240u);
    EXPECT_EQ(avi.height, 160u);
    EXPECT_EQ(avi.bits, 16);
    ASSERT_EQ(avi.frames.size(), static_cast<size_t>(kFrames));
    // In the index 0x10 marks a key frame. An uncompressed frame needs no other to be decoded, so
    // each one has it.
    for (u32 flags : avi.indexFlags) EXPECT_EQ(flags, 0x10u);
    const std::vector<u8> expected = capture::AviFrameBytes(frame_);
    for (const auto& f : avi.frames) {
        ASSERT_EQ(f.size(), 76800u);
        EXPECT_TRUE(f == expected);
    }
    // The bottom row comes first: its first pixel is the pure blue one.
    EXPECT_EQ(Le16(avi.frames[0], 0), 0x001F);

    int exitCode = 0;
    // The output is bare RGB, three bytes to a pixel from the top row down, the layout
    // CountDifferences expects.
    const std::vector<u8> rgb =
        RunAndRead("ffmpeg -v error -i " + path + " -f rawvideo -pix_fmt rgb24 -", &exitCode);
    ASSERT_EQ(exitCode, 0) << "ffmpeg could not decode the file";
    ASSERT_EQ(rgb.size(), static_cast<size_t>(kFrames) * 240 * 160 * 3);
    // The tolerance of 7 covers a decoder that widens 31 to 255 where the shift gives 248.
    for (int f = 0; f < kFrames; ++f)
        EXPECT_EQ(CountDifferences(rgb.data() + static_cast<size_t>(f) * 240 * 160 * 3, frame_, 7), 0) << "frame " << f;
}

// Before a frame would take the file past its size limit, the recording
// stops with its reason, and what was recorded is a whole file.
TEST_F(CaptureTest, TheSizeLimitEndsTheRecordingCleanly) {
    // Room for two frame chunks of 8 + 76800 bytes, an index header and two entries of 16 bytes,
    // with 100 bytes to spare. A third frame would need 76808 more and an entry of its own, so it
    // must be refused.
    capture::SetAviSizeLimit(224 + 2 * (8 + 76800) + 8 + 2 * 16 + 100);
    std::vector<wxString> messages;
    gui_test::ModalAnswerer answer([&](wxDialog* d) {
        if (dynamic_cast<CodecDialog*>(d) != nullptr) return static_cast<int>(wxID_OK);
        messages.push_back(d->GetTitle() + ": " + static_cast<wxMessageDialogBase*>(d)->GetMessage() + " / " +
                           static_cast<wxMessageDialogBase*>(d)->GetExtendedMessage());
        return static_cast<int>(wxID_OK);
    });
    const std::string path = Temp().Path("short.avi");
    ASSERT_TRUE(capture::StartAvi(*app_, path));
    // Four frames run although two fit: the third ends the recording, and the fourth must not
    // bring a second message.
    RunFrames(4);
    EXPECT_FALSE(app_->Recording);
    ASSERT_EQ(messages.size(), 1u);
    // Cuts off the extended message joined on above; the space before the slash stays.
    EXPECT_EQ(messages[0].BeforeFirst('/'), "MIRELO ERROR: Unable to write video stream ");
    EXPECT_NE(messages[0].Find("largest size"), wxNOT_FOUND) << messages[0];
    const ParsedAvi avi = ParseAvi(ReadBytes(path));
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.frames.size(), 2u);
    EXPECT_EQ(avi.strhLength, 2u);
    EXPECT_TRUE(Enabled(cmd::kAviStart));
}

// Cancelling the codec choice: no recording, no message, the file stays
// as a video without frames.
TEST_F(CaptureTest, CancellingTheCodecLeavesAnEmptyVideo) {
    gui_test::ModalAnswerer answer(
        [](wxDialog* d) { return static_cast<int>(dynamic_cast<CodecDialog*>(d) ? wxID_CANCEL : wxID_OK); });
    const std::string path = Temp().Path("none.avi");
    EXPECT_FALSE(capture::StartAvi(*app_, path));
    EXPECT_FALSE(app_->Recording);
    // StartAvi is given the path, so no file dialog opens.
    EXPECT_EQ(answer.Count(), 1) << "only the codec dialog";
    const ParsedAvi avi = ParseAvi(ReadBytes(path));
    // Even without frames the file needs its headers, a correct size and a movi list to pass the
    // parser.
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_TRUE(avi.frames.empty());
}

TEST_F(CaptureTest, ClosingWhileRecordingFinishesTheFile) {
    gui_test::ModalAnswerer answer([](wxDialog*) { return static_cast<int>(wxID_OK); });
    const std::string path = Temp().Path("closed.avi");
    ASSERT_TRUE(capture::StartAvi(*app_, path));
    RunFrames(3);
    // Nothing stops the recording first, so closing has to complete the sizes and the index that
    // ParseAvi checks.
    Close();
    const ParsedAvi avi = ParseAvi(ReadBytes(path));
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.frames.size(), 3u);
}

// Another program reads the clipboard while Mirelo runs. (A toolkit
// assertion on the way fails the test.)
TEST_F(CaptureTest, TheClipboardHoldsTheScreen) {
    ASSERT_TRUE(app_->MainWnd->RunCommand(cmd::kScreenshotClipboard));
    int exitCode = 0;
    const std::vector<u8> png = RunAndRead("xclip -selection clipboard -t image/png -o", &exitCode);
    ASSERT_EQ(exitCode, 0) << "xclip could not read the clipboard";
    // The stream reads from the vector's own memory, so png has to outlive it.
    wxMemoryInputStream stream(png.data(), png.size());
    wxImage image;
    ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_PNG));
    ASSERT_EQ(image.GetSize(), wxSize(240, 160));
    // No tolerance, since PNG loses nothing and both sides widen the colours by the same shift.
    EXPECT_EQ(CountDifferences(image.GetData(), frame_, 0), 0);
}

}  // namespace
