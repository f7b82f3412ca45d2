// What the unit tests check of shapes: corners compared and shown as
// (x, y), and the joints of a snake.
#pragma once

#include "snake.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

// Found by argument-dependent lookup, so beside point itself.
inline bool operator==(point a, point b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(point a, point b)
{
    return !(a == b);
}
inline std::ostream &operator<<(std::ostream &out, point const &p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

using corners = std::array<point, 4>;

// Each tail bloc's leading edge lies on the trailing edge of the bloc before.
inline void expect_joined(snake const &s)
{
    for (int i = 1; i < 4; i++) {
        SCOPED_TRACE("bloc " + std::to_string(i));
        EXPECT_EQ(s.blocs[i]->corner[0], s.blocs[i - 1]->corner[1]);
        EXPECT_EQ(s.blocs[i]->corner[3], s.blocs[i - 1]->corner[2]);
    }
}
