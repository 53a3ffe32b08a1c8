#pragma once

// The engine's small shapers lane by lane, each rounding exactly as its
// scalar version in Tables.h and Grus.h does.

#include "Grus.h"
#include "Simd.h"
#include "Tables.h"

namespace kv
{

/** softSat lane by lane. */
inline F4 softSat4 (F4 x) noexcept
{
    const F4 x2 = x * x;
    const F4 r = x * (x2 + F4::fill (27.0f)) / (F4::fill (9.0f) * x2 + F4::fill (27.0f));
    const F4 lo = selectLess (x, F4::fill (-4.0f), F4::fill (-kSatCeil), r);
    return selectLess (F4::fill (4.0f), x, F4::fill (kSatCeil), lo);
}

/** voiceOnePole lane by lane. */
inline F4 onePole4 (F4& s, F4 x, F4 G) noexcept
{
    const F4 v = (x - s) * G;
    const F4 y = s + v;
    s = y + v;
    return y;
}

/** roundHalfAway lane by lane. */
inline F4 roundHalfAway4 (F4 v) noexcept
{
    const F4 a = absLanes (v);
    const F4 t = truncLanes (a); // only used where a < 2^23
    const F4 half = F4::fill (0.5f);
    const F4 r = selectLess (a - t, half, t, t + F4::fill (1.0f));
    const F4 sr = selectLess (v, F4::fill (0.0f), negLanes (r), r);
    // 2^23 and above, and NaN: already whole
    return selectLess (a, F4::fill (8388608.0f), sr, v);
}

/** a <= b in both lanes 0 and 1. */
inline bool lanes01LessEqual (F4 a, F4 b) noexcept
{
#if KV_SIMD_SSE2
    return (_mm_movemask_ps (_mm_cmple_ps (a.v, b.v)) & 3) == 3;
#else
    return a.v[0] <= b.v[0] && a.v[1] <= b.v[1];
#endif
}

/** grusTick lane by lane, exact in lanes 0 and 1 (the fold may stop once those are done). */
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline F4 grusTick4 (const GritShape& g, F4 x) noexcept
{
    if (! g.active)
        return x;

    F4 d = F4::fill (g.drive) * x;
    const F4 gain = F4::fill (g.gain);
    switch (g.type)
    {
        case 1:
        {
            const F4 one = F4::fill (1.0f), minusOne = F4::fill (-1.0f);
            const F4 upper = selectLess (one, d, one, d);
            return selectLess (d, minusOne, minusOne, upper) / gain;
        }
        case 2:
        {
            const F4 one = F4::fill (1.0f), two = F4::fill (2.0f), zero = F4::fill (0.0f);
            for (int n = 0; n < 3; ++n)
            {
                // A lane within -1..1 stays as it is, as the scalar loop stops
                // there; once lanes 0 and 1 both are, nothing is left to fold.
                const F4 a = absLanes (d);
                if (lanes01LessEqual (a, one))
                    break;
                const F4 folded = selectLess (zero, d, two - d, F4::fill (-2.0f) - d);
                d = selectLessEqual (a, one, d, folded);
            }
            return d / gain;
        }
        case 3:
        {
            const F4 steps = F4::fill (g.steps);
            const F4 n = roundHalfAway4 (F4::fill (0.5f) * d * steps);
            return softSat4 (n / steps * F4::fill (1.5f)) / gain;
        }
        default:
            return softSat4 (d) / gain;
    }
}

/** The output limiter lane by lane; lanes 0 and 1 below the knee pass as they are. */
inline F4 limitOutput4 (F4 v) noexcept
{
    const F4 a = absLanes (v);
    if (lanes01Less (a, F4::fill (0.8f)))
        return v;
    const F4 y = F4::fill (0.8f) + F4::fill (0.2f) * softSat4 (F4::fill (5.0f) * (a - F4::fill (0.8f)));
    const F4 signedY = selectLess (v, F4::fill (0.0f), negLanes (y), y);
    return selectLess (a, F4::fill (0.8f), v, signedY);
}

} // namespace kv
