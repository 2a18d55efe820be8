/* The peer emulator for the speed comparison: Debian's libmgba through its
   installed public C API. Runs a cartridge without a BIOS file, video into a
   private buffer, no sound output and no log output. */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>

#include <mgba-util/vfs.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/gba/core.h>

#include "peer.h"

/* PeerOpen creates the one core that the other calls share. PeerRunFrames and PeerSetKeys use it
   unchecked, so they need a successful PeerOpen first. */
static struct mCore* Core;
static color_t* Video;
static unsigned VideoWidth, VideoHeight;

static void Quiet(struct mLogger* logger, int category, enum mLogLevel level, const char* format, va_list args) {
    (void)logger;
    (void)category;
    (void)level;
    (void)format;
    (void)args;
}
static struct mLogger QuietLogger = {Quiet, NULL};

int PeerOpen(const char* path) {
    mLogSetDefaultLogger(&QuietLogger);
    Core = GBACoreCreate();
    if (!Core || !Core->init(Core)) return -1;
    mCoreInitConfig(Core, NULL);
    Core->desiredVideoDimensions(Core, &VideoWidth, &VideoHeight);
    Video = calloc((size_t)VideoWidth * VideoHeight, sizeof(color_t));
    if (!Video) return -1;
    /* The stride counts pixels, not bytes; PeerPicture steps from row to row by the same width. */
    Core->setVideoBuffer(Core, Video, VideoWidth);
    /* Cleared so that a failed open that sets no errno returns -1 and not an older error. */
    errno = 0;
    struct VFile* vf = VFileOpen(path, O_RDONLY);
    if (!vf) return errno > 0 ? errno : -1;
    if (!Core->loadROM(Core, vf)) return -1;
    Core->reset(Core);
    return 0;
}

void PeerRunFrames(unsigned count) {
    for (unsigned i = 0; i < count; ++i) Core->runFrame(Core);
}

void PeerSetKeys(unsigned keys) { Core->setKeys(Core, keys); }

void PeerPicture(unsigned short* out) {
    for (unsigned y = 0; y < 160; ++y)
        for (unsigned x = 0; x < 240; ++x) {
            unsigned short c = 0;
            /* The output is 240 x 160 whatever size the core draws; pixels outside its picture
               become 0. */
            if (x < VideoWidth && y < VideoHeight) {
#ifdef COLOR_16_BIT
                c = Video[y * VideoWidth + x];
#else
                const color_t p = Video[y * VideoWidth + x];
                /* Keeps the top five bits of each 8-bit channel: 0xFF8040 gives red 8, green 16
                   and blue 31, packed as 0x7E08. */
                c = (unsigned short)(((p >> 3) & 0x1F) | ((p >> 11) & 0x1F) << 5 | ((p >> 19) & 0x1F) << 10);
#endif
            }
            out[y * 240 + x] = c;
        }
}

void PeerClose(void) {
    if (Core) {
        /* The configuration is part of the core, so it is released while the core still exists. */
        mCoreConfigDeinit(&Core->config);
        Core->deinit(Core);
    }
    Core = NULL;
    free(Video);
    Video = NULL;
}
