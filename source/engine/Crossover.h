#pragma once

// Fourth-order Linkwitz-Riley split: two cascaded Butterworth sections per band.

#include "Svf.h"

namespace kv
{

inline constexpr float kSqrt2 = 1.4142135f;

struct Crossover
{
    float s[8] = {}; // (band, low) of: low 1, low 2, high 1, high 2
};

/** Splits x into low and high with the section gains c (damping sqrt 2). */
inline void crossoverSplit (Crossover& x, const SvfGains& c, float in, float& low, float& high) noexcept
{
    float band;
    const float l1 = svfTick (c, x.s[0], x.s[1], in, band);
    low = svfTick (c, x.s[2], x.s[3], l1, band);

    const float l3 = svfTick (c, x.s[4], x.s[5], in, band);
    const float h3 = in - c.k * band - l3;
    const float l4 = svfTick (c, x.s[6], x.s[7], h3, band);
    high = h3 - c.k * band - l4;
}

} // namespace kv
