// Dialog 133: the cartridge header of the current cartridge.
#pragma once

#include <wx/dialog.h>

#include <optional>

#include "core/machine/emulator.h"

class RomInfoDialog : public wxDialog {
public:
    // Control ids.
    static constexpr int kTitle = 1003, kGameCode = 1004, kDeveloper = 1005, kVersion = 1006, kUnitCode = 1007,
                         kDeviceType = 1008, kComplement = 1009, kChecksum = 1010, kVerdict = 1047;

    // Without a header (no cartridge) every field stays empty.
    RomInfoDialog(wxWindow* parent, const std::optional<emu::RomHeader>& header);
};
