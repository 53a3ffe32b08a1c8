#pragma once

// The state-variable core shared by the filter voices and the crossovers.

namespace kv
{

/** Coefficients of one state-variable section for a prewarped gain g and damping k. */
struct SvfGains
{
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 0.0f;
};

inline SvfGains svfGains (float g, float k) noexcept
{
    SvfGains c;
    c.a1 = 1.0f / ((g + k) * g + 1.0f);
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    c.k = k;
    return c;
}

/** One step of the core on input x with band state b and low state l; the states are not updated. */
inline void svfStep (const SvfGains& c, float b, float l, float x, float& band, float& low) noexcept
{
    const float v3 = x - l;
    band = c.a1 * b + c.a2 * v3;
    low = l + c.a2 * b + c.a3 * v3;
}

/** One step with the normal state update; returns the low output, band in 'band'. */
inline float svfTick (const SvfGains& c, float& b, float& l, float x, float& band) noexcept
{
    float low;
    svfStep (c, b, l, x, band, low);
    b = 2.0f * band - b;
    l = 2.0f * low - l;
    return low;
}

} // namespace kv
