// Sine and cosine for constant expressions (std::sin and std::cos are not constexpr in C++20),
// for the tables built at compile time and the static_asserts that check them.
//
// The angle is reduced into −π … π and the Taylor series summed to 40 terms, which puts the
// result within about 1e-15 of the true value: far inside the margins by which the tables'
// entries clear a rounding tie.
#pragma once

#include <numbers>

namespace moire::detail {
constexpr double reduce(double angle) {
    while (angle > std::numbers::pi) angle -= 2 * std::numbers::pi;
    while (angle < -std::numbers::pi) angle += 2 * std::numbers::pi;
    return angle;
}
}  // namespace moire::detail

constexpr double TRIGSin(double angle) {
    const double x = moire::detail::reduce(angle);
    double term = x;
    double sum = x;
    for (int n = 1; n < 40; ++n) {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

constexpr double TRIGCos(double angle) {
    const double x = moire::detail::reduce(angle);
    double term = 1;
    double sum = 1;
    for (int n = 1; n <= 40; ++n) {
        term *= -x * x / ((2.0 * n - 1.0) * (2.0 * n));
        sum += term;
    }
    return sum;
}

static_assert(TRIGSin(0) == 0 && TRIGCos(0) == 1);
static_assert(TRIGCos(std::numbers::pi) > -1 - 1e-12 && TRIGCos(std::numbers::pi) < -1 + 1e-12);
static_assert(TRIGCos(std::numbers::pi / 3) > 0.5 - 1e-12 &&
              TRIGCos(std::numbers::pi / 3) < 0.5 + 1e-12);
static_assert(TRIGSin(std::numbers::pi / 6) > 0.5 - 1e-12 &&
              TRIGSin(std::numbers::pi / 6) < 0.5 + 1e-12);
static_assert(TRIGSin(-std::numbers::pi / 2) > -1 - 1e-12 &&
              TRIGSin(3 * std::numbers::pi / 2) < -1 + 1e-12);
