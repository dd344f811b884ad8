// Rounding as the window's rules state it: to the nearest integer, a half to the even one (0.5 gives 0,
// 1.5 and 2.5 give 2), unlike qRound and std::round, which round halves away from zero.
#pragma once

#include <cmath>

inline double RoundHalfEven(double value) {
    const double nearest = std::round(value);
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return nearest;
}
