#include "description/application_description.h"

#include <cmath>
#include <cstdint>

namespace orvel {

namespace {

constexpr int SIZE = 32;

struct Rgba {
    std::uint8_t r, g, b, a;
};

constexpr Rgba BACKGROUND{0x1f, 0x5f, 0x66, 0xff};
constexpr Rgba PAGE{0xfa, 0xf6, 0xec, 0xff};
constexpr Rgba SPINE{0x0f, 0x33, 0x38, 0xff};
constexpr Rgba MARK{0xf2, 0xb8, 0x3c, 0xff};
constexpr Rgba CLEAR{0, 0, 0, 0};

// Inside a square with corners rounded at radius 6.
bool inside_tile(int x, int y)
{
    constexpr double radius = 6.0;
    double cx = x + 0.5 < radius ? radius : (x + 0.5 > SIZE - radius ? SIZE - radius : x + 0.5);
    double cy = y + 0.5 < radius ? radius : (y + 0.5 > SIZE - radius ? SIZE - radius : y + 0.5);
    return std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius;
}

// An open book seen from above: two pages that rise towards the outer edges, a spine between them,
// and a bookmark ribbon hanging from the right page.
Rgba pixel(int x, int y)
{
    if (!inside_tile(x, y))
        return CLEAR;
    int const distance_from_spine = x < 16 ? 15 - x : x - 16;
    int const top = 9 - distance_from_spine / 4;
    int const bottom = 24 - distance_from_spine / 5;
    bool const on_page = x >= 4 && x <= 27 && y >= top && y <= bottom;
    if (x >= 15 && x <= 16 && y >= 9 && y <= 25)
        return SPINE;
    if (x >= 21 && x <= 23 && y >= top && y <= 17 && !(y >= 16 && x == 22))
        return MARK;
    if (on_page)
        return PAGE;
    return BACKGROUND;
}

}

shell::WindowIcon window_icon()
{
    shell::WindowIcon icon{.width = SIZE, .height = SIZE, .rgba = {}};
    icon.rgba.reserve(SIZE * SIZE * 4);
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            auto color = pixel(x, y);
            icon.rgba.insert(icon.rgba.end(), {color.r, color.g, color.b, color.a});
        }
    }
    return icon;
}

}
