// Where things are on the About box's skin picture: the picture is drawn at
// build time (about_art/make_about_art.cpp) and the box puts its controls on
// it, so both read their places from here. Pixels, from the picture's top
// left corner.
#pragma once

namespace about_layout {

struct Box {
    int x, y, w, h;
};

inline constexpr int kWidth = 400;
inline constexpr int kHeight = 250;

// The screen, where the credits scroll.
inline constexpr Box kCredits{116, 42, 168, 128};
// The plate under the screen: the name, then the link.
inline constexpr Box kPlate{100, 184, 200, 48};
inline constexpr Box kLink{104, 210, 192, 18};
// The two round close buttons: top right (with the close sound) and
// bottom right (silent).
inline constexpr Box kCloseWithSound{356, 4, 28, 28};
inline constexpr Box kCloseSilent{356, 218, 28, 28};

}  // namespace about_layout
