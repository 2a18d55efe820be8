/* The peer emulator of the benchmark (see peer_mgba.c). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* 0 on success; the errno of a file it cannot open; else -1. */
int PeerOpen(const char* path);
void PeerRunFrames(unsigned count);
/* Keys held from now on: bit 0 A ... bit 9 L, set = pressed. */
void PeerSetKeys(unsigned keys);
/* The last frame, 240 x 160 pixels of BGR555 (red in bits 0-4). */
void PeerPicture(unsigned short* out);
void PeerClose(void);

#ifdef __cplusplus
}
#endif
