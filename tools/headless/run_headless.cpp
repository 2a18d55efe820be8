/*
 * Runs one cartridge from the command line: ParseOptions fills an Options, and HeadlessMain sets
 * up the machine from it, runs the frames, prints what was asked and writes the outputs. Sound is
 * streamed to a new file while the frames run; the state and the picture are written after them,
 * with the stop signals blocked. The signal handler only notes a signal in StopSignal, which the
 * frame loop and the sound conversion poll. The emulator's callbacks reach the run through LogOut
 * and HeldKeys, so these are set before the callbacks are.
 */
#include "tools/headless/run_headless.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "platform/files/same_file.h"
#include "tools/headless/audio_capture.h"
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
    "  --audio FILE    write the mixed sound of the frames run, unsigned 8-bit stereo\n"
    "                  at the highest emulated rate of the run: a WAV file when\n"
    "                  FILE ends in .wav, else the raw samples\n"
    "The cartridge is deleted at the end, so its backup memory is saved as the\n"
    "program would save it. An output that is one of the run's files (the\n"
    "cartridge, its .sav file, the BIOS or state read, another output) is\n"
    "refused. Outputs replace their files only when the run completes.\n";

// The mask replaces the one before it whole, so a mask of 0 releases every key.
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
// A held key reads as 0 in the key register, so the mask is inverted; HeldKeys of 0 gives
// kNoKeysPressed itself.
void WriteKeys() { emu::SetKeyInput(static_cast<u16>(~HeldKeys & emu::kNoKeysPressed)); }

// Base 0 lets the prefix choose: "16" and "0x10" are both 16, and "010" is 8. Trailing characters
// are refused, and so is a number too big for strtoull, which returns its largest value and fails
// the 32-bit test. *value is set only on success.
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
    // The test is <= so that a trailing comma is refused: in "1@0," the start reaches 4, the size,
    // and the empty item there has no '@'. Without the comma the start goes one past the size and
    // the loop ends. Empty text fails the same way.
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
    // The frame loop takes the changes in this order. A stable sort keeps those of one frame as
    // they were given, so the last of them wins. A second --keys adds to the same list, which is
    // then sorted again.
    std::stable_sort(out->begin(), out->end(), [](const KeyChange& a, const KeyChange& b) { return a.frame < b.frame; });
    return true;
}

// Returns an error message, or an empty string.
std::string ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument whatever it looks like, so "--png --log" names a file "--log",
        // and moves i past it so that the loop does not read it as an option.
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
            // Stops at once, so help needs no cartridge; a mistake in an earlier argument is still
            // reported instead.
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

// SIGTERM, SIGINT and SIGHUP stop a run: the frames stop, the outputs being
// written are removed and the program then ends by the signal, leaving
// every file as it was. A signal that comes once the outputs are being put
// in place waits until they all are.
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};
// The one kind of object a signal handler may portably write; 0 means that no stop was asked for.
volatile sig_atomic_t StopSignal;

// The first signal is kept, as the program later ends by that one.
void OnStopSignal(int sig) {
    if (StopSignal == 0) StopSignal = sig;
}

bool StopRequested() { return StopSignal != 0; }

// Holds the handlers for its lifetime and puts the earlier ones back at the end. StopSignal is
// shared by all instances, so only one may live at a time.
class StopSignals {
public:
    StopSignals() {
        // Cleared before the handlers go in; clearing it afterwards could lose a signal that had
        // just come.
        StopSignal = 0;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        // Has the system resume calls that the signal interrupted, where it can, instead of
        // failing them with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], nullptr, &old_[i]);
            // A signal ignored by whoever started us stays ignored (nohup).
            if (old_[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
        }
    }
    ~StopSignals() {
        // Done while OnStopSignal is still in place, so a signal held back until now is noted
        // rather than given to the earlier handler.
        Unblock();
        for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &old_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // While the outputs are put in place.
    void Block() {
        // A blocked signal stays pending until Unblock. Block must not be called twice without an
        // Unblock between, or the saved mask would itself have the signals blocked.
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : kStopSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &blockedFrom_);
        blocked_ = true;
    }
    void Unblock() {
        // The flag makes a second call harmless: the destructor calls this again after
        // HeadlessMain has.
        if (blocked_) sigprocmask(SIG_SETMASK, &blockedFrom_, nullptr);
        blocked_ = false;
    }
    // Ends the program by the signal that stopped the run, as it would
    // have ended without a handler.
    [[noreturn]] void EndByStopSignal() {
        // Needs a signal noted in StopSignal. No destructors run from here, so the caller abandons
        // an unfinished audio file first.
        const int sig = StopSignal;
        Unblock();
        signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        // The caller's own mask may block the signal, which would leave raise without effect.
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
        // Reached only if the signal did not end the program; the code is the one shells use, 143
        // for SIGTERM (15).
        _exit(128 + sig);
    }

private:
    struct sigaction old_[std::size(kStopSignals)] {};
    sigset_t blockedFrom_{};
    bool blocked_ = false;
};

// "" when no output of the run is one of its other files, else which two
// are one.
std::string OutputsThatAreInputs(const Options& o, const std::string& backupPath) {
    struct Named {
        std::string what, path;
    };
    // Inputs and outputs that were not asked for are left out, so an empty path is not compared.
    std::vector<Named> inputs = {{"the cartridge", o.cart}};
    if (!backupPath.empty()) inputs.push_back({"the cartridge's save file", backupPath});
    if (!o.bios.empty()) inputs.push_back({"the BIOS file", o.bios});
    if (!o.stateIn.empty()) inputs.push_back({"the state file", o.stateIn});
    std::vector<Named> outputs;
    if (!o.stateOut.empty()) outputs.push_back({"--state-out", o.stateOut});
    if (!o.png.empty()) outputs.push_back({"--png", o.png});
    if (!o.audio.empty()) outputs.push_back({"--audio", o.audio});
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Named& out = outputs[i];
        for (const Named& in : inputs)
            if (SameFile(out.path, in.path))
                return out.what + " " + out.path + " would write over " + in.what + " " + in.path;
        // Looking only at earlier outputs compares each pair once.
        for (size_t j = 0; j < i; ++j)
            if (SameFile(out.path, outputs[j].path))
                return outputs[j].what + " " + outputs[j].path + " and " + out.what + " " + out.path +
                       " name the same file";
    }
    return "";
}

// The next instruction branches to itself.
bool AtIdleLoop() {
    const emu::CpuView cpu = emu::ReadCpu();
    // Both are unconditional branches whose offset cancels the CPU's read-ahead. In Thumb, 0x7FE
    // is -2 halfwords, or -4 bytes, and the PC reads 4 ahead; in ARM, 0xFFFFFE is -2 words, or -8
    // bytes, and the PC reads 8 ahead. A loop of several instructions does not match.
    return cpu.opcode == (cpu.thumb ? 0xE7FEu : 0xEAFFFFFEu);
}

}  // namespace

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
    // Checked only now because the save file's path comes from the loaded cartridge, and before
    // Begin creates the first output file.
    if (const std::string clash = OutputsThatAreInputs(o, emu::ReadRomHeader(*rom).backupPath); !clash.empty()) {
        err << "mirelo-headless: " << clash << '\n';
        EmuCallbacks = {};
        return 2;
    }
    // In place before the audio file is begun, so that a stop can still remove it.
    StopSignals stopSignals;
    AudioCapture audio;
    if (!o.audio.empty()) {
        if (const std::string why = audio.Begin(o.audio); !why.empty()) {
            err << "mirelo-headless: cannot create audio file " << o.audio << ": " << why << '\n';
            EmuCallbacks = {};
            return 2;
        }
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
            audio.Abandon();
            // The callbacks are cleared last, so that lines logged while the cartridge is deleted
            // still come out.
            emu::RemoveRom();
            rom.reset();
            EmuCallbacks = {};
            return 2;
        }
    }

    u32 frame = 0;
    size_t nextKey = 0;
    bool stopped = false;
    // Key changes that are due come first, then the idle test, then the frame. With --keys
    // 1@0,0@5, A is held for frames 0 to 4 and released from frame 5. A program already idle gives
    // frames=0.
    while (frame < o.frames && !StopRequested()) {
        while (nextKey < o.keys.size() && o.keys[nextKey].frame <= frame) HeldKeys = o.keys[nextKey++].mask;
        if (o.untilIdle && AtIdleLoop()) break;
        const u64 start = emu::CyclesRun();
        stopped = emu::RunFrameFn() != emu::FrameResult::Finished;
        // A frame that was cut short still gives its sound for the cycles it ran, though it is not
        // counted in frame.
        if (!o.audio.empty()) audio.AfterFrame(emu::CyclesRun() - start);
        if (stopped) break;
        ++frame;
    }
    std::string audioProblem;
    // A failure here is kept for later, so the registers, words and other outputs are still given.
    if (!o.audio.empty() && !StopRequested()) audioProblem = audio.Finish(StopRequested);
    // Also catches a stop that made Finish give up its conversion.
    if (StopRequested()) {
        audio.Abandon();
        stopSignals.EndByStopSignal();
    }

    out << "frames=" << frame << '\n';
    const emu::CpuView cpu = emu::ReadCpu();
    // Back to decimal, since the stream keeps its base and the audio sizes are printed to it
    // later.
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
        // An address for which Peek32 has no value prints as 00000000.
        std::snprintf(line, sizeof line, "%08X=%08X", address, emu::Peek32(address).value_or(0));
        out << line << '\n';
    }

    // From here on the run completes: a stop waits until its files are
    // written.
    stopSignals.Block();
    // Looks again because a signal may have come after the last test but before the block took
    // hold. No output has replaced its file yet.
    if (StopRequested()) {
        audio.Abandon();
        stopSignals.EndByStopSignal();
    }
    // A failed output sets this to 2 and the rest are still tried.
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
        // The new file replaces the target only if Finish succeeded; after a failure of either,
        // Abandon below removes it.
        if (audioProblem.empty()) audioProblem = audio.Commit();
        out << "audio=" << audio.Bytes() << " bytes at " << audio.Rate() << " Hz\n";
        if (!audioProblem.empty()) {
            err << "mirelo-headless: cannot write audio file " << o.audio << ": " << audioProblem << '\n';
            audio.Abandon();
            status = 2;
        }
    }
    // The machine was given a plain pointer to the cartridge, so it is taken out before the
    // cartridge is deleted.
    emu::RemoveRom();
    rom.reset();
    // Read after the deletion, which is what saves the backup memory and can add failures.
    for (const std::string& failure : emu::TakeBackupSaveErrors()) {
        err << "mirelo-headless: " << failure << '\n';
        status = 2;
    }
    // PrintLogLine writes through LogOut, which points to the caller's stream and must not be used
    // after the return.
    EmuCallbacks = {};
    // A pending signal reaches the handler before this returns, so the next test sees it. The
    // outputs are done by then, and the program ends by the signal instead of returning status.
    stopSignals.Unblock();
    if (StopRequested()) stopSignals.EndByStopSignal();
    return status;
}
