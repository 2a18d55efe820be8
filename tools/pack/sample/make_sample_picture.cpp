// Draws the sample folder's picture, a harbour at dusk, as a PNG file.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 128;

struct Rgb {
    double r, g, b;
};

// A t of 0 gives a and 1 gives b; t is not clamped, so callers keep it in that range.
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Later shapes overwrite earlier ones, so the order of the tests is the depth order, from sky and
// water to the boat's sail.
Rgb PixelAt(int x, int y) {
    const int horizon = 80;
    const double sunX = 140, sunY = 70, sunR = 16;
    Rgb c;
    if (y < horizon) {
        c = Mix({60, 40, 120}, {250, 150, 70}, static_cast<double>(y) / horizon);
        const double d = std::hypot(x - sunX, y - sunY);
        // Only sky rows get here, so the horizon cuts off the disc, which would otherwise reach
        // below row 80.
        if (d < sunR) c = {255, 220, 120};
    } else {
        const double t = static_cast<double>(y - horizon) / (kHeight - horizon);
        // The root makes the colour change fastest near the horizon: at y = 92, t is 0.25 but the
        // mix is already half way.
        c = Mix({200, 110, 80}, {20, 40, 90}, std::sqrt(t));
        // The sun's path on the water.
        if (std::abs(x - sunX) < 14 * (1 - t) + 2 && (y / 3 + x / 7) % 3 == 0) c = Mix(c, {255, 210, 120}, 0.7);
    }
    // The pier and the lighthouse on it.
    if (y >= horizon - 4 && y < horizon + 2 && x < 70) c = {50, 35, 30};
    // Bands are 8 rows high, starting with red: rows 30 to 37 are red, 38 to 45 white.
    if (x >= 30 && x < 42 && y >= 30 && y < horizon - 4) c = ((y - 30) / 8) % 2 ? Rgb{235, 235, 225} : Rgb{190, 40, 40};
    if (x >= 28 && x < 44 && y >= 22 && y < 30) c = {255, 240, 150};
    if (x >= 26 && x < 46 && y >= 18 && y < 22) c = {60, 60, 70};
    // A boat.
    const int boatY = 96;
    // The hull loses a pixel at each end per row, from 40 wide at y = 96 to 30 at y = 101.
    if (y >= boatY && y < boatY + 6 && x >= 90 + (y - boatY) && x < 130 - (y - boatY)) c = {90, 50, 30};
    if (x >= 108 && x < 110 && y >= boatY - 24 && y < boatY) c = {70, 50, 40};
    if (y >= boatY - 22 && y < boatY - 2 && x >= 111 && x < 111 + (y - (boatY - 22))) c = {240, 240, 230};
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_picture OUTPUT.png\n");
        return 2;
    }
    std::vector<png_byte> pixels(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = PixelAt(x, y);
            png_byte* p = &pixels[(y * kWidth + x) * 3];
            // Clamping comes before the cast, since a png_byte holds only 0 to 255.
            p[0] = static_cast<png_byte>(std::lround(std::fmin(255, std::fmax(0, c.r))));
            p[1] = static_cast<png_byte>(std::lround(std::fmin(255, std::fmax(0, c.g))));
            p[2] = static_cast<png_byte>(std::lround(std::fmin(255, std::fmax(0, c.b))));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are packed without padding, as pixels is
    // filled.
    if (!png_image_write_to_file(&image, argv[1], 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_sample_picture: %s\n", image.message);
        return 1;
    }
    return 0;
}
