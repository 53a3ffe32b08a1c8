#pragma once

// The engine's small shapers lane by lane, each rounding exactly as its
// scalar version in Tables.h and Grus.h does.

#include "Grus.h"
#include "Simd.h"
#include "Tables.h"

namespace kv
{

/** The constants of the lane formulas; read them through lanesK(). */
struct LaneConstants
{
    Splat zero = splat (0.0f), half = splat (0.5f), one = splat (1.0f), two = splat (2.0f);
    Splat minusOne = splat (-1.0f), minusTwo = splat (-2.0f), oneAndHalf = splat (1.5f);
    Splat four = splat (4.0f), minusFour = splat (-4.0f), nine = splat (9.0f), twentySeven = splat (27.0f);
    Splat satCeil = splat (kSatCeil), minusSatCeil = splat (-kSatCeil);
    Splat whole = splat (8388608.0f); // 2^23: every float from here on is whole
    Splat knee = splat (0.8f), kneeRest = splat (0.2f), kneeSlope = splat (5.0f);
    Splat diodDrive = splat (1.3f), skrikDrive = splat (1.2f), vokalGain = splat (1.8f), kamGain = splat (0.6f);
};

inline constexpr LaneConstants kLaneConstants {};

inline const LaneConstants& lanesK() noexcept { return opaque (kLaneConstants); }

/** softSat lane by lane. */
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline F4 softSat4 (F4 x) noexcept
{
    const auto& K = lanesK();
    const F4 x2 = x * x;
    const F4 r = x * (x2 + K.twentySeven) / (F4 (K.nine) * x2 + K.twentySeven);
    const F4 lo = selectLess (x, K.minusFour, K.minusSatCeil, r);
    return selectLess (K.four, x, K.satCeil, lo);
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
    const auto& K = lanesK();
    const F4 a = absLanes (v);
    const F4 t = truncLanes (a); // only used where a < 2^23
    const F4 r = t + whereLessEqual (K.half, a - t, K.one); // t + 1 from a half on
    const F4 sr = flipSigns (r, whereLess (v, K.zero, opaque (kSignBit))); // -r below zero
    // 2^23 and above, and NaN: already whole
    return selectLess (a, K.whole, sr, v);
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

/** A grit shape with its values in every lane, for grusTick4. */
struct GritLanes
{
    int type = 0;
    bool active = false;
    Splat drive = splat (1.0f), gain = splat (1.0f), steps = splat (256.0f);
};

inline GritLanes gritLanes (const GritShape& g) noexcept
{
    GritLanes l;
    l.type = g.type;
    l.active = g.active;
    l.drive = splat (g.drive);
    l.gain = splat (g.gain);
    l.steps = splat (g.steps);
    return l;
}

/** grusTick lane by lane, exact in lanes 0 and 1 (the fold may stop once those are done). */
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline F4 grusTick4 (const GritLanes& g, F4 x) noexcept
{
    if (! g.active)
        return x;

    const auto& K = lanesK();
    F4 d = F4 (g.drive) * x;
    const F4 gain = g.gain;
    switch (g.type)
    {
        case 1:
        {
            const F4 one = K.one, minusOne = K.minusOne;
            const F4 upper = selectLess (one, d, one, d);
            return selectLess (d, minusOne, minusOne, upper) / gain;
        }
        case 2:
        {
            const F4 one = K.one, two = K.two, zero = K.zero;
            for (int n = 0; n < 3; ++n)
            {
                // A lane within -1..1 stays as it is, as the scalar loop stops
                // there; once lanes 0 and 1 both are, nothing is left to fold.
                const F4 a = absLanes (d);
                if (lanes01LessEqual (a, one))
                    break;
                const F4 folded = selectLess (zero, d, two - d, F4 (K.minusTwo) - d);
                d = selectLessEqual (a, one, d, folded);
            }
            return d / gain;
        }
        case 3:
        {
            const F4 steps = g.steps;
            const F4 n = roundHalfAway4 (F4 (K.half) * d * steps);
            return softSat4 (n / steps * K.oneAndHalf) / gain;
        }
        default:
            return softSat4 (d) / gain;
    }
}

/** grusTick lane by lane, for a shape not yet in lanes. */
inline F4 grusTick4 (const GritShape& g, F4 x) noexcept
{
    return grusTick4 (gritLanes (g), x);
}

/** The output limiter lane by lane; when every lane is below the knee they pass as they are. */
inline F4 limitOutput4 (F4 v) noexcept
{
    const auto& K = lanesK();
    const F4 a = absLanes (v);
    if (allLess (a, K.knee))
        return v;
    const F4 y = F4 (K.knee) + F4 (K.kneeRest) * softSat4 (F4 (K.kneeSlope) * (a - K.knee));
    const F4 signedY = selectLess (v, K.zero, negLanes (y), y);
    return selectLess (a, K.knee, v, signedY);
}

} // namespace kv
