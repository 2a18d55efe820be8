// The four DMA channels. The channel registers (I/O) are also the working
// registers: SAD and DAD advance in place and CNT_L counts down in place
// while a channel transfers. A record per channel keeps what a program set up
// for the reload at the end, the active flag and the cost of one unit.
#pragma once

#include <string>

#include "core/types.h"

// DMAxCNT_H bits: the address modes (destination bits 5-6, source 7-8),
// repeat, 32-bit units, interrupt at the end, enable.
constexpr u16 DmaDestMode(u32 mode) { return static_cast<u16>(mode << 5); }
constexpr u16 DmaSourceMode(u32 mode) { return static_cast<u16>(mode << 7); }
constexpr u16 kDmaRepeat = 0x0200;
constexpr u16 kDmaWords = 0x0400;
constexpr u16 kDmaIrq = 0x4000;
constexpr u16 kDmaEnable = 0x8000;
// Address modes: increment, decrement, fixed, and increment then reload
// (destination only).
enum : u32 { kDmaIncrement = 0, kDmaDecrement = 1, kDmaFixed = 2, kDmaReload = 3 };

// Start timings passed to DmaStart (DMAxCNT_H bits 12-13 in place).
enum : u32 {
    kDmaTimingImmediate = 0x0000,
    kDmaTimingVBlank = 0x1000,
    kDmaTimingHBlank = 0x2000,
    kDmaTimingCapture = 0x3000,
};

// What a program reads from SAD and DAD; a start that finds it in a register
// takes the address from the record instead.
constexpr u32 kDmaReloadMarker = 0xF7FFF7FF;
// ReloadSrc of a repeating transfer that keeps its addresses at the end.
constexpr u32 kDmaKeepAddresses = 0xFFFFFFFF;

struct DmaChannelState {
    u32 ReloadSrc;  // SAD as set up at the last start, or kDmaKeepAddresses
    u32 ReloadDst;  // DAD as set up at the last start
    u16 ReloadCount;
    u8 Active;
    u32 CyclesPerUnit;
};

// The DMA controller's own state. Other units reach it through the functions
// below; tests read and set it directly.
struct DmaUnit {
    DmaChannelState Channels[4] = {};
    u8 EepromArmed = 1;  // channel 3 drives the serial EEPROM once per transfer
    // A source held for a sound or capture channel (repeat with special
    // timing), so that stopping and restarting it without a new SAD write
    // starts again from the address it was set up with, while the transfers
    // advance SAD in place.
    u8 HeldSourceValid[4] = {};
    u32 HeldSource[4] = {};
};
extern DmaUnit Dma;

// Register offsets of channel n.
constexpr u32 DmaSadOffset(u32 n) { return 0xB0 + 12 * n; }
constexpr u32 DmaDadOffset(u32 n) { return 0xB4 + 12 * n; }
constexpr u32 DmaCntLOffset(u32 n) { return 0xB8 + 12 * n; }
constexpr u32 DmaCntHOffset(u32 n) { return 0xBA + 12 * n; }

void DmaUnitInit();
void DmaReset();
// Starts the channel when it is enabled with the timing given.
void DmaStart(u32 channel, u32 timing);
// A sound FIFO runs low (channels 1 and 2); true when a transfer started.
bool DmaSoundRequest(u32 channel);
// One chunk of the first active channel (0 first); returns its cycles.
u32 DmaStep();
// One chunk of the given channel; returns its cycles.
u32 DmaStep(u32 channel);
// Moves units by the modes of control and advances *sad and *dad.
void DmaTransfer(u16 control, u32* sad, u32* dad, u32 units);
// Cost of one unit between the two addresses.
u32 DmaUnitCost(u32 sad, u32 dad, bool words);
bool DmaChannelActive(u32 channel);
// The host-memory copy loops are on by default; tests turn them off to
// compare their results with the unit-by-unit loops.
void DmaSetFastLoops(bool on);

// I/O hooks, one per channel: writes of SAD (low half), DAD and CNT start
// the channel; writes of SAD's high half only update a held source; reads of
// SAD and DAD show the marker.
template <u32 N>
void DmaControlHook();
template <u32 N>
void DmaSourceWriteHook();
template <u32 N>
void DmaSourceHighWriteHook();
template <u32 N>
void DmaAddressReadHook();

constexpr u32 kDmaStateSize = 64;
void SaveDmaState(u8* block);
// False when the block is not one this machine can run (changes nothing).
bool CheckDmaState(const u8* block, std::string* why = nullptr);
void LoadDmaState(const u8* block);
// A channel of the block is transferring.
bool DmaStateAnyActive(const u8* block);
