// Speed benchmark: runs the benchmark cartridges headless in fast mode and
// reports frames and emulated instructions per second, and, when built with
// the peer, the same cartridges in the peer emulator and the ratio.
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/peer.h"
#include "core/machine/callbacks.h"
#include "core/machine/emulator.h"
#include "tools/headless/png_writer.h"

namespace {

constexpr const char* kDefaultCarts[] = {
    "arm_alu_rom",   "arm_alu_iwram",   "arm_ldst_rom",   "arm_ldst_iwram",   "arm_branch_rom",
    "arm_branch_iwram", "thumb_alu_rom", "thumb_alu_iwram", "thumb_ldst_rom", "thumb_ldst_iwram",
    "render_text4",  "render_affine",   "render_mode3",  "game_sprites",   "game_scroll",  "game_mode1",
    "game_vcount_thumb", "game_vcount_arm", "game_fighter", "game_layers", "reader",
};
constexpr unsigned kWarmupFrames = 60;
// Leaves room for the warm-up and the extra picture frame in an unsigned.
constexpr unsigned kMaxFrames = 1000000000;

#ifdef MIRELO_BENCH_PEER
constexpr bool kPeerBuiltIn = true;
#else
constexpr bool kPeerBuiltIn = false;
#endif

// ---- Scripted keys ----------------------------------------------------------

constexpr u16 kKeyA = 0x001, kKeyUp = 0x040, kKeyDown = 0x080;

// The reader in the packed sample image: opens \Stories\The Lighthouse
// Keeper.txt (the third entry of the root, the only one in its folder),
// then pages down three times and up three times, one page every 16 frames,
// each key held for 4 frames.
u16 ReaderKeys(unsigned frame) {
    static constexpr struct {
        unsigned frame;
        u16 keys;
    } kOpen[] = {{60, kKeyDown}, {68, kKeyDown}, {76, kKeyA}, {90, kKeyA}};
    for (const auto& press : kOpen)
        if (frame >= press.frame && frame < press.frame + 4) return press.keys;
    if (frame < 120) return 0;
    const unsigned t = (frame - 120) % 96;
    if (t % 16 >= 4) return 0;
    return t < 48 ? kKeyDown : kKeyUp;
}

// Keys held in each frame (bit 0 A ... bit 9 L, set = pressed), by the
// cartridge's name; cartridges without a script run without keys.
using KeyScript = u16 (*)(unsigned frame);
KeyScript KeyScriptFor(const std::string& name) { return name == "reader" ? ReaderKeys : nullptr; }

u16 HeldKeys;
void WriteHeldKeys() { emu::SetKeyInput(static_cast<u16>(~HeldKeys & emu::kNoKeysPressed)); }

constexpr unsigned kScreenPixels = 240 * 160;

// Time is the CPU time of this thread, so other load on the machine does not
// count against either emulator.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

emu::RomPtr StartCart(const std::string& path, std::string* why) {
    emu::RomPtr rom = emu::LoadCartridge(path, why);
    if (!rom) return nullptr;
    emu::SelectFastMode();
    HeldKeys = 0;
    emu::InsertRom(rom.get());
    return rom;
}

// Runs frames [first, first + count) with the script's keys.
void RunOurs(unsigned first, unsigned count, KeyScript keys) {
    if (!keys) {
        for (unsigned i = 0; i < count; ++i) emu::RunFrameFn();
        return;
    }
    for (unsigned i = first; i < first + count; ++i) {
        HeldKeys = keys(i);
        emu::RunFrameFn();
    }
}

// What was measured of one cartridge; a side not run stays false.
struct Result {
    double fps = 0, ips = 0, peerFps = 0;
    bool ours = false, peer = false;
};

// Pictures of the last timed frame and of one more frame, BGR555 like the
// frame buffer; empty when not asked for. Two, because the two emulators may
// finish a cartridge's start-up in different frames.
using Picture = std::vector<u16>;
using Pictures = std::array<Picture, 2>;

// Frames per second of one timed run; the pictures go to *pictures when it
// is not null. False, and *why says why, when the cartridge does not load.
bool TimeOurs(const std::string& path, unsigned frames, KeyScript keys, double* fps, Pictures* pictures,
              std::string* why) {
    const emu::RomPtr rom = StartCart(path, why);
    if (!rom) return false;
    RunOurs(0, kWarmupFrames, keys);
    const double start = ThreadSeconds();
    RunOurs(kWarmupFrames, frames, keys);
    *fps = frames / (ThreadSeconds() - start);
    if (pictures) {
        (*pictures)[0].assign(emu::FrameBuffer().begin(), emu::FrameBuffer().end());
        RunOurs(kWarmupFrames + frames, 1, keys);
        (*pictures)[1].assign(emu::FrameBuffer().begin(), emu::FrameBuffer().end());
    }
    emu::RemoveRom();
    return true;
}

bool CountOurs(const std::string& path, unsigned frames, KeyScript keys, Result* result, std::string* why) {
    // The same frames again, counting instructions.
    const emu::RomPtr rom = StartCart(path, why);
    if (!rom) return false;
    RunOurs(0, kWarmupFrames, keys);
    u64 counted = 0;
    for (unsigned i = kWarmupFrames; i < kWarmupFrames + frames; ++i) {
        if (keys) HeldKeys = keys(i);
        emu::RunFrameCounted(&counted);
    }
    emu::RemoveRom();
    result->ips = static_cast<double>(counted) * result->fps / frames;
    return true;
}

#ifdef MIRELO_BENCH_PEER
void RunPeer(unsigned first, unsigned count, KeyScript keys) {
    if (!keys) {
        PeerRunFrames(count);
        return;
    }
    for (unsigned i = first; i < first + count; ++i) {
        PeerSetKeys(keys(i));
        PeerRunFrames(1);
    }
}
#endif

// *why is left empty when the peer gives no reason.
bool TimePeer([[maybe_unused]] const std::string& path, [[maybe_unused]] unsigned frames,
              [[maybe_unused]] KeyScript keys, [[maybe_unused]] double* fps, [[maybe_unused]] Pictures* pictures,
              [[maybe_unused]] std::string* why) {
#ifdef MIRELO_BENCH_PEER
    if (const int error = PeerOpen(path.c_str()); error != 0) {
        PeerClose();
        if (error > 0) *why = std::string("cannot open the file (") + std::strerror(error) + ")";
        return false;
    }
    RunPeer(0, kWarmupFrames, keys);
    const double start = ThreadSeconds();
    RunPeer(kWarmupFrames, frames, keys);
    *fps = frames / (ThreadSeconds() - start);
    if (pictures) {
        for (unsigned i = 0; i < 2; ++i) {
            if (i) RunPeer(kWarmupFrames + frames, 1, keys);
            (*pictures)[i].resize(kScreenPixels);
            PeerPicture((*pictures)[i].data());
        }
    }
    PeerClose();
    return true;
#else
    return false;
#endif
}

unsigned PixelsDiffering(const Picture& a, const Picture& b) {
    unsigned differ = 0;
    for (unsigned i = 0; i < kScreenPixels; ++i) differ += (a[i] & 0x7FFF) != (b[i] & 0x7FFF);
    return differ;
}

// Compares our last frame with the peer's frame before, the same and after,
// writes DIR/NAME.png and the closest of the peer's as DIR/NAME-peer.png,
// and says how many pixels differ. False, with a message, when a picture
// could not be written; the comparison is then not printed.
bool WritePictures(const std::string& dir, const std::string& name, const Pictures& ours, const Pictures& peer) {
    const bool both = !ours[0].empty() && !peer[0].empty();
    // (our picture, the peer's picture, the peer's frame - ours)
    static constexpr int kPairs[3][3] = {{0, 0, 0}, {1, 0, -1}, {0, 1, 1}};
    unsigned best = kScreenPixels + 1;
    int bestPair = 0;
    for (int p = 0; p < 3 && both; ++p) {
        const unsigned differ = PixelsDiffering(ours[kPairs[p][0]], peer[kPairs[p][1]]);
        if (differ < best) {
            best = differ;
            bestPair = p;
        }
    }
    std::string error;
    const Picture& mine = ours[kPairs[bestPair][0]];
    const Picture& theirs = peer[kPairs[bestPair][1]];
    bool written = true;
    if (!mine.empty() && !WriteFramePng(dir + "/" + name + ".png", mine.data(), &error)) {
        std::fprintf(stderr, "mirelo-bench: %s\n", error.c_str());
        written = false;
    }
    if (!theirs.empty() && !WriteFramePng(dir + "/" + name + "-peer.png", theirs.data(), &error)) {
        std::fprintf(stderr, "mirelo-bench: %s\n", error.c_str());
        written = false;
    }
    if (both && written)
        std::printf("%-18s %u of %u pixels differ from the peer's frame %+d\n", name.c_str(), best, kScreenPixels,
                    kPairs[bestPair][2]);
    return written;
}

// A column's figure, or "-" when it was not measured.
std::string Figure(bool measured, const char* format, double value) {
    if (!measured) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void Usage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: mirelo-bench [--frames N] [--repeat R] [--no-peer | --only-peer] [--png DIR]\n"
        "                    [--no-wait-skip] [CART.gba ...]\n"
        "  Runs each cartridge (default: the benchmark cartridges in %s) for N frames\n"
        "  (default 3000) in fast mode and prints frames and emulated instructions per\n"
        "  second; with the peer built in, also the peer's frames per second and the\n"
        "  ratio ours / peer. Each side is timed R times (default 3), alternating, and\n"
        "  the best run counts. Times are CPU time of the running thread. A figure\n"
        "  not measured shows as -.\n"
        "  --no-peer runs ours only, --only-peer the peer only.\n"
        "  --png DIR writes the last frame of the first run of each side as\n"
        "  DIR/NAME.png and DIR/NAME-peer.png (making DIR if need be) and counts the\n"
        "  pixels that differ.\n"
        "  --no-wait-skip runs every iteration of busy-wait loops (the emulator skips\n"
        "  them, exactly, by default).\n"
        "%s",
        MIRELO_BENCH_CART_DIR,
        kPeerBuiltIn ? "This build has the peer (libmgba) built in.\n"
                     : "This build has no peer: libmgba was not found when it was configured.\n");
}

struct Options {
    unsigned frames = 3000;
    unsigned repeat = 3;
    bool peer = true;
    bool ours = true;
    bool waitSkip = true;
    bool help = false;
    std::vector<std::string> carts;
    std::string pngDir;
};

// A whole number from 1 to max, digits only.
bool ParseCount(const char* text, unsigned max, unsigned* value) {
    if (!text || !*text) return false;
    unsigned long long v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + static_cast<unsigned>(*c - '0');
        if (v > max) return false;
    }
    if (v == 0) return false;
    *value = static_cast<unsigned>(v);
    return true;
}

// Returns an error message, or an empty string.
std::string ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--frames") {
            if (!ParseCount(value, kMaxFrames, &o->frames))
                return "--frames needs a number from 1 to " + std::to_string(kMaxFrames);
            ++i;
        } else if (arg == "--repeat") {
            if (!ParseCount(value, kMaxFrames, &o->repeat))
                return "--repeat needs a number from 1 to " + std::to_string(kMaxFrames);
            ++i;
        } else if (arg == "--png") {
            if (!value || !*value) return "--png needs a folder";
            o->pngDir = value;
            ++i;
        } else if (arg == "--only-peer") {
            o->ours = false;
        } else if (arg == "--no-peer") {
            o->peer = false;
        } else if (arg == "--no-wait-skip") {
            o->waitSkip = false;
        } else if (arg == "--help" || arg == "-h") {
            o->help = true;
            return "";
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            o->carts.push_back(arg);
        }
    }
    if (!o->ours && !o->peer) return "--no-peer and --only-peer leave nothing to run";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const std::string problem = ParseOptions(argc, argv, &o);
    if (!problem.empty()) {
        std::fprintf(stderr, "mirelo-bench: %s\n", problem.c_str());
        Usage(stderr);
        return 2;
    }
    if (o.help) {
        Usage(stdout);
        return 0;
    }
    if (!o.ours && !kPeerBuiltIn) {
        std::fprintf(stderr,
                     "mirelo-bench: --only-peer needs the peer, which this build leaves out (scripts/setup --bench "
                     "installs libmgba; then configure and build again)\n");
        return 2;
    }
    if (!o.pngDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(o.pngDir, error);
        if (!std::filesystem::is_directory(o.pngDir)) {
            std::fprintf(stderr, "mirelo-bench: cannot create folder %s: %s\n", o.pngDir.c_str(),
                         error ? error.message().c_str() : "not a folder");
            return 2;
        }
    }
    if (o.carts.empty())
        for (const char* name : kDefaultCarts)
            o.carts.push_back(std::string(MIRELO_BENCH_CART_DIR) + "/bench_" + name + ".gba");

    emu::CoreInit();
    const emu::EmulationLock lock;
    EmuCallbacks = {};
    EmuCallbacks.ReadKeys = WriteHeldKeys;
    emu::InstallBuiltinBios();
    emu::SetWaitLoopSkipping(o.waitSkip);
    std::printf("%-18s %10s %10s %10s %7s\n", "cartridge", "fps", "MIPS", "peer fps", "ratio");
    int status = 0;
    for (const std::string& path : o.carts) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.size() > 4 && name.substr(name.size() - 4) == ".gba") name.resize(name.size() - 4);
        if (name.rfind("bench_", 0) == 0) name.erase(0, 6);
        const KeyScript keys = KeyScriptFor(name);
        Pictures ourPictures, peerPictures;
        // Each side runs while it loads.
        bool ours = o.ours, peer = o.peer && kPeerBuiltIn;
        std::string ourWhy, peerWhy;
        Result r;
        for (unsigned i = 0; i < o.repeat && (ours || peer); ++i) {
            const bool pictures = i == 0 && !o.pngDir.empty();
            double fps = 0;
            if (ours) {
                ours = TimeOurs(path, o.frames, keys, &fps, pictures ? &ourPictures : nullptr, &ourWhy);
                if (ours) r.fps = std::max(r.fps, fps);
            }
            if (peer) {
                peer = TimePeer(path, o.frames, keys, &fps, pictures ? &peerPictures : nullptr, &peerWhy);
                if (peer) r.peerFps = std::max(r.peerFps, fps);
            }
        }
        r.ours = ours && CountOurs(path, o.frames, keys, &r, &ourWhy);
        r.peer = peer;
        auto reason = [](const std::string& why) { return why.empty() ? why : ": " + why; };
        if (o.ours && !r.ours) {
            std::fprintf(stderr, "mirelo-bench: cannot load %s%s\n", path.c_str(), reason(ourWhy).c_str());
            status = 2;
        }
        if (o.peer && kPeerBuiltIn && !r.peer) {
            std::fprintf(stderr, "mirelo-bench: the peer cannot load %s%s\n", path.c_str(), reason(peerWhy).c_str());
            status = 2;
        }
        if (!r.ours && !r.peer) continue;
        std::printf("%-18s %10s %10s %10s %7s\n", name.c_str(), Figure(r.ours, "%.0f", r.fps).c_str(),
                    Figure(r.ours, "%.1f", r.ips / 1e6).c_str(), Figure(r.peer, "%.0f", r.peerFps).c_str(),
                    Figure(r.ours && r.peer, "%.2f", r.fps / r.peerFps).c_str());
        if (!o.pngDir.empty() && !WritePictures(o.pngDir, name, ourPictures, peerPictures)) status = 2;
        std::fflush(stdout);
    }
    return status;
}
