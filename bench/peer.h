/* The peer emulator of the benchmark (see peer_mgba.c). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int PeerOpen(const char* path); /* 0 on success */
void PeerRunFrames(unsigned count);
void PeerClose(void);

#ifdef __cplusplus
}
#endif
