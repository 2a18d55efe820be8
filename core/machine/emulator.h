// The machine as seen from outside the core. Everything outside core/ (the
// front end, the tools, the benchmark) reaches the emulated machine through
// this header, callbacks.h (what the core calls back), core/types.h and the
// disassembler's header; a build check keeps every other core header out.
//
// What is where:
//   start-up and lock    CoreInit, CoreShutdown; EmulationLock, which every
//                        caller outside the emulation loop holds while it
//                        calls anything below (the core itself never locks)
//   cartridge            LoadCartridge, CreateBlankCartridge (owned RomPtr),
//                        ReadRomHeader, CartridgePath, CartridgeLineTables,
//                        CartridgeNotes, InsertRom, RemoveRom, HasCartridge,
//                        RaiseCartIrq
//   running              GbaReset, RunFrameFn, CyclesRun, SelectFastMode,
//                        SelectDebugMode, DebugStep, the breakpoint,
//                        RunFrameCounted (the benchmark's instruction count)
//   BIOS                 InstallBuiltinBios, LoadBiosFile, CheckBiosFile
//   switches             boot from BIOS, sound, log categories and the FIFO
//                        log, SkipFrame, wait-loop skipping
//   picture              FrameBuffer; the debugger's drawers
//                        (ComposeTiledLine, ComposeBitmapLine,
//                        AdvanceComposeLine, DrawTileSheet, DrawBgMap,
//                        DrawOamSprite) inside a ScopedRendererState
//   savestates           SaveState, LoadState; TakeBackupSaveErrors
//   CPU view             ReadCpu, WriteRegister, WriteCpsrBits, SetPc
//   memory               Peek8/16/32, Poke8/16/32 (no hooks, no EEPROM
//                        stream, derived state kept), the palette, VRAM, OAM
//                        and I/O views, DumpMemory, LoadMemoryFile
//   I/O registers        IoRegisterTable, IoWriteMaskAt, IoRegRead16,
//                        IoRegWrite16
//   sound and keys       MixSamples, SoundFramesReady, CheckKeypadIrq,
//                        SoundRate, SetKeyInput
//
// Results say why they failed: a bool or a small enum class, with the reason
// in the `why` text where one is asked for.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/types.h"

class RomImage;
struct RendererLiveState;

namespace emu {

// ---- Start-up, shut-down and the emulation lock ---------------------------

// Builds the decode, region and I/O tables; once, before anything else.
// Calling it again does nothing.
void CoreInit();
// Leaves the machine without a cartridge (the caller still owns it).
void CoreShutdown();

// The one lock of the machine state. The UI thread holds it whenever it
// calls into the core (frames included); the sound thread holds it around
// MixSamples and CheckKeypadIrq. Lock order: this lock before any lock of
// the caller's own.
std::mutex& EmulationMutex();
class EmulationLock {
public:
    EmulationLock() : lock_(EmulationMutex()) {}
    EmulationLock(const EmulationLock&) = delete;
    EmulationLock& operator=(const EmulationLock&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

// ---- Cartridge ------------------------------------------------------------

// Deleting a cartridge writes its dirty backup memory (.sav) and, when it is
// the machine's current one, leaves the machine without a cartridge first.
struct RomImageDeleter {
    void operator()(RomImage* rom) const;
};
using RomPtr = std::unique_ptr<RomImage, RomImageDeleter>;

// A raw image, a ZIP archive (".zip") or an ELF file (".elf"), chosen by the
// name's last four characters in any case. Null with the reason in *why.
RomPtr LoadCartridge(const std::string& path, std::string* why);
// A blank image of bits / 8 zero bytes named "New rom" (logs "New rom %i
// mbits" with bits >> 10; the front end's New Game passes 0x8000). Null
// with the reason in *why.
RomPtr CreateBlankCartridge(u32 bits, std::string* why);

// What the ROM information dialog shows. Bytes that a short image lacks
// read as 0 (`complete` says whether the whole header was there).
struct RomHeader {
    std::array<u8, 12> title{};    // 0xA0, characters as stored
    std::array<u8, 4> gameCode{};  // 0xAC
    u16 makerCode = 0;             // 0xB0
    u8 fixedValue = 0;             // 0xB2, 0x96 in a good header
    u8 unitCode = 0;               // 0xB3
    u8 deviceType = 0;             // 0xB4
    u8 version = 0;                // 0xBC
    u8 complement = 0;             // 0xBD, as stored
    u16 checksum = 0;              // 0xBE, 0 in a good header
    u8 expectedComplement = 0;     // computed from 0xA0-0xBC
    bool headerOk = false;         // the header check passes
    bool complete = false;         // the image holds all 0xC0 header bytes
    u32 size = 0;                  // image bytes
    std::string path;              // as loaded ("New rom" for a blank one)
    std::string backupPath;        // its .sav file ("" when it has none)
};
RomHeader ReadRomHeader(const RomImage& rom);
const std::string& CartridgePath(const RomImage& rom);

// The line table of one compilation unit of an ELF cartridge.
struct SourceLineTable {
    std::string file;
    std::vector<u32> lines;
    std::vector<u32> addresses;
};
// Empty for cartridges that are not ELF files or have no debug information.
std::vector<SourceLineTable> CartridgeLineTables(const RomImage& rom);

// What the user should know about a cartridge that loaded (also logged):
// debug information left unread, a .sav file no backup memory takes, and
// why.
const std::vector<std::string>& CartridgeNotes(const RomImage& rom);

// Makes rom the machine's cartridge and resets the machine. The caller
// keeps ownership; deleting it later removes it from the machine.
void InsertRom(RomImage* rom);
// Leaves the machine without a cartridge (nothing is deleted).
void RemoveRom();
bool HasCartridge();
// Requests the cartridge interrupt.
void RaiseCartIrq();

// ---- Running --------------------------------------------------------------

// The machine reset: memory, devices and CPU; boots the BIOS when the boot
// switch is on, else starts the cartridge at 0x08000000.
void GbaReset();

enum class FrameResult {
    Finished,  // the frame ran to its end
    Stopped,   // debug mode stopped at the breakpoint or a numbered breakpoint
};
// Runs the machine to the end of the frame in the current mode.
FrameResult RunFrameFn();
// The emulated cycles run since the reset (16.776 MHz; a frame is 280896,
// but the first after a reset ends at once and one after a state load where
// that state's frame ends). A loaded state does not change the count.
u64 CyclesRun();
// Fast mode: no debug SWIs, no breakpoint, logging off except the few lines
// that log in fast mode too. Debug mode: all on.
void SelectFastMode();
void SelectDebugMode();
bool InDebugMode();

enum class StepKind { Instruction, Over, Line, Frame };
enum class StepResult {
    Done,     // the step completed
    Stopped,  // the breakpoint or a numbered breakpoint stopped it first
    Limit,    // a frame's worth of cycles passed first (a sleeping CPU, a call
              // that does not return)
};
// Instruction: exactly one instruction. Over: as Instruction, but a BL is
// followed until it returns. Line: until the LCD begins a new line. Frame:
// one frame through the debug loop.
StepResult DebugStep(StepKind kind);

// The one PC breakpoint (debug mode); it survives resets and cartridges.
void SetBreakpoint(u32 address);
void ClearBreakpoint();
std::optional<u32> Breakpoint();

// One frame through the debug loop with fast-mode dispatch, counting the
// instructions executed into *instructions. For the benchmark.
FrameResult RunFrameCounted(u64* instructions);

// ---- BIOS -----------------------------------------------------------------

constexpr u32 kBiosSize = 0x4000;
void InstallBuiltinBios();
// A BIOS image file: a regular file of 1 to 16384 bytes (a shorter one is
// padded with zeros). False with the reason in *why; the BIOS area is then
// unchanged.
bool LoadBiosFile(const std::string& path, std::string* why);
// Whether LoadBiosFile would take the file; nothing changes.
bool CheckBiosFile(const std::string& path, std::string* why);
bool BiosIsBuiltin();

// ---- Switches -------------------------------------------------------------

// Read at reset: start through the BIOS's reset code.
void SetBootFromBios(bool on);
bool BootFromBios();
// Off: timer 0 moves no samples and the mixer gives silence.
void SetSoundEnabled(bool on);
bool SoundEnabled();

// The log categories as a bit set.
using LogCategories = u32;
constexpr LogCategories kLogInf = 1u << 0;  // reset, cartridge, backup, savestates
constexpr LogCategories kLogSwi = 1u << 1;  // BIOS calls
constexpr LogCategories kLogDma = 1u << 2;  // DMA
constexpr LogCategories kLogIrq = 1u << 3;  // interrupt requests
constexpr LogCategories kLogDbg = 1u << 4;  // debug SWIs, breakpoints, unknown instructions
constexpr LogCategories kLogPwr = 1u << 5;  // power states
constexpr LogCategories kLogSnd = 1u << 6;  // sound FIFO resets and rates
constexpr LogCategories kLogAll = 0x7F;
void SetLogCategories(LogCategories categories);
LogCategories GetLogCategories();
// The FIFO messages ("Fifo full", "Fifo empty", mixer lengths).
void SetLogFifo(bool on);
bool GetLogFifo();

// Set before a frame: the frame renders no lines.
void SetSkipFrame(bool on);
bool SkipFrame();

// Fast mode skips busy-wait loops (a short loop that only reads values that
// change at events, until the next event) by whole iterations, exactly:
// registers, cycles, memory, pictures and sound as if every iteration ran.
// On by default; off runs every iteration. The count is of the iterations
// skipped since start-up (for the tests and the benchmark).
void SetWaitLoopSkipping(bool on);
bool WaitLoopSkipping();
u64 WaitLoopIterationsSkipped();

// ---- Picture --------------------------------------------------------------

constexpr u32 kScreenWidth = 240;
constexpr u32 kScreenHeight = 160;
// Bit 15 of a frame-buffer pixel is the renderer's blend mark: readers
// ignore it. Bits 0-14 are BGR555 (red in bits 0-4).
constexpr u16 kPixelColourMask = 0x7FFF;
// The emulated screen, rows top to bottom, kScreenWidth pixels each.
std::span<const u16> FrameBuffer();

// Layer switches of the Screen window, as a bit set.
using LayerSet = u32;
constexpr LayerSet kLayerBg0 = 1u << 0;
constexpr LayerSet kLayerBg1 = 1u << 1;
constexpr LayerSet kLayerBg2 = 1u << 2;
constexpr LayerSet kLayerBg3 = 1u << 3;
constexpr LayerSet kLayerObj = 1u << 4;
constexpr LayerSet kLayerWin0 = 1u << 5;
constexpr LayerSet kLayerWin1 = 1u << 6;
constexpr LayerSet kLayerObjWin = 1u << 7;
constexpr LayerSet kLayerAll = 0xFF;

// Saves the renderer's state that lives across lines (line destination,
// affine references, mosaic latches) and restores it when it goes, so the
// drawers below leave the emulated frame undisturbed. Hold one around them.
class ScopedRendererState {
public:
    ScopedRendererState();
    ~ScopedRendererState();
    ScopedRendererState(const ScopedRendererState&) = delete;
    ScopedRendererState& operator=(const ScopedRendererState&) = delete;

private:
    std::unique_ptr<RendererLiveState> saved_;
};

// Composes screen line `line` (0-159) into dest (kScreenWidth pixels) with
// the layers given, in the tiled modes (0-2) or the bitmap modes (3-5: only
// background 2, sprites and the sprite window count). Blend and window
// parameters are those the last emulated line left.
void ComposeTiledLine(u16* dest, u32 line, LayerSet layers);
void ComposeBitmapLine(u16* dest, u32 line, LayerSet layers);
// The affine backgrounds' reference points start from their registers at
// line 0; call this after each composed line to move them on by one line, as
// the machine does between lines, so the lines of a whole screen composed in
// order show every row of affine and bitmap backgrounds.
void AdvanceComposeLine();
// The tiles of character block `block` (0-3) as a sheet 128 pixels wide and
// 256 rows high: 512 16-colour tiles in palette bank `bank`, or 256
// 256-colour tiles in the upper half with the lower half cleared.
constexpr u32 kTileSheetWidth = 128;
constexpr u32 kTileSheetHeight = 256;
void DrawTileSheet(u16* sheet, bool is256, u32 block, u32 bank);
// A whole background map of width x height pixels (at most 1024 x 1024)
// from screen base offset `mapOffset` in VRAM and character block `block`.
void DrawBgMap(u16* image, u32 width, u32 height, bool affine, bool is256, u32 mapOffset, u32 block);
// Sprite `index` (0-127) of OAM into a 64 x 64 image; transparent pixels are
// left as they were.
constexpr u32 kSpriteImageSize = 64;
void DrawOamSprite(u16* image, u32 index);
struct SpriteSize {
    u32 width, height;
};
// The size of a sprite by its attributes 0 and 1 (the prohibited shape 3
// counts as square).
SpriteSize SpriteSizeOf(u16 attr0, u16 attr1);

// ---- Savestates and backup memory -----------------------------------------

// Writes the machine state to a ".sta" file; an existing file is replaced
// only once the new one is complete. False with the reason in *why.
bool SaveState(const std::string& path, std::string* why);
// The values are the state reader's documented result codes.
enum class StateLoad : int {
    Loaded = 1,
    CannotOpen = -1,  // the file cannot be opened
    BadHeader = -2,   // not a machine state file
    BadVersion = -3,  // a state file of another format version
    BadPayload = -4,  // damaged or cut short
    BadMachine = -5,  // holds a machine state this machine cannot run
};
// Anything but Loaded leaves the machine as it was; *why says what was wrong.
StateLoad LoadState(const std::string& path, std::string* why);

// The messages of the backup saves (.sav) that failed since the last call,
// oldest first.
std::vector<std::string> TakeBackupSaveErrors();

// ---- CPU view -------------------------------------------------------------

struct CpuView {
    std::array<u32, 16> r{};  // current bank; r15 is the executing address + 8 (ARM) or + 4 (THUMB)
    u32 cpsr = 0;
    std::optional<u32> spsr;  // the current bank's; none in user and system modes
    u32 mode = 0;             // CPSR bits 0-4
    std::string modeName;     // "USR", "FIQ", "IRQ", "SVC", "ABT", "UND", "SYS"; "" for others
    bool thumb = false;
    u32 currentInstruction = 0;  // the address of the instruction that executes next
    u32 opcode = 0;              // that instruction as the CPU holds it (a halfword in THUMB state)
    u32 lcdLine = 0;             // VCOUNT
};
CpuView ReadCpu();
// r0-r14 of the current bank (index 15 goes to SetPc).
void WriteRegister(u32 index, u32 value);
// CPSR bits := value under mask; only the flags N, Z, C, V, I, F and the
// state bit T can change. No bank switch and no refill follows: a change of
// T keeps the instruction held for execution, aligns r15 to the new state
// and fetches the instructions after it from there (a later SetPc refills
// in the new state).
constexpr u32 kCpsrN = 1u << 31;
constexpr u32 kCpsrZ = 1u << 30;
constexpr u32 kCpsrC = 1u << 29;
constexpr u32 kCpsrV = 1u << 28;
constexpr u32 kCpsrI = 1u << 7;
constexpr u32 kCpsrF = 1u << 6;
constexpr u32 kCpsrT = 1u << 5;
void WriteCpsrBits(u32 mask, u32 value);
// r15 := value as the CPU window shows it: the next instruction executed is
// the one at value - 8 (ARM) or value - 4 (THUMB), fetched from memory.
void SetPc(u32 value);

// ---- Memory ---------------------------------------------------------------

// Peeks and pokes run no I/O hook, never advance the EEPROM's serial stream
// and read the BIOS whatever code runs. A halfword or word is the aligned
// one that holds the address. Empty (or false) where the address, or a byte
// of the unit, has no memory: unmapped regions, the cartridge beyond its
// image, no cartridge. The cartridge's SRAM counts as memory.
std::optional<u8> Peek8(u32 address);
std::optional<u16> Peek16(u32 address);
std::optional<u32> Peek32(u32 address);
// A poke stores straight into memory (ROM and BIOS bytes too; I/O
// registers without their write masks) and keeps what depends on it: the
// renderer's palette copy, the instruction the CPU holds, SRAM's dirty flag.
bool Poke8(u32 address, u8 value);
bool Poke16(u32 address, u16 value);
bool Poke32(u32 address, u32 value);

// Read-only views for the graphics windows.
std::span<const u8> PaletteRam();  // 1 KB: 256 background colours, then 256 sprite colours
std::span<const u8> Vram();        // 96 KB of video memory
std::span<const u8> Oam();         // 1 KB: 128 entries of 8 bytes
std::span<const u8> IoRegisters();  // 1 KB register file, as stored

enum class TransferStatus {
    Complete,  // every byte asked for
    Clipped,   // the range ran past the memory of its region: cut at its end
    Short,     // the file held fewer bytes than asked: nothing was written
    Failed,    // nothing done (see why)
};
struct TransferResult {
    TransferStatus status = TransferStatus::Failed;
    u32 bytes = 0;    // bytes written to the file or to memory
    std::string why;  // for anything but Complete
    bool Succeeded() const { return status == TransferStatus::Complete || status == TransferStatus::Clipped; }
};
constexpr const char* kDumpFileName = "mirelo_dump.raw";
// Writes count bytes of memory from address to the file (replacing it).
TransferResult DumpMemory(u32 address, u32 count, const std::string& path = kDumpFileName);
// Reads size bytes of the file (0: the whole file) into memory at address,
// as pokes do; memory changes only when all the bytes were read.
TransferResult LoadMemoryFile(const std::string& path, u32 address, u32 size);

// ---- I/O registers --------------------------------------------------------

struct IoRegisterInfo {
    u16 offset;  // in the I/O area (0x04000000 + offset)
    u8 size;     // bytes
    u32 writeMask;  // bits a program's write can change
    const char* name;
};
// The machine's registers in address order.
std::span<const IoRegisterInfo> IoRegisterTable();
// The bits of the byte at offset (0-0x3FF) that a program's write changes.
u8 IoWriteMaskAt(u32 offset);
// The halfword at offset, read and written as stored: no hook, no mask,
// nothing in the machine reacts.
u16 IoRegRead16(u32 offset);
void IoRegWrite16(u32 offset, u16 value);

// ---- Sound and keys -------------------------------------------------------

// Fills `frames` unsigned 8-bit stereo frames (left, right; 0x80 silence)
// from the sound output rings.
void MixSamples(u8* out, u32 frames);
// The frames MixSamples would take from the output rings now: the samples
// both rings hold while the sound is on, else 0 (MixSamples then gives
// silence and takes nothing).
u32 SoundFramesReady();
// The keypad interrupt test: reads the keys (ReadKeys) and raises the
// keypad interrupt when KEYCNT asks for it.
void CheckKeypadIrq();
// The direct-sound sample rate in Hz set by timer 0 (0 before it runs).
u32 SoundRate();
// KEYINPUT := value (0x3FF minus one bit per pressed key: A bit 0, B 1,
// SELECT 2, START 3, RIGHT 4, LEFT 5, UP 6, DOWN 7, R 8, L 9). For the front
// end's ReadKeys callback.
constexpr u16 kNoKeysPressed = 0x3FF;
void SetKeyInput(u16 value);

}  // namespace emu
