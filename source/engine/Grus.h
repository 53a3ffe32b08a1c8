#pragma once

// The grit waveshaper: "Varm", "Hård", "Vik", "Bit". Memoryless.

#include "Tables.h"

namespace kv
{

/** The grit shaper for one type (0..3, anything else acts as 0) and amount
    (0..1), with everything that does not depend on the sample worked out once. */
struct GritShape
{
    int type = 0;
    bool active = false;    // amount above the bypass threshold
    float drive = 1.0f;     // 1 + 8 amount
    float gain = 1.0f;      // the make-up divisor of the type
    float steps = 256.0f;   // Bit: steps per unit
};

GritShape gritShape (int type, float amount) noexcept;

/** round() (halves away from zero) without a library call; exact for every float. */
inline float roundHalfAway (float v) noexcept
{
    const float a = v < 0.0f ? -v : v;
    if (! (a < 8388608.0f)) // 2^23 and above (and NaN): already whole
        return v;
    const float t = (float) (int) a;
    const float r = (a - t) >= 0.5f ? t + 1.0f : t;
    return v < 0.0f ? -r : r;
}

/** Shapes one sample with a prepared shape. */
inline float grusTick (const GritShape& g, float x) noexcept
{
    if (! g.active)
        return x;

    float d = g.drive * x;
    switch (g.type)
    {
        case 1:
            return clampTo (d, -1.0f, 1.0f) / g.gain;
        case 2:
            for (int n = 0; n < 3; ++n)
            {
                if ((d < 0.0f ? -d : d) <= 1.0f)
                    break;
                d = d > 0.0f ? 2.0f - d : -2.0f - d;
            }
            return d / g.gain;
        case 3:
        {
            const float n = roundHalfAway (0.5f * d * g.steps);
            return softSat (n / g.steps * 1.5f) / g.gain;
        }
        default:
            return softSat (d) / g.gain;
    }
}

} // namespace kv
