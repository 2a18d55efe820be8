// Machine states in ".sta" files: an 11-byte header, then the StateImage
// (every unit's block back to back), packed with LzPack.
//
//   0  "MRLS"   4  0   5  format version 2
//   6  1 when the payload is packed (always written so), 0 for a plain image
//   7  u32 payload length, then the payload
//
// The cartridge, its backup memory and the BIOS image are not part of a
// state; it is meant for the cartridge loaded when it is read back.
#pragma once

#include <string>

#include "core/cpu/cpu_state.h"
#include "core/machine/dma.h"
#include "core/machine/irq.h"
#include "core/machine/lcd.h"
#include "core/machine/memory.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/timers.h"
#include "core/types.h"

constexpr u32 kStateHeaderSize = 11;
constexpr u8 kStateFormatVersion = 2;

// The StateImage: each unit's block back to back, in load order. The memory
// block (with the I/O registers) comes before the LCD block, whose reader
// picks the next LCD event from VCOUNT and DISPSTAT; the scheduler block
// comes after the timer block, so the countdowns it holds win over any event
// the timer reader requests.
constexpr u32 kCpuBlockOffset = 0;
constexpr u32 kPowerBlockOffset = kCpuBlockOffset + kCpuStateSize;
constexpr u32 kMemoryBlockOffset = kPowerBlockOffset + kPowerStateSize;
constexpr u32 kLcdBlockOffset = kMemoryBlockOffset + kMemoryStateSize;
constexpr u32 kTimerBlockOffset = kLcdBlockOffset + kLcdStateSize;
constexpr u32 kSchedulerBlockOffset = kTimerBlockOffset + kTimerStateSize;
constexpr u32 kIrqBlockOffset = kSchedulerBlockOffset + kSchedulerStateSize;
constexpr u32 kDmaBlockOffset = kIrqBlockOffset + kIrqStateSize;
constexpr u32 kSoundBlockOffset = kDmaBlockOffset + kDmaStateSize;
constexpr u32 kStateImageSize = kSoundBlockOffset + kSoundStateSize;
static_assert(kStateImageSize == 430666, "the blocks must add up to the state image of format version 2");
static_assert(kMemoryBlockOffset == 422 && kLcdBlockOffset == 430502 && kTimerBlockOffset == 430504 &&
                  kSchedulerBlockOffset == 430571 && kDmaBlockOffset == 430588 && kSoundBlockOffset == 430652,
              "block offsets of format version 2");

// Results of LoadState.
enum : int {
    kStateLoaded = 1,
    kStateCannotOpen = -1,   // the file cannot be opened
    kStateBadHeader = -2,    // fewer than 11 header bytes, or not "MRLS"
    kStateBadVersion = -3,   // byte 4 not 0, byte 5 not 2, or a packing flag other than 0 and 1
    kStateBadPayload = -4,   // wrong payload length, short read, damaged packing, bytes after the payload
    kStateBadMachine = -5,   // the image holds a machine state this machine cannot run
};

// 1 written; 0 when the file cannot be created or written (an existing file
// of that name is then left as it was), with the reason in *why when given.
int SaveState(const char* path, std::string* why = nullptr);
// One of the results above, with the reason for a failure in *why when given
// (the header field, the payload's problem, or the block and field that hold
// a value this machine cannot run). Every check passes before anything of
// the machine changes: a failed load leaves the running machine untouched.
int LoadState(const char* path, std::string* why = nullptr);

// The image in memory, for tests and tools: fill it from the machine, check
// it, and load a checked image into the machine.
void BuildStateImage(u8* image);
bool CheckStateImage(const u8* image, std::string* why = nullptr);
void ApplyStateImage(const u8* image);
