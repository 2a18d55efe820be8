/*
 * Sets the machine up on the first call only, through a static initialiser; later calls change
 * nothing.
 */
#include "fuzz/fuzz_machine.h"

#include "core/machine/bios.h"
#include "core/machine/callbacks.h"
#include "core/machine/machine.h"

void StartFuzzMachine() {
    static const bool started = [] {
        CoreInit();
        EmuCallbacks = {};
        BiosImage.InstallBuiltinBios();
        SelectFastMode();
        return true;
    }();
    (void)started;
}
