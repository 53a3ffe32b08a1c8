#include "Grus.h"
#include <cmath>

namespace kv
{

float grusShape (int type, float x, float amount) noexcept
{
    if (amount <= 0.0001f)
        return x;

    float d = (1.0f + 8.0f * amount) * x;

    switch (type)
    {
        case 1: // Hård
            return clampTo (d, -1.0f, 1.0f) / (1.0f + 2.0f * amount);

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
            return softSat (q) / (1.0f + amount);
        }

        default: // Varm
            return softSat (d) / (1.0f + 2.0f * amount);
    }
}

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
        case 3:  g.gain = 1.0f + amount; g.steps = std::exp2 (8.0f - 5.5f * amount); break;
        default: g.gain = 1.0f + 2.0f * amount; break;
    }
    return g;
}

} // namespace kv
