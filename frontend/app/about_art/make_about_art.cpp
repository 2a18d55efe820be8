// Draws the About box's pictures and makes its close sound, at build time:
//
//   make_about_art OUTPUT.cpp [FOLDER]
//
// writes a C++ source file that holds them as bytes (see about_art.h), and
// with FOLDER also the files themselves, to look at: about_skin.png (the box,
// transparent outside its shape), about_chip.png (the credits' picture, on
// the 0xC0C0C0 that the credits leave out) and about_close.wav.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/app/about_layout.h"
#include "platform/wav/wav_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Signed distances (negative inside) of the shapes the pictures are made of.
using Shape = std::function<float(float x, float y)>;

Shape RoundRect(float left, float top, float right, float bottom, float radius) {
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float hw = (right - left) / 2 - radius, hh = (bottom - top) / 2 - radius;
    return [=](float x, float y) {
        const float dx = std::fabs(x - cx) - hw, dy = std::fabs(y - cy) - hh;
        const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f) - radius;
    };
}

Shape Circle(float cx, float cy, float radius) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Shape Segment(float x0, float y0, float x1, float y1, float halfWidth) {
    return [=](float x, float y) {
        const float vx = x1 - x0, vy = y1 - y0;
        const float t = std::clamp(((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
        return std::hypot(x - x0 - t * vx, y - y0 - t * vy) - halfWidth;
    };
}

Shape Union(Shape a, Shape b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Shape Grow(Shape a, float by) {
    return [=](float x, float y) { return a(x, y) - by; };
}

class Canvas {
public:
    Canvas(int w, int h, Rgb background) : w_(w), h_(h), rgb_(static_cast<size_t>(w * h), background) {}

    // Paints the shape in colour(x, y); smooth edges unless sharp.
    void Fill(const Shape& shape, const std::function<Rgb(float, float)>& colour, bool sharp = false) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float d = shape(px, py);
                const float cover = sharp ? (d <= 0 ? 1.0f : 0.0f) : std::clamp(0.5f - d, 0.0f, 1.0f);
                if (cover <= 0) continue;
                Rgb& p = rgb_[static_cast<size_t>(y * w_ + x)];
                p = Mix(p, colour(px, py), cover);
            }
    }
    void Fill(const Shape& shape, Rgb colour, bool sharp = false) {
        Fill(shape, [colour](float, float) { return colour; }, sharp);
    }

    // RGBA bytes; alpha 255 where inside(x, y), else a transparent black pixel.
    Bytes Rgba(const std::function<bool(float, float)>& inside) const {
        Bytes out;
        out.reserve(static_cast<size_t>(w_ * h_ * 4));
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const bool in = inside(x + 0.5f, y + 0.5f);
                const Rgb& p = rgb_[static_cast<size_t>(y * w_ + x)];
                for (float c : {p.r, p.g, p.b}) out.push_back(in ? static_cast<std::uint8_t>(std::lround(c)) : 0);
                out.push_back(in ? 255 : 0);
            }
        return out;
    }

    int Width() const { return w_; }
    int Height() const { return h_; }

private:
    int w_, h_;
    std::vector<Rgb> rgb_;
};

Bytes EncodePng(int w, int h, const Bytes& rgba, bool withAlpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    Bytes source = rgba;
    if (!withAlpha) {
        image.format = PNG_FORMAT_RGB;
        source.clear();
        for (size_t i = 0; i < rgba.size(); i += 4) source.insert(source.end(), rgba.begin() + i, rgba.begin() + i + 3);
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, source.data(), 0, nullptr)) return {};
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, source.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

// The name on the plate, in a 5 x 7 pixel font.
constexpr const char* kGlyphs[][7] = {
    {"10001", "11011", "10101", "10101", "10001", "10001", "10001"},  // M
    {"11111", "00100", "00100", "00100", "00100", "00100", "11111"},  // I
    {"11110", "10001", "10001", "11110", "10100", "10010", "10001"},  // R
    {"11111", "10000", "10000", "11110", "10000", "10000", "11111"},  // E
    {"10000", "10000", "10000", "10000", "10000", "10000", "11111"},  // L
    {"01110", "10001", "10001", "10001", "10001", "10001", "01110"},  // O
};

Bytes DrawSkin() {
    using namespace about_layout;
    Canvas c(kWidth, kHeight, {0, 0, 0});
    auto centre = [](const Box& b, float& x, float& y) {
        x = b.x + b.w / 2.0f;
        y = b.y + b.h / 2.0f;
    };

    // The body, a rounded slab, and the two close buttons on its rim.
    const Shape body = RoundRect(8, 14, kWidth - 8, kHeight - 14, 56);
    float sx, sy, qx, qy;
    centre(kCloseWithSound, sx, sy);
    centre(kCloseSilent, qx, qy);
    const float buttonRadius = kCloseWithSound.w / 2.0f - 1;
    const Shape soundButton = Circle(sx, sy, buttonRadius);
    const Shape silentButton = Circle(qx, qy, buttonRadius);
    const Shape outline = Union(body, Union(soundButton, silentButton));

    const Rgb rim{34, 28, 74}, top{108, 98, 184}, bottom{64, 56, 130};
    c.Fill(body, rim);
    c.Fill(Grow(body, -2.5f), [&](float, float y) { return Mix(top, bottom, y / kHeight); });
    // A soft light along the top edge.
    c.Fill(Grow(RoundRect(40, 18, kWidth - 40, 24, 3), 0), [&](float, float y) {
        return Mix(Rgb{150, 142, 220}, top, std::clamp((y - 18) / 6.0f, 0.0f, 1.0f));
    });

    // Screen in its bezel, and a power light.
    c.Fill(RoundRect(kCredits.x - 12, kCredits.y - 12, kCredits.x + kCredits.w + 12, kCredits.y + kCredits.h + 12, 10),
           Rgb{38, 40, 52});
    c.Fill(RoundRect(kCredits.x - 1, kCredits.y - 1, kCredits.x + kCredits.w + 1, kCredits.y + kCredits.h + 1, 3),
           Rgb{70, 74, 92});
    c.Fill(RoundRect(kCredits.x, kCredits.y, kCredits.x + kCredits.w, kCredits.y + kCredits.h, 2),
           [&](float, float y) { return Mix(Rgb{22, 26, 44}, Rgb{10, 12, 22}, (y - kCredits.y) / kCredits.h); });
    c.Fill(Circle(kCredits.x - 24, kCredits.y + 8, 3.5f), Rgb{255, 96, 80});

    // The plate with the name.
    c.Fill(RoundRect(kPlate.x, kPlate.y, kPlate.x + kPlate.w, kPlate.y + kPlate.h, 8), Rgb{44, 38, 96});
    c.Fill(RoundRect(kPlate.x + 1.5f, kPlate.y + 1.5f, kPlate.x + kPlate.w - 1.5f, kPlate.y + kPlate.h - 1.5f, 7),
           Rgb{240, 238, 250});
    const int scale = 2, glyphW = 5 * scale, gap = 2 * scale, count = 6;
    const int nameX = kPlate.x + (kPlate.w - (count * glyphW + (count - 1) * gap)) / 2, nameY = kPlate.y + 6;
    for (int g = 0; g < count; ++g)
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (kGlyphs[g][row][col] == '1') {
                    const float x = static_cast<float>(nameX + g * (glyphW + gap) + col * scale);
                    const float y = static_cast<float>(nameY + row * scale);
                    c.Fill(RoundRect(x, y, x + scale, y + scale, 0), Rgb{72, 56, 160}, true);
                }

    // Direction pad, start and select, the two buttons, the speaker.
    const Rgb pad{30, 30, 42};
    c.Fill(Union(RoundRect(36, 112, 80, 126, 3), RoundRect(51, 97, 65, 141, 3)), pad);
    c.Fill(Circle(58, 119, 3.5f), Rgb{56, 56, 70});
    c.Fill(RoundRect(36, 168, 54, 175, 3.5f), Rgb{46, 42, 76});
    c.Fill(RoundRect(62, 168, 80, 175, 3.5f), Rgb{46, 42, 76});
    for (auto [x, y] : {std::pair{324.0f, 128.0f}, std::pair{352.0f, 106.0f}}) {
        c.Fill(Circle(x, y, 13), Rgb{96, 20, 56});
        c.Fill(Circle(x, y - 0.8f, 11.5f), [&](float, float py) {
            return Mix(Rgb{222, 84, 140}, Rgb{170, 40, 92}, std::clamp((py - (y - 12)) / 24, 0.0f, 1.0f));
        });
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            c.Fill(Circle(316.0f + col * 9, 166.0f + row * 9, 2.2f), Rgb{40, 34, 86});

    // Close buttons: red sounds, grey does not.
    for (auto [x, y, face] : {std::tuple{sx, sy, Rgb{216, 60, 60}}, std::tuple{qx, qy, Rgb{132, 132, 146}}}) {
        c.Fill(Circle(x, y, buttonRadius), Rgb{40, 30, 60});
        c.Fill(Circle(x, y, buttonRadius - 2), face);
        c.Fill(Union(Segment(x - 5, y - 5, x + 5, y + 5, 1.4f), Segment(x - 5, y + 5, x + 5, y - 5, 1.4f)),
               Rgb{255, 255, 255});
    }

    return EncodePng(c.Width(), c.Height(), c.Rgba([&](float x, float y) { return outline(x, y) <= 0; }), true);
}

// A cartridge, drawn with hard edges on the credits' see-through grey.
Bytes DrawChip() {
    const Rgb key{192, 192, 192};
    Canvas c(56, 46, key);
    c.Fill(RoundRect(4, 2, 52, 44, 4), Rgb{58, 60, 74}, true);
    c.Fill(RoundRect(6, 4, 50, 42, 3), Rgb{112, 116, 134}, true);
    c.Fill(RoundRect(11, 8, 45, 30, 2), Rgb{244, 200, 64}, true);
    for (int i = 0; i < 3; ++i)
        c.Fill(RoundRect(15, 13.0f + i * 5, i == 2 ? 32 : 41, 15.0f + i * 5, 0), Rgb{96, 70, 20}, true);
    for (int i = 0; i < 8; ++i)
        c.Fill(RoundRect(12.0f + i * 4, 35, 14.0f + i * 4, 42, 0), Rgb{214, 178, 90}, true);
    return EncodePng(c.Width(), c.Height(), c.Rgba([](float, float) { return true; }), false);
}

// A short two-note chime: 22050 Hz, 16-bit mono.
Bytes MakeCloseSound() {
    const int rate = 22050;
    const int count = rate * 22 / 100;
    std::vector<std::int16_t> samples(static_cast<size_t>(count));
    const struct {
        float start, frequency;
    } notes[] = {{0.0f, 1318.5f}, {0.07f, 1760.0f}};
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / rate;
        float v = 0;
        for (const auto& n : notes) {
            const float u = t - n.start;
            if (u < 0) continue;
            const float attack = std::min(u / 0.004f, 1.0f);
            v += attack * std::exp(-u * 22.0f) * std::sin(2 * 3.14159265f * n.frequency * u);
        }
        samples[static_cast<size_t>(i)] = static_cast<std::int16_t>(std::lround(std::clamp(v * 0.35f, -1.0f, 1.0f) * 32767));
    }
    return wav::Pcm16(rate, 1, samples);
}

std::string AsArray(const char* name, const Bytes& bytes) {
    std::string out = "extern const unsigned char " + std::string(name) + "[] = {";
    char hex[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) out += "\n    ";
        std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
        out += hex;
    }
    out += "\n};\nextern const unsigned long " + std::string(name) + "Size = " + std::to_string(bytes.size()) + ";\n";
    return out;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_about_art OUTPUT.cpp [FOLDER]\n");
        return 2;
    }
    const Bytes skin = DrawSkin(), chip = DrawChip(), sound = MakeCloseSound();
    if (skin.empty() || chip.empty()) {
        std::fprintf(stderr, "make_about_art: a picture could not be encoded\n");
        return 1;
    }
    std::string source =
        "// Generated at build time by make_about_art; do not edit.\n#include \"frontend/app/about_art.h\"\n\n";
    source += AsArray("AboutSkinPng", skin) + AsArray("AboutChipPng", chip) + AsArray("AboutCloseWav", sound);
    if (!WriteFile(argv[1], source)) {
        std::fprintf(stderr, "make_about_art: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        const std::string folder = argv[2];
        WriteFile(folder + "/about_skin.png", std::string(skin.begin(), skin.end()));
        WriteFile(folder + "/about_chip.png", std::string(chip.begin(), chip.end()));
        WriteFile(folder + "/about_close.wav", std::string(sound.begin(), sound.end()));
    }
    return 0;
}
