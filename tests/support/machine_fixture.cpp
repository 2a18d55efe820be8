/*
 * Ties tests to the core's global state through callbacks that record log lines and supply keys,
 * an LCD event that notes where it came, and cartridges built in memory. SetUp initialises the
 * core, clears the log and keys, installs the callbacks and then inserts a one-instruction
 * cartridge. The fixture owns the cartridge while the core works with a raw pointer to it, which
 * sets the order of steps in Insert and TearDown.
 */
#include "tests/support/machine_fixture.h"

#include <cstring>
#include <fstream>

#include "core/cpu/cpu_state.h"
#include "core/machine/callbacks.h"
#include "core/machine/io.h"
#include "core/machine/lcd.h"
#include "core/machine/log.h"
#include "core/machine/machine.h"
#include "core/machine/rom_image.h"
#include "core/machine/scheduler.h"

namespace testing_support {

u16 PressedKeys;
std::vector<u32> EventPcs;

std::vector<std::string>& RecordedLog() {
    static std::vector<std::string> lines;
    return lines;
}

namespace {
void RecordLine(const char* line) { RecordedLog().emplace_back(line); }
// The key register is active low, with ten keys: PressedKeys 0x001 writes 0x3FE, and no keys held
// writes 0x3FF.
void WriteKeys() { IoSet16(kRegKeyInput, static_cast<u16>(~PressedKeys & 0x3FF)); }

int ClearCalls;
void CountClear() {
    ++ClearCalls;
    RecordedLog().clear();
}
}  // namespace

void InstallRecordingCallbacks() {
    EmuCallbacks = {};
    EmuCallbacks.LogMessage = RecordLine;
    EmuCallbacks.ReadKeys = WriteKeys;
}

void CountClearLogCalls() {
    ClearCalls = 0;
    // Installing the recording callbacks resets the whole table, so this call has to follow it.
    EmuCallbacks.ClearLog = CountClear;
}

int ClearLogCalls() { return ClearCalls; }

u32 RecordingLcdEvent() {
    EventPcs.push_back(CurrentInstructionAddress());
    Lcd.FrameDone = 1;
    return 1000;
}

void ArmRecordingLcdEvent(u32 cycles) {
    Lcd.EventFn = RecordingLcdEvent;
    Scheduler.LcdCountdown = cycles;
    // The largest countdown keeps the timer from coming due before the LCD event.
    Scheduler.TimerCountdown = 0xFFFFFFFF;
    Scheduler.CpuCycles = 0;
    Scheduler.EventMask = EventCpu;
    UpdateEventLimit();
}

std::unique_ptr<RomImage> MakeRom(const std::vector<u8>& bytes, const std::string& path) {
    auto rom = std::make_unique<RomImage>();
    if (!rom->AllocateData(static_cast<u32>(bytes.size()))) return nullptr;
    if (!bytes.empty()) std::memcpy(rom->data, bytes.data(), bytes.size());
    rom->path = path;
    return rom;
}

std::string CartPath(const std::string& name) { return std::string(MIRELO_CART_DIR) + "/" + name; }

std::string TestRomPath(const std::string& name) {
    const std::string path = std::string(MIRELO_TESTROMS_DIR) + "/" + name;
    std::ifstream probe(path);
    return probe ? path : std::string();
}

std::vector<u8> Words(std::initializer_list<u32> words) {
    std::vector<u8> bytes;
    // Lowest byte first, whatever the host's byte order: 0xEAFFFFFE becomes FE FF FF EA.
    for (u32 w : words)
        for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(w >> (8 * i)));
    return bytes;
}

}  // namespace testing_support

void MachineTest::SetUp() {
    CoreInit();
    testing_support::RecordedLog().clear();
    testing_support::PressedKeys = 0;
    testing_support::InstallRecordingCallbacks();
    SetLogFlags(0, 0, 0, 0, 0, 0, 0);
    SetLogFifo(0);
    BootFromBIOS = 0;
    SelectFastMode();
    Insert(testing_support::Words({0xEAFFFFFE}));  // b .
}

void MachineTest::TearDown() {
    // The core shuts down while its cartridge still exists; only then is the memory freed.
    CoreShutdown();
    rom_.reset();
    EmuCallbacks = {};
}

void MachineTest::Insert(const std::vector<u8>& bytes) {
    auto rom = testing_support::MakeRom(bytes);
    ASSERT_NE(rom, nullptr);
    // The new cartridge goes in before the move frees the old one, so the core is not left
    // pointing at freed memory in between.
    InsertRom(rom.get());
    rom_ = std::move(rom);
}
