// CPU speed benchmark: runs the benchmark cartridges headless in fast mode
// and reports frames and emulated instructions per second, and, when built
// with the peer, the same cartridges in the peer emulator and the ratio.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "core/machine/emulator.h"

namespace {

constexpr const char* kDefaultCarts[] = {
    "arm_alu_rom",   "arm_alu_iwram",   "arm_ldst_rom",   "arm_ldst_iwram",   "arm_branch_rom",
    "arm_branch_iwram", "thumb_alu_rom", "thumb_alu_iwram", "thumb_ldst_rom", "thumb_ldst_iwram",
    "render_text4",  "render_affine",   "render_mode3",
};
constexpr unsigned kWarmupFrames = 60;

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
    emu::InsertRom(rom.get());
    return rom;
}

struct Result {
    double fps = 0, ips = 0, peerFps = 0;
    bool peer = false;
};

// Frames per second of one timed run.
bool TimeOurs(const std::string& path, unsigned frames, double* fps) {
    const emu::RomPtr rom = StartCart(path);
    if (!rom) return false;
    for (unsigned i = 0; i < kWarmupFrames; ++i) emu::RunFrameFn();
    const double start = ThreadSeconds();
    for (unsigned i = 0; i < frames; ++i) emu::RunFrameFn();
    *fps = frames / (ThreadSeconds() - start);
    emu::RemoveRom();
    return true;
}

bool CountOurs(const std::string& path, unsigned frames, Result* result) {
    // The same frames again, counting instructions.
    const emu::RomPtr rom = StartCart(path);
    if (!rom) return false;
    for (unsigned i = 0; i < kWarmupFrames; ++i) emu::RunFrameFn();
    u64 counted = 0;
    for (unsigned i = 0; i < frames; ++i) emu::RunFrameCounted(&counted);
    emu::RemoveRom();
    result->ips = static_cast<double>(counted) * result->fps / frames;
    return true;
}

bool TimePeer([[maybe_unused]] const std::string& path, [[maybe_unused]] unsigned frames,
              [[maybe_unused]] double* fps) {
#ifdef MIRELO_BENCH_PEER
    if (PeerOpen(path.c_str()) != 0) {
        PeerClose();
        return false;
    }
    PeerRunFrames(kWarmupFrames);
    const double start = ThreadSeconds();
    PeerRunFrames(frames);
    *fps = frames / (ThreadSeconds() - start);
    PeerClose();
    return true;
#else
    return false;
#endif
}

void Usage() {
    std::printf(
        "usage: mirelo-bench [--frames N] [--repeat R] [--no-peer | --only-peer] [CART.gba ...]\n"
        "  Runs each cartridge (default: the benchmark cartridges in %s) for N frames\n"
        "  (default 3000) in fast mode and prints frames and emulated instructions per\n"
        "  second; with the peer built in, also the peer's frames per second and the\n"
        "  ratio ours / peer. Each side is timed R times (default 3), alternating, and\n"
        "  the best run counts. Times are CPU time of the running thread.\n",
        MIRELO_BENCH_CART_DIR);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned frames = 3000;
    unsigned repeat = 3;
    bool peer = true;
    bool ours = true;
    std::vector<std::string> carts;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--only-peer")) {
            ours = false;
        } else if (!std::strcmp(argv[i], "--no-peer")) {
            peer = false;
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
    emu::InstallBuiltinBios();
    std::printf("%-18s %10s %10s %10s %7s\n", "cartridge", "fps", "MIPS", "peer fps", "ratio");
    int status = 0;
    for (const std::string& path : carts) {
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.size() > 4 && name.substr(name.size() - 4) == ".gba") name.resize(name.size() - 4);
        if (name.rfind("bench_", 0) == 0) name.erase(0, 6);
        Result r;
        bool loaded = true;
        for (unsigned i = 0; i < repeat && loaded; ++i) {
            double fps = 0;
            if (ours) loaded = TimeOurs(path, frames, &fps);
            if (fps > r.fps) r.fps = fps;
            if (peer && TimePeer(path, frames, &fps)) {
                r.peer = true;
                if (fps > r.peerFps) r.peerFps = fps;
            }
        }
        if (!loaded || (ours && !CountOurs(path, frames, &r))) {
            std::fprintf(stderr, "mirelo-bench: cannot load %s\n", path.c_str());
            status = 2;
            continue;
        }
        if (r.peer)
            std::printf("%-18s %10.0f %10.1f %10.0f %7.2f\n", name.c_str(), r.fps, r.ips / 1e6, r.peerFps,
                        r.fps / r.peerFps);
        else
            std::printf("%-18s %10.0f %10.1f %10s %7s\n", name.c_str(), r.fps, r.ips / 1e6, "-", "-");
        std::fflush(stdout);
    }
    return status;
}
