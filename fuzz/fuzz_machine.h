// The machine the fuzz targets load into: started once, built-in BIOS, fast
// mode, no callbacks (nothing is logged or shown).
#pragma once

void StartFuzzMachine();
