#include "tools/headless/run_headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "tools/headless/png_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: mirelo-headless CART [--frames N] [--debug] [--bios FILE] [--boot-bios]\n"
    "                       [--keys MASK@FRAME,...] [--until-idle] [--regs]\n"
    "                       [--peek ADDR]... [--png FILE] [--log]\n"
    "                       [--state-in FILE] [--state-out FILE] [--audio FILE]\n"
    "  --frames N      frames to run (default 1; with --until-idle the limit, default 3600)\n"
    "  --debug         run in debug mode (debug loop, debug SWIs, logging on)\n"
    "  --bios FILE     use a BIOS image file instead of the built-in BIOS\n"
    "  --boot-bios     start from the BIOS reset code instead of the cartridge\n"
    "  --keys M@F,...  from frame F on, hold the keys of mask M (bit 0 A, 1 B, 2 Select,\n"
    "                  3 Start, 4 Right, 5 Left, 6 Up, 7 Down, 8 R, 9 L; hex with 0x)\n"
    "  --until-idle    stop once the next instruction branches to itself\n"
    "  --regs          print r0-r15 and cpsr of the current bank\n"
    "  --peek ADDR     print the 32-bit word at ADDR, read without side effects\n"
    "  --png FILE      write the frame buffer as a 240x160 PNG\n"
    "  --log           print the core's log lines as they are written\n"
    "  --state-in FILE load a machine state after the reset, before running\n"
    "  --state-out FILE save the machine state after the frames\n"
    "  --audio FILE    write the mixed sound of the frames run: raw unsigned 8-bit\n"
    "                  stereo, all at the highest emulated rate of the run\n"
    "The cartridge is deleted at the end, so its backup memory is saved as the\n"
    "program would save it.\n";

struct KeyChange {
    u32 frame;
    u16 mask;
};

struct Options {
    std::string cart;
    u32 frames = 1;
    bool framesGiven = false;
    bool debug = false;
    std::string bios;
    bool bootBios = false;
    std::vector<KeyChange> keys;
    bool untilIdle = false;
    bool regs = false;
    std::vector<u32> peeks;
    std::string png;
    bool log = false;
    std::string stateIn;
    std::string stateOut;
    std::string audio;
    bool help = false;
};

std::ostream* LogOut;
u16 HeldKeys;

void PrintLogLine(const char* line) { *LogOut << line << '\n'; }
void WriteKeys() { emu::SetKeyInput(static_cast<u16>(~HeldKeys & emu::kNoKeysPressed)); }

bool ParseNumber(const std::string& text, u32* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != 0 || v > 0xFFFFFFFFull) return false;
    *value = static_cast<u32>(v);
    return true;
}

bool ParseKeys(const std::string& text, std::vector<KeyChange>* out) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const size_t at = item.find('@');
        u32 mask = 0, frame = 0;
        if (at == std::string::npos || !ParseNumber(item.substr(0, at), &mask) ||
            !ParseNumber(item.substr(at + 1), &frame) || mask > 0x3FF)
            return false;
        out->push_back({frame, static_cast<u16>(mask)});
        start = comma + 1;
    }
    std::stable_sort(out->begin(), out->end(), [](const KeyChange& a, const KeyChange& b) { return a.frame < b.frame; });
    return true;
}

// Returns an error message, or an empty string.
std::string ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--frames") {
            if (!value(&v) || !ParseNumber(v, &o->frames)) return "--frames needs a number";
            o->framesGiven = true;
        } else if (arg == "--debug") {
            o->debug = true;
        } else if (arg == "--bios") {
            if (!value(&o->bios)) return "--bios needs a file";
        } else if (arg == "--boot-bios") {
            o->bootBios = true;
        } else if (arg == "--keys") {
            if (!value(&v) || !ParseKeys(v, &o->keys)) return "--keys needs MASK@FRAME,... (mask at most 0x3FF)";
        } else if (arg == "--until-idle") {
            o->untilIdle = true;
        } else if (arg == "--regs") {
            o->regs = true;
        } else if (arg == "--peek") {
            u32 address = 0;
            if (!value(&v) || !ParseNumber(v, &address)) return "--peek needs an address";
            o->peeks.push_back(address);
        } else if (arg == "--png") {
            if (!value(&o->png)) return "--png needs a file";
        } else if (arg == "--log") {
            o->log = true;
        } else if (arg == "--state-in") {
            if (!value(&o->stateIn)) return "--state-in needs a file";
        } else if (arg == "--state-out") {
            if (!value(&o->stateOut)) return "--state-out needs a file";
        } else if (arg == "--audio") {
            if (!value(&o->audio)) return "--audio needs a file";
        } else if (arg == "--help" || arg == "-h") {
            o->help = true;
            return "";
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option " + arg;
        } else if (o->cart.empty()) {
            o->cart = arg;
        } else {
            return "more than one cartridge given";
        }
    }
    if (o->cart.empty()) return "no cartridge given";
    if (o->untilIdle && !o->framesGiven) o->frames = 3600;
    return "";
}

// The emulated clock that timer 0's rate is given for, and one frame of it.
constexpr u64 kClockHz = 16776000;
constexpr u64 kFrameCycles = 228 * 1232;

// Pulls the samples of one emulated frame at the current rate; the remainder
// of a frame's share carries over, so a run of frames gets exactly the
// samples its cycles are worth. The frame in which the rate changes is not
// pulled: the timer ran for only part of it, and pulling a whole frame would
// find the ring empty. The ring so stays about a frame ahead of the file.
// The file is written at the end, all at the highest rate played, so that no
// sample is lost; what was played at a lower rate is resampled.
class AudioCapture {
public:
    bool Open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "wb");
        return file_ != nullptr;
    }
    void AfterFrame() {
        if (!file_) return;
        if (emu::SoundRate() != rate_) {
            rate_ = emu::SoundRate();
            carry_ = 0;
            return;
        }
        carry_ += kFrameCycles * rate_;
        const u32 frames = static_cast<u32>(carry_ / kClockHz);
        carry_ %= kClockHz;
        if (frames == 0) return;
        if (played_.empty() || played_.back().rate != rate_) played_.push_back({rate_, {}});
        std::vector<u8>& samples = played_.back().samples;
        const size_t at = samples.size();
        samples.resize(at + 2 * static_cast<size_t>(frames));
        emu::MixSamples(samples.data() + at, frames);
    }
    // Writes the file at Rate(); false when a write failed.
    bool Close() {
        if (!file_) return true;
        const u32 rate = Rate();
        std::vector<u8> resampled;
        for (const Played& p : played_) {
            const std::vector<u8>* samples = &p.samples;
            if (p.rate != rate) {
                HoldResample(p.samples, p.rate, rate, &resampled);
                samples = &resampled;
            }
            if (std::fwrite(samples->data(), 1, samples->size(), file_) != samples->size()) failed_ = true;
            bytes_ += samples->size();
        }
        if (std::fclose(file_) != 0) failed_ = true;
        file_ = nullptr;
        return !failed_;
    }
    ~AudioCapture() { Close(); }
    // The bytes Close wrote, or tried to.
    u64 Bytes() const { return bytes_; }
    // The highest rate played; the current one while nothing was.
    u32 Rate() const {
        u32 highest = 0;
        for (const Played& p : played_) highest = std::max(highest, p.rate);
        return highest ? highest : rate_;
    }

private:
    struct Played {
        u32 rate;
        std::vector<u8> samples;
    };
    std::FILE* file_ = nullptr;
    u32 rate_ = 0;
    u64 carry_ = 0;
    std::vector<Played> played_;
    u64 bytes_ = 0;
    bool failed_ = false;
};

// The next instruction branches to itself.
bool AtIdleLoop() {
    const emu::CpuView cpu = emu::ReadCpu();
    return cpu.opcode == (cpu.thumb ? 0xE7FEu : 0xEAFFFFFEu);
}

}  // namespace

void HoldResample(const std::vector<u8>& in, u32 from, u32 to, std::vector<u8>* out) {
    if (from == 0 || to == 0) {
        out->clear();
        return;
    }
    const u64 frames = in.size() / 2;
    const u64 count = (frames * to + from - 1) / from;
    out->resize(2 * count);
    for (u64 j = 0; j < count; ++j) {
        const u64 k = j * from / to;
        (*out)[2 * j] = in[2 * k];
        (*out)[2 * j + 1] = in[2 * k + 1];
    }
}

int HeadlessMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    Options o;
    const std::string problem = ParseOptions(argc, argv, &o);
    if (!problem.empty()) {
        err << "mirelo-headless: " << problem << '\n' << kUsage;
        return 2;
    }
    if (o.help) {
        out << kUsage;
        return 0;
    }

    emu::CoreInit();
    // The whole run is one caller outside the emulation loop.
    emu::EmulationLock lock;
    LogOut = &out;
    HeldKeys = 0;
    EmuCallbacks = {};
    EmuCallbacks.ReadKeys = WriteKeys;
    if (o.log) {
        EmuCallbacks.LogMessage = PrintLogLine;
        emu::SetLogCategories(emu::kLogAll);
    }

    if (!o.bios.empty()) {
        std::string why;
        if (!emu::LoadBiosFile(o.bios, &why)) {
            err << "mirelo-headless: cannot use BIOS file " << o.bios << ": " << why << '\n';
            return 2;
        }
    } else {
        emu::InstallBuiltinBios();
    }
    emu::SetBootFromBios(o.bootBios);

    // Deleted at the end like the program deletes it, writing dirty backup
    // memory while the log callback is still set.
    emu::TakeBackupSaveErrors();
    std::string why;
    emu::RomPtr rom = emu::LoadCartridge(o.cart, &why);
    if (!rom) {
        err << "mirelo-headless: cannot load cartridge " << o.cart << ": " << why << '\n';
        return 2;
    }
    for (const std::string& note : emu::CartridgeNotes(*rom))
        err << "mirelo-headless: " << o.cart << ": " << note << '\n';
    AudioCapture audio;
    if (!o.audio.empty() && !audio.Open(o.audio)) {
        err << "mirelo-headless: cannot create audio file " << o.audio << '\n';
        return 2;
    }
    emu::SetSoundEnabled(true);
    if (o.debug)
        emu::SelectDebugMode();
    else
        emu::SelectFastMode();
    emu::InsertRom(rom.get());
    if (!o.stateIn.empty()) {
        std::string why;
        if (emu::LoadState(o.stateIn, &why) != emu::StateLoad::Loaded) {
            err << "mirelo-headless: cannot load state " << o.stateIn << ": " << why << '\n';
            emu::RemoveRom();
            rom.reset();
            EmuCallbacks = {};
            return 2;
        }
    }

    u32 frame = 0;
    size_t nextKey = 0;
    bool stopped = false;
    while (frame < o.frames) {
        while (nextKey < o.keys.size() && o.keys[nextKey].frame <= frame) HeldKeys = o.keys[nextKey++].mask;
        if (o.untilIdle && AtIdleLoop()) break;
        if (emu::RunFrameFn() != emu::FrameResult::Finished) {
            stopped = true;
            break;
        }
        audio.AfterFrame();
        ++frame;
    }

    out << "frames=" << frame << '\n';
    const emu::CpuView cpu = emu::ReadCpu();
    if (stopped) out << "stopped at " << std::hex << cpu.currentInstruction << std::dec << '\n';
    char line[64];
    if (o.regs) {
        std::string regs;
        for (u32 r = 0; r < 16; ++r) {
            std::snprintf(line, sizeof line, "r%u=%08X ", r, cpu.r[r]);
            regs += line;
        }
        std::snprintf(line, sizeof line, "cpsr=%08X", cpu.cpsr);
        out << regs << line << '\n';
    }
    for (u32 address : o.peeks) {
        std::snprintf(line, sizeof line, "%08X=%08X", address, emu::Peek32(address).value_or(0));
        out << line << '\n';
    }
    int status = 0;
    if (std::string why; !o.stateOut.empty() && !emu::SaveState(o.stateOut, &why)) {
        err << "mirelo-headless: cannot save state " << o.stateOut << ": " << why << '\n';
        status = 2;
    }
    if (!o.png.empty()) {
        std::string error;
        if (!WriteFramePng(o.png, emu::FrameBuffer().data(), &error)) {
            err << "mirelo-headless: " << error << '\n';
            status = 2;
        }
    }
    if (!o.audio.empty()) {
        const bool written = audio.Close();
        out << "audio=" << audio.Bytes() << " bytes at " << audio.Rate() << " Hz\n";
        if (!written) {
            err << "mirelo-headless: cannot write audio file " << o.audio << '\n';
            status = 2;
        }
    }
    emu::RemoveRom();
    rom.reset();
    for (const std::string& failure : emu::TakeBackupSaveErrors()) {
        err << "mirelo-headless: " << failure << '\n';
        status = 2;
    }
    EmuCallbacks = {};
    return status;
}
