// A machine with a few instructions placed in memory and the CPU pointed at
// them, for executing single instructions and checking registers, flags,
// memory and cycles.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/memory.h"
#include "tests/support/machine_fixture.h"

class CpuTest : public MachineTest {
protected:
    static constexpr u32 kIwramCode = 0x03000100;
    static constexpr u32 kRomCode = 0x08000000;

    // ARM words at address (IWRAM, EWRAM or ROM), then the PC at the first.
    // ROM code replaces the cartridge and resets the machine first.
    void LoadArm(u32 address, std::initializer_list<u32> words) {
        std::vector<u32> w(words);
        if (address >> 24 >= 0x08) {
            std::vector<u8> bytes;
            for (u32 v : w)
                for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
            Insert(bytes);
        } else {
            for (size_t i = 0; i < w.size(); ++i) StoreLe32(HostPtr(address + 4 * static_cast<u32>(i)), w[i]);
        }
        Cpsr &= ~kFlagT;
        CurBank[15] = address;
        RefillPipeline();
    }
    void LoadThumb(u32 address, std::initializer_list<u16> halves) {
        std::vector<u16> h(halves);
        if (address >> 24 >= 0x08) {
            std::vector<u8> bytes;
            for (u16 v : h) {
                bytes.push_back(static_cast<u8>(v));
                bytes.push_back(static_cast<u8>(v >> 8));
            }
            Insert(bytes);
        } else {
            for (size_t i = 0; i < h.size(); ++i) StoreLe16(HostPtr(address + 2 * static_cast<u32>(i)), h[i]);
        }
        Cpsr |= kFlagT;
        CurBank[15] = address;
        RefillPipeline();
    }
    u32 Step() { return CpuStepFast(); }
    u32& R(u32 n) { return CurBank[n]; }
    bool Flag(u32 bit) const { return (Cpsr & bit) != 0; }
    void SetNZCV(u32 nzcv) { Cpsr = (Cpsr & 0x0FFFFFFF) | (nzcv << 28); }
    u32 Nzcv() const { return Cpsr >> 28; }
    u32 Word(u32 address) const { return PeekMemory32(address); }
};
