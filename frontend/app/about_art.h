// The About box's own pictures and close sound, drawn and made at build time
// by about_art/make_about_art.cpp.
#pragma once

// The skin: the box's picture, transparent outside its shape (PNG).
extern const unsigned char AboutSkinPng[];
extern const unsigned long AboutSkinPngSize;
// The picture the credits show for their "chip^" line (PNG, 0xC0C0C0 left out).
extern const unsigned char AboutChipPng[];
extern const unsigned long AboutChipPngSize;
// The close sound (WAV, 16-bit mono).
extern const unsigned char AboutCloseWav[];
extern const unsigned long AboutCloseWavSize;
