#pragma once

// The A/B glide law. The engine hears every parameter as a blend of its live
// value (A) and the stored B at the position glid; glid itself, djup and frys
// always keep their own value.
//
// The blend is linear in plain values, computed in double and rounded once:
//     blend(a, b, g) = a * (1 - g) + b * g
// It gives exactly a at g = 0 and exactly b at g = 1, and it is symmetric:
// blend(a, b, g) == blend(b, a, 1 - g) bit for bit whenever 1 - g is exactly a
// float (for every g of 0.5 or more, and for values such as 0.3), and within a
// rounding step otherwise. That is what keeps the sound in place when A and B
// are swapped and glid mirrors to 1 - g.

#include <juce_core/juce_core.h>

namespace kv
{

inline float glideBlend (float a, float b, float g) noexcept
{
    if (! (g > 0.0f)) // also catches NaN
        return a;
    if (g >= 1.0f)
        return b;
    const double gd = g;
    return (float) ((double) a * (1.0 - gd) + (double) b * gd);
}

/** True for the parameters that never take part in the blend: glid, djup, frys. */
bool glideKeepsOwnValue (const juce::String& id) noexcept;

/** The value the engine uses for one parameter. b is the B value or nullptr
    while no B is stored (then A is used). */
inline float glideValue (float a, const float* b, float g, bool keepsOwnValue) noexcept
{
    return (keepsOwnValue || b == nullptr) ? a : glideBlend (a, *b, g);
}

} // namespace kv
