// The four DMA channels.
#pragma once

#include "core/types.h"

// Start timings passed to DmaStart (DMAxCNT_H bits 12-13 in place).
enum : u32 {
    kDmaTimingImmediate = 0x0000,
    kDmaTimingVBlank = 0x1000,
    kDmaTimingHBlank = 0x2000,
    kDmaTimingCapture = 0x3000,
};

void DmaUnitInit();
void DmaReset();
// Starts the channel when it is enabled and its timing is the one given.
void DmaStart(u32 channel, u32 timing);
// Runs one chunk of the first active channel; returns its cycles.
u32 DmaStep();
bool DmaChannelActive(u32 channel);

// I/O hooks, one per channel.
extern void (*const DmaControlHook[4])();
extern void (*const DmaAddressReadHook[4])();

constexpr u32 kDmaStateSize = 64;
void SaveDmaState(u8* block);
bool CheckDmaState(const u8* block);
void LoadDmaState(const u8* block);
