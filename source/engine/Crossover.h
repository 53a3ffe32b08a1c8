#pragma once

// Fourth-order Linkwitz-Riley split: two cascaded Butterworth sections per band.

#include "Svf.h"

namespace kv
{

inline constexpr float kSqrt2 = 1.4142135f;

struct Crossover
{
    // (band, low) of: low 1, low 2, high 1, high 2. High 1 has the input and
    // the gains of low 1, so its state always equals low 1's: it is kept as a
    // copy and never worked out twice.
    float s[8] = {};
};

} // namespace kv
