#pragma once

// The grit shaper written out per sample, everything worked out from type and
// amount on the spot: the reference that the engine's prepared form
// (kv::gritShape, kv::grusTick) must match bit for bit.

#include "engine/Tables.h"
#include <cmath>

namespace kvtest
{

/** Shapes x with the grit type (0..3, anything else acts as 0) at amount 0..1. */
inline float grusShape (int type, float x, float amount) noexcept
{
    if (amount <= 0.0001f)
        return x;

    float d = (1.0f + 8.0f * amount) * x;

    switch (type)
    {
        case 1: // Hård
            return kv::clampTo (d, -1.0f, 1.0f) / (1.0f + 2.0f * amount);

        case 2: // Vik
            for (int n = 0; n < 3; ++n)
            {
                if (std::abs (d) <= 1.0f)
                    break;
                d = d > 0.0f ? 2.0f - d : -2.0f - d;
            }
            return d / (1.0f + 1.5f * amount);

        case 3: // Bit
        {
            const float L = std::exp2 (8.0f - 5.5f * amount);
            const float n = std::round (0.5f * d * L);
            const float q = n / L * 1.5f;
            return kv::softSat (q) / (1.0f + amount);
        }

        default: // Varm
            return kv::softSat (d) / (1.0f + 2.0f * amount);
    }
}

} // namespace kvtest
