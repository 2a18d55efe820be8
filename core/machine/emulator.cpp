// The boundary's entries that are not defined by the unit they belong to:
// most forward to the machine's own functions and turn their results into
// the boundary's types. Peeks, pokes, memory dumps and imports live in
// memory.cpp; the I/O register table in io.cpp.
#include "core/machine/emulator.h"

#include <new>

#include "core/cpu/cpu_state.h"
#include "core/cpu/cpu_step.h"
#include "core/machine/backup.h"
#include "core/machine/bios.h"
#include "core/machine/debug_exec.h"
#include "core/machine/elf_image.h"
#include "core/machine/io.h"
#include "core/machine/irq.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/memory.h"
#include "core/machine/renderer.h"
#include "core/machine/rom_image.h"
#include "core/machine/savestate.h"
#include "core/machine/scheduler.h"
#include "core/machine/sound_fifo.h"
#include "core/machine/wait_loop.h"

// The boundary header repeats constants of the core, and the asserts below hold each pair
// together, so a change on one side stops the build. FrameBuffer sizes its span with kScreenWidth
// * kScreenHeight and relies on this pair.
static_assert(emu::kScreenWidth == ::kScreenWidth && emu::kScreenHeight == ::kScreenHeight);
static_assert(emu::kBiosSize == ::kBiosSize);
// WriteCpsrBits hands its mask to the core without translating it, so the boundary's flag bits
// must sit exactly where the core's do.
static_assert(emu::kCpsrN == kFlagN && emu::kCpsrZ == kFlagZ && emu::kCpsrC == kFlagC && emu::kCpsrV == kFlagV &&
              emu::kCpsrI == kFlagI && emu::kCpsrF == kFlagF && emu::kCpsrT == kFlagT);
// GetLogCategories returns the core's category bits as they are, so both sets must use the same
// positions.
static_assert(emu::kLogInf == LogInf && emu::kLogSwi == LogSwi && emu::kLogDma == LogDma && emu::kLogIrq == LogIrq &&
              emu::kLogDbg == LogDbg && emu::kLogPwr == LogPwr && emu::kLogSnd == LogSnd &&
              emu::kLogAll == kLogConsoleCategories);
static_assert(emu::kTileSheetWidth * emu::kTileSheetHeight == 128 * 256);

namespace emu {

namespace {

// EmulationLock locks this through EmulationMutex. A std::mutex is not recursive: a function here
// that locked it while its caller holds it would deadlock.
std::mutex TheEmulationMutex;

// The instruction count of RunFrameCounted.
u64* CountedInstructions;
// Stands in for the step function of the debug loop. It takes no arguments, so the counter reaches
// it through CountedInstructions, which RunFrameCounted must set before the loop starts.
u32 CountingStep() {
    ++*CountedInstructions;
    return CpuStepFast();
}

// Gives the general reason for a result; LoadState adds the reader's own detail to it.
const char* StateLoadProblem(StateLoad result) {
    switch (result) {
        case StateLoad::Loaded: return "";
        case StateLoad::CannotOpen: return "the file cannot be opened";
        case StateLoad::BadHeader: return "the file is not a machine state";
        case StateLoad::BadVersion: return "the state was written in another format version";
        case StateLoad::BadPayload: return "the state is damaged or cut short";
        case StateLoad::BadMachine: return "the state holds a machine this machine cannot run";
    }
    // Reached when the number LoadState casts has no enumerator, such as 0.
    return "";
}

}  // namespace

// ---- Start-up and lock ----

void CoreInit() { ::CoreInit(); }
// The leading :: is needed here and in the other forwarders that share a name with a core
// function: without it the call would find the function in emu and recurse without end.
void CoreShutdown() { ::CoreShutdown(); }
std::mutex& EmulationMutex() { return TheEmulationMutex; }

// ---- Cartridge ----

void RomImageDeleter::operator()(RomImage* rom) const { delete rom; }

RomPtr LoadCartridge(const std::string& path, std::string* why) {
    // The nothrow form gives null when there is no memory for the object, which the next test
    // turns into a reason.
    RomPtr rom(new (std::nothrow) RomImage);
    if (!rom) {
        if (why) *why = "out of memory";
        return nullptr;
    }
    if (rom->Load(path) != 0) {
        // The text must be copied before the return, because the return destroys rom and its error
        // with it.
        if (why) *why = rom->error;
        return nullptr;
    }
    return rom;
}

RomPtr CreateBlankCartridge(u32 bits, std::string* why) {
    RomPtr rom(new (std::nothrow) RomImage);
    // CreateBlank runs only when the allocation succeeded; either failure falls through to the
    // shared reason below.
    if (rom && rom->CreateBlank(bits) == 0) return rom;
    // The reason is worked out from the size, not from the step that failed. 0x8000 bits are
    // 0x1000 bytes, far below the limit, so a failure there reads as out of memory; a size exactly
    // at the limit is not above it.
    if (why) *why = (bits >> 3) > kMaxRomSize ? "the size is above the 32 MB a cartridge can have" : "out of memory";
    return nullptr;
}

RomHeader ReadRomHeader(const RomImage& rom) {
    // Bytes beyond a short image read as 0.
    auto byte = [&](u32 offset) -> u8 { return offset < rom.size ? rom.data[offset] : 0; };
    RomHeader h;
    for (u32 i = 0; i < h.title.size(); ++i) h.title[i] = byte(0xA0 + i);
    for (u32 i = 0; i < h.gameCode.size(); ++i) h.gameCode[i] = byte(0xAC + i);
    // Halfwords are stored low byte first: the bytes 0x30, 0x31 give 0x3130.
    h.makerCode = static_cast<u16>(byte(0xB0) | (byte(0xB1) << 8));
    h.fixedValue = byte(0xB2);
    h.unitCode = byte(0xB3);
    h.deviceType = byte(0xB4);
    h.version = byte(0xBC);
    h.complement = byte(0xBD);
    h.checksum = static_cast<u16>(byte(0xBE) | (byte(0xBF) << 8));
    // Computed from the image, while complement above is the stored byte, so a caller can show
    // both when they differ.
    h.expectedComplement = rom.HeaderComplement();
    h.headerOk = rom.HeaderOk() != 0;
    // The last header byte is at 0xBF, so an image of 0xBF bytes is still one short.
    h.complete = rom.size >= 0xC0;
    h.size = rom.size;
    h.path = rom.path;
    h.backupPath = rom.backupPath;
    return h;
}

// The reference points into the cartridge and dies with it; a caller that needs the path longer
// must copy it.
const std::string& CartridgePath(const RomImage& rom) { return rom.path; }

std::vector<SourceLineTable> CartridgeLineTables(const RomImage& rom) {
    std::vector<SourceLineTable> tables;
    if (!rom.elf) return tables;
    // File name, lines and addresses are copied, so the tables stay valid after the cartridge is
    // deleted.
    for (const LineTableRecord& record : rom.elf->records) tables.push_back({record.file, record.lines, record.addresses});
    return tables;
}

const std::vector<std::string>& CartridgeNotes(const RomImage& rom) { return rom.notes; }

void InsertRom(RomImage* rom) { ::InsertRom(rom); }
void RemoveRom() { ::CoreShutdown(); }
bool HasCartridge() { return CurrentCartridge() != nullptr; }
void RaiseCartIrq() { ::RaiseCartIrq(); }

// ---- Running ----

void GbaReset() { ::GbaReset(); }
FrameResult RunFrameFn() { return RunModeFrame() == 0 ? FrameResult::Finished : FrameResult::Stopped; }
u64 CyclesRun() { return Scheduler.ElapsedCycles; }
void SelectFastMode() { ::SelectFastMode(); }
void SelectDebugMode() { ::SelectDebugMode(); }
bool InDebugMode() { return ::InDebugMode(); }

StepResult DebugStep(StepKind kind) {
    u32 result = kStepDone;
    switch (kind) {
        case StepKind::Instruction: result = StepInstruction(); break;
        case StepKind::Over: result = StepOver(); break;
        case StepKind::Line: result = RunToNextLine(); break;
        // RunFrameDebug answers zero or nonzero, not a kStep code, so it is translated first. A
        // Frame step therefore never reports Limit.
        case StepKind::Frame: result = RunFrameDebug() == 0 ? kStepDone : kStepStopped; break;
    }
    switch (result) {
        case kStepDone: return StepResult::Done;
        case kStepStopped: return StepResult::Stopped;
        default: return StepResult::Limit;
    }
}

void SetBreakpoint(u32 address) { ::SetBreakpoint(address); }
// One address value is reserved to mean no breakpoint; Breakpoint turns it back into an empty
// optional.
void ClearBreakpoint() { ::SetBreakpoint(kNoBreakpoint); }
std::optional<u32> Breakpoint() {
    if (::Breakpoint() == kNoBreakpoint) return std::nullopt;
    return ::Breakpoint();
}

// The count is added to *instructions, which is not cleared here: the caller sets the starting
// value, and several frames can share one total. The pointer must not be null.
FrameResult RunFrameCounted(u64* instructions) {
    CountedInstructions = instructions;
    const u32 result = RunFrameDebugWith(CountingStep);
    return result == 0 ? FrameResult::Finished : FrameResult::Stopped;
}

// ---- BIOS ----

void InstallBuiltinBios() { BiosImage.InstallBuiltinBios(); }

bool LoadBiosFile(const std::string& path, std::string* why) { return BiosImage.LoadBiosFile(path.c_str(), why) == 0; }

bool CheckBiosFile(const std::string& path, std::string* why) {
    return BiosImageArea::CheckBiosFile(path.c_str(), why) == 0;
}

bool BiosIsBuiltin() { return BiosImage.IsBuiltin != 0; }

// ---- Switches ----

void SetBootFromBios(bool on) { ::SetBootFromBios(on); }
bool BootFromBios() { return BootsFromBios(); }
void SetSoundEnabled(bool on) { ::SetSoundEnabled(on); }
bool SoundEnabled() { return SoundIsEnabled(); }

void SetLogCategories(LogCategories c) {
    // SetLogFlags takes one 0 or 1 per category, by position, so the order of the arguments below
    // matters. With c = 0x05 the Inf and Dma flags are 1 and the rest 0.
    auto bit = [c](LogCategories k) -> u8 { return (c & k) ? 1 : 0; };
    SetLogFlags(bit(kLogInf), bit(kLogSwi), bit(kLogDma), bit(kLogIrq), bit(kLogDbg), bit(kLogPwr), bit(kLogSnd));
}

LogCategories GetLogCategories() { return LogCategoriesOn() & kLogAll; }

void SetLogFifo(bool on) { ::SetLogFifo(on ? 1 : 0); }
bool GetLogFifo() {
    u8 on = 0;
    ::GetLogFifo(&on);
    return on != 0;
}

void SetSkipFrame(bool on) { ::SetSkipFrame(on); }
bool SkipFrame() { return FrameSkipped(); }

void SetWaitLoopSkipping(bool on) { WaitLoops.Enabled = on; }
bool WaitLoopSkipping() { return WaitLoops.Enabled; }
u64 WaitLoopIterationsSkipped() { return WaitLoops.IterationsSkipped; }

// ---- Picture ----

std::span<const u16> FrameBuffer() { return {&::FrameBuffer[0][0], kScreenWidth * kScreenHeight}; }

// RendererLiveState is only declared in the header, so constructor and destructor are defined
// here, where unique_ptr can see the full type it must delete.
ScopedRendererState::ScopedRendererState() : saved_(new RendererLiveState(SaveRendererLiveState())) {}
// The body runs before saved_ is destroyed, so the state is still there to copy back. Nested
// scopes restore the innermost state first.
ScopedRendererState::~ScopedRendererState() { RestoreRendererLiveState(*saved_); }

void ComposeTiledLine(u16* dest, u32 line, LayerSet layers) {
    // The line is unsigned, so a negative value passed in wraps to a large one and is refused too;
    // dest is then left untouched.
    if (line >= kScreenHeight) return;
    // The composer takes only layer switches, so destination and line must be set before it is
    // called.
    SetComposeLine(dest, line);
    auto on = [layers](LayerSet k) -> u8 { return (layers & k) ? 1 : 0; };
    ::ComposeTiledLine(on(kLayerBg0), on(kLayerBg1), on(kLayerBg2), on(kLayerBg3), on(kLayerObj), on(kLayerWin0),
                       on(kLayerWin1), on(kLayerObjWin));
}

void ComposeBitmapLine(u16* dest, u32 line, LayerSet layers) {
    if (line >= kScreenHeight) return;
    SetComposeLine(dest, line);
    // Only three switches count here: layers = 0xFF draws the same as 0x94.
    auto on = [layers](LayerSet k) -> u8 { return (layers & k) ? 1 : 0; };
    ::ComposeBitmapLine(on(kLayerBg2), on(kLayerObj), on(kLayerObjWin));
}

void AdvanceComposeLine() { AdvanceComposeRefs(); }

// Block and bank wrap instead of failing: block 5 draws block 1, bank 17 draws bank 1.
void DrawTileSheet(u16* sheet, bool is256, u32 block, u32 bank) {
    ::DrawTileSheet(sheet, is256 ? 1 : 0, static_cast<u8>(block & 3), static_cast<u8>(bank & 15));
}

// Only the block is masked; width, height and mapOffset pass unchanged, so the caller must keep
// them in range and image large enough.
void DrawBgMap(u16* image, u32 width, u32 height, bool affine, bool is256, u32 mapOffset, u32 block) {
    ::DrawBgMap(image, width, height, affine ? 1 : 0, is256 ? 1 : 0, mapOffset, static_cast<u8>(block & 3));
}

// Each entry is 8 bytes, so index 127 starts at byte 1016 and ends with the 1 KB of OAM; index 128
// wraps to sprite 0.
void DrawOamSprite(u16* image, u32 index) { ::DrawOamSprite(image, ::Oam + 8 * (index & 127)); }

SpriteSize SpriteSizeOf(u16 attr0, u16 attr1) {
    const u32 i = ObjSizeIndex(attr0, attr1);
    return {ObjWidthTable[i], ObjHeightTable[i]};
}

// ---- Savestates and backup memory ----

bool SaveState(const std::string& path, std::string* why) { return ::SaveState(path.c_str(), why) == 1; }

StateLoad LoadState(const std::string& path, std::string* why) {
    std::string detail;
    // The reader's number is cast unchecked, which is why the StateLoad values must equal its
    // result codes.
    const auto result = static_cast<StateLoad>(::LoadState(path.c_str(), &detail));
    // When asked for, *why is written on success too, as an empty text. A damaged file with a
    // detail gives "the state is damaged or cut short: " followed by that detail.
    if (why) {
        // The opener's own reason says that the file cannot be opened.
        if (result == StateLoad::CannotOpen && !detail.empty())
            *why = detail;
        else if (result != StateLoad::Loaded && !detail.empty())
            *why = std::string(StateLoadProblem(result)) + ": " + detail;
        else
            *why = StateLoadProblem(result);
    }
    return result;
}

std::vector<std::string> TakeBackupSaveErrors() { return ::TakeBackupSaveErrors(); }

// ---- CPU view ----

CpuView ReadCpu() {
    CpuView v;
    for (u32 i = 0; i < 16; ++i) v.r[i] = CurrentRegister(i);
    v.cpsr = CpuCpsr();
    // spsr has a value only when CurrentSpsr returns true; otherwise v.spsr stays empty.
    if (u32 spsr; CurrentSpsr(&spsr)) v.spsr = spsr;
    v.mode = CpuMode();
    // Room for a three-letter mode name and its terminating zero.
    char name[4];
    CpuModeName(name);
    v.modeName = name;
    v.thumb = InThumbState();
    v.currentInstruction = CurrentInstructionAddress();
    v.opcode = HeldOpcode();
    v.lcdLine = IoGet16(kRegVCount);
    return v;
}

void WriteRegister(u32 index, u32 value) {
    // r15 needs the refill that SetPc brings, so it is not stored like the others. An index above
    // 15 does nothing.
    if (index < 15)
        SetCurrentRegister(index, value);
    else if (index == 15)
        SetPc(value);
}

void WriteCpsrBits(u32 mask, u32 value) {
    // The mode bits are dropped because changing them would need a bank switch. A mask of
    // 0xFFFFFFFF becomes 0xF00000E0.
    SetCpsrBits(mask & (kCpsrN | kCpsrZ | kCpsrC | kCpsrV | kCpsrI | kCpsrF | kCpsrT), value);
}

void SetPc(u32 value) { JumpTo(value); }

// ---- Memory views ----

std::span<const u8> PaletteRam() { return {::PaletteRam, kPaletteSize}; }
// 0x18000 bytes are the 96 KB of video memory. Like the other views, the span shows live memory,
// not a copy, so its contents change as the machine runs.
std::span<const u8> Vram() { return {::Vram, 0x18000}; }
std::span<const u8> Oam() { return {::Oam, kOamSize}; }
std::span<const u8> IoRegisters() { return {IoRegisterFile(), kIoSize}; }

// ---- I/O registers ----

std::span<const IoRegisterInfo> IoRegisterTable() { return IoRegisterInfoTable(); }
u8 IoWriteMaskAt(u32 offset) { return ::IoWriteMaskAt(offset); }
// The mask clears bit 0 and wraps at the end of the 1 KB area: offset 0x131 reads the halfword at
// 0x130, and 0x400 reads the one at 0.
u16 IoRegRead16(u32 offset) { return IoGet16(offset & (kIoSize - 2)); }
void IoRegWrite16(u32 offset, u16 value) { IoSet16(offset & (kIoSize - 2), value); }

// ---- Sound and keys ----

void MixSamples(u8* out, u32 frames) { ::MixSamples(out, frames); }
u32 SoundFramesReady() { return ::SoundFramesReady(); }
void CheckKeypadIrq() { ::CheckKeypadIrq(); }
u32 SoundRate() { return SoundSampleRate(); }
// Bits 10-15 are stored as 0. With A and START pressed the value is 0x3FF - 1 - 8 = 0x3F6. Storing
// it raises no interrupt; CheckKeypadIrq makes that test.
void SetKeyInput(u16 value) { IoSet16(kRegKeyInput, value & kNoKeysPressed); }

}  // namespace emu
