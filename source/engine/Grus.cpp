/*
 * Prepares a grit shape once per type and amount, so grusTick does only the per-sample drive,
 * clip, fold or quantize.
 */
#include "Grus.h"
#include <cmath>

namespace kv
{

GritShape gritShape (int type, float amount) noexcept
{
    GritShape g;
    g.type = (type >= 1 && type <= 3) ? type : 0;
    g.active = amount > 0.0001f;
    g.drive = 1.0f + 8.0f * amount;
    switch (g.type)
    {
        case 1:  g.gain = 1.0f + 2.0f * amount; break;
        case 2:  g.gain = 1.0f + 1.5f * amount; break;
        // Bit's step count falls from 256 at amount 0 to 2^2.5, about 5.7, at amount 1.
        case 3:  g.gain = 1.0f + amount; g.steps = std::exp2 (8.0f - 5.5f * amount); break;
        default: g.gain = 1.0f + 2.0f * amount; break;
    }
    return g;
}

} // namespace kv
