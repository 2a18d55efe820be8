// "File associations": asks, extension by extension, whether Mirelo opens
// .gba, .agb and .bin files, and sets or clears that for the user.
#pragma once

class EmuApp;

void AskFileAssociations(EmuApp& app);
