// A picture of a window, row by row, and what landscape's picture must show,
// checked at the edges of the scene's parts: shared by the tests under X and
// under Wayland.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

struct rgb {
    int r;
    int g;
    int b;
    bool operator==(rgb const &o) const { return r == o.r && g == o.g && b == o.b; }
};

// A window's pixels, row by row.
struct screenshot {
    int width = 0;
    int height = 0;
    std::vector<rgb> pixels;
    std::string failure;  // when there is no picture, why: what the tool that took it said
    rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline std::ostream &operator<<(std::ostream &out, rgb const &c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

rgb const landscape_sky{157, 224, 144};

// Whether the shot is landscape's window with its picture presented.
inline bool shows_landscape_picture(screenshot const &shot)
{
    return shot.width == 1000 && shot.height == 700 && shot.at(999, 0) == landscape_sky;
}

// landscape's 1000 x 700 picture, probed on both sides of each edge.
inline void expect_landscape_picture(screenshot const &shot)
{
    ASSERT_EQ(shot.failure, "") << "no picture of the window";
    ASSERT_EQ(shot.width, 1000);
    ASSERT_EQ(shot.height, 700);
    rgb const ground{49, 150, 29};
    rgb const white{255, 255, 255};
    rgb const red{255, 0, 0};
    rgb const brown{163, 82, 2};
    struct probe {
        char const *what;
        int x, y;
        rgb expected;
    };
    std::vector<probe> probes = {
        {"sky above the ground", 10, 466, landscape_sky},
        {"ground's first row", 10, 467, ground},
        {"ground's last row", 990, 699, ground},
        {"sky left of the tower", 424, 400, landscape_sky},
        {"tower's left column", 425, 400, white},
        {"tower's right column", 574, 400, white},
        {"ground right of the tower", 575, 500, ground},
        {"tower's first row", 500, 300, white},
        {"tower's last row, over the ground", 500, 549, white},
        {"ground below the tower", 500, 550, ground},
        {"sky above the red top", 500, 249, landscape_sky},
        {"red top's first row", 500, 250, red},
        {"red top's last row", 500, 299, red},
        {"red top's right column", 574, 250, red},
        {"blade's start", 425, 250, brown},
        {"blade's end", 50, 50, brown},
        {"blade, a fifth of the way from its end", 125, 90, brown},
        {"sky beside the blade", 125, 100, landscape_sky},
    };
    for (auto const &p : probes) {
        EXPECT_EQ(shot.at(p.x, p.y), p.expected) << p.what << " at (" << p.x << ", " << p.y << ")";
    }
    // The red top covers rows 250 to 299 across the tower's columns.
    for (int row = 250; row < 300; row++) {
        EXPECT_EQ(shot.at(426, row), red) << "row " << row;
    }
}
