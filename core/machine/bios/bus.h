/* Memory access of the BIOS calls written in C. Every access goes through
   the emulated bus with exactly the width named here: VRAM takes no byte
   writes and I/O registers count their accesses, so the compiler must
   neither merge nor split them. */
#pragma once

#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int16_t s16;
typedef int32_t s32;

static inline u32 Rd8(u32 a) { return *(volatile const u8*)a; }
static inline u32 Rd16(u32 a) { return *(volatile const u16*)a; }
static inline u32 Rd32(u32 a) { return *(volatile const u32*)a; }
static inline s32 Rd16s(u32 a) { return *(volatile const s16*)a; }
static inline void Wr8(u32 a, u32 v) { *(volatile u8*)a = (u8)v; }
static inline void Wr16(u32 a, u32 v) { *(volatile u16*)a = (u16)v; }
static inline void Wr32(u32 a, u32 v) { *(volatile u32*)a = v; }
