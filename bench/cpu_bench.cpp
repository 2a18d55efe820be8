// Speed benchmark: runs the benchmark cartridges headless in fast mode and
// reports frames and emulated instructions per second, and, when built with
// the peer, the same cartridges in the peer emulator and the ratio.
#include <time.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

emu::RomPtr StartCart(const std::string& path) {
    emu::RomPtr rom = emu::LoadCartridge(path, nullptr);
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

struct Result {
    double fps = 0, ips = 0, peerFps = 0;
    bool peer = false;
};

// Pictures of the last timed frame and of one more frame, BGR555 like the
// frame buffer; empty when not asked for. Two, because the two emulators may
// finish a cartridge's start-up in different frames.
using Picture = std::vector<u16>;
using Pictures = std::array<Picture, 2>;

// Frames per second of one timed run; the pictures go to *pictures when it
// is not null.
bool TimeOurs(const std::string& path, unsigned frames, KeyScript keys, double* fps, Pictures* pictures) {
    const emu::RomPtr rom = StartCart(path);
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

bool CountOurs(const std::string& path, unsigned frames, KeyScript keys, Result* result) {
    // The same frames again, counting instructions.
    const emu::RomPtr rom = StartCart(path);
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

bool TimePeer([[maybe_unused]] const std::string& path, [[maybe_unused]] unsigned frames,
              [[maybe_unused]] KeyScript keys, [[maybe_unused]] double* fps, [[maybe_unused]] Pictures* pictures) {
#ifdef MIRELO_BENCH_PEER
    if (PeerOpen(path.c_str()) != 0) {
        PeerClose();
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
// and says how many pixels differ.
void WritePictures(const std::string& dir, const std::string& name, const Pictures& ours, const Pictures& peer) {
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
    if (!mine.empty() && !WriteFramePng(dir + "/" + name + ".png", mine.data(), &error))
        std::fprintf(stderr, "mirelo-bench: %s\n", error.c_str());
    if (!theirs.empty() && !WriteFramePng(dir + "/" + name + "-peer.png", theirs.data(), &error))
        std::fprintf(stderr, "mirelo-bench: %s\n", error.c_str());
    if (both)
        std::printf("%-18s %u of %u pixels differ from the peer's frame %+d\n", name.c_str(), best, kScreenPixels,
                    kPairs[bestPair][2]);
}

void Usage() {
    std::printf(
        "usage: mirelo-bench [--frames N] [--repeat R] [--no-peer | --only-peer] [--png DIR]\n"
        "                    [--no-wait-skip] [CART.gba ...]\n"
        "  Runs each cartridge (default: the benchmark cartridges in %s) for N frames\n"
        "  (default 3000) in fast mode and prints frames and emulated instructions per\n"
        "  second; with the peer built in, also the peer's frames per second and the\n"
        "  ratio ours / peer. Each side is timed R times (default 3), alternating, and\n"
        "  the best run counts. Times are CPU time of the running thread.\n"
        "  --png DIR writes the last frame of the first run of each side as\n"
        "  DIR/NAME.png and DIR/NAME-peer.png and counts the pixels that differ.\n"
        "  --no-wait-skip runs every iteration of busy-wait loops (the emulator skips\n"
        "  them, exactly, by default).\n",
        MIRELO_BENCH_CART_DIR);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned frames = 3000;
    unsigned repeat = 3;
    bool peer = true;
    bool ours = true;
    bool waitSkip = true;
    std::vector<std::string> carts;
    std::string pngDir;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
            pngDir = argv[++i];
        } else if (!std::strcmp(argv[i], "--only-peer")) {
            ours = false;
        } else if (!std::strcmp(argv[i], "--no-peer")) {
            peer = false;
        } else if (!std::strcmp(argv[i], "--no-wait-skip")) {
            waitSkip = false;
        } else if (argv[i][0] == '-') {
            Usage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        } else {
            carts.emplace_back(argv[i]);
        }
    }
    if (frames == 0 || repeat == 0) {
        Usage();
        return 2;
    }
    if (carts.empty())
        for (const char* name : kDefaultCarts) carts.push_back(std::string(MIRELO_BENCH_CART_DIR) + "/bench_" + name + ".gba");

    emu::CoreInit();
    const emu::EmulationLock lock;
    EmuCallbacks = {};
    EmuCallbacks.ReadKeys = WriteHeldKeys;
    emu::InstallBuiltinBios();
    emu::SetWaitLoopSkipping(waitSkip);
    std::printf("%-18s %10s %10s %10s %7s\n", "cartridge", "fps", "MIPS", "peer fps", "ratio");
    int status = 0;
    for (const std::string& path : carts) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.size() > 4 && name.substr(name.size() - 4) == ".gba") name.resize(name.size() - 4);
        if (name.rfind("bench_", 0) == 0) name.erase(0, 6);
        const KeyScript keys = KeyScriptFor(name);
        Result r;
        Pictures ourPictures, peerPictures;
        bool loaded = true;
        for (unsigned i = 0; i < repeat && loaded; ++i) {
            const bool pictures = i == 0 && !pngDir.empty();
            double fps = 0;
            if (ours) loaded = TimeOurs(path, frames, keys, &fps, pictures ? &ourPictures : nullptr);
            if (fps > r.fps) r.fps = fps;
            if (peer && TimePeer(path, frames, keys, &fps, pictures ? &peerPictures : nullptr)) {
                r.peer = true;
                if (fps > r.peerFps) r.peerFps = fps;
            }
        }
        if (!loaded || (ours && !CountOurs(path, frames, keys, &r))) {
            std::fprintf(stderr, "mirelo-bench: cannot load %s\n", path.c_str());
            status = 2;
            continue;
        }
        if (r.peer)
            std::printf("%-18s %10.0f %10.1f %10.0f %7.2f\n", name.c_str(), r.fps, r.ips / 1e6, r.peerFps,
                        r.fps / r.peerFps);
        else
            std::printf("%-18s %10.0f %10.1f %10s %7s\n", name.c_str(), r.fps, r.ips / 1e6, "-", "-");
        if (!pngDir.empty()) WritePictures(pngDir, name, ourPictures, peerPictures);
        std::fflush(stdout);
    }
    return status;
}
