#include "core/machine/dma.h"

#include <cstring>

// First version: no channel ever becomes active; the DMA controller fills
// this in.
void DmaUnitInit() {}
void DmaReset() {}
void DmaStart(u32, u32) {}
u32 DmaStep() { return 1; }
bool DmaChannelActive(u32) { return false; }

namespace {
template <u32 N>
void ControlHook() {}
template <u32 N>
void AddressReadHook() {}
}  // namespace

void (*const DmaControlHook[4])() = {ControlHook<0>, ControlHook<1>, ControlHook<2>, ControlHook<3>};
void (*const DmaAddressReadHook[4])() = {AddressReadHook<0>, AddressReadHook<1>, AddressReadHook<2>,
                                         AddressReadHook<3>};

void SaveDmaState(u8* block) { std::memset(block, 0, kDmaStateSize); }
bool CheckDmaState(const u8*) { return true; }
void LoadDmaState(const u8*) {}
