#pragma once

// The crossovers of both channels in lanes: the engine's bass lock and split.

#include "Crossover.h"
#include "Lanes.h"
#include "Simd.h"
#include "Svf.h"

namespace kv
{

/** The crossovers of both channels side by side, in lanes. */
struct CrossoverPair
{
    F4 b1, l1; // first section, lanes (left, right, left, right)
    F4 b2, l2; // second sections, lanes (left low, right low, left high, right high)
    F4 a1, a2, a3, k;
};

inline CrossoverPair loadCrossovers (const Crossover& l, const Crossover& r, const SvfGains& c) noexcept
{
    CrossoverPair x;
    x.b1 = F4::of (l.s[0], r.s[0], l.s[0], r.s[0]);
    x.l1 = F4::of (l.s[1], r.s[1], l.s[1], r.s[1]);
    x.b2 = F4::of (l.s[2], r.s[2], l.s[6], r.s[6]);
    x.l2 = F4::of (l.s[3], r.s[3], l.s[7], r.s[7]);
    x.a1 = F4::fill (c.a1);
    x.a2 = F4::fill (c.a2);
    x.a3 = F4::fill (c.a3);
    x.k = F4::fill (c.k);
    return x;
}

inline void storeCrossovers (const CrossoverPair& x, Crossover& l, Crossover& r) noexcept
{
    l.s[0] = l.s[4] = x.b1[0];
    r.s[0] = r.s[4] = x.b1[1];
    l.s[1] = l.s[5] = x.l1[0];
    r.s[1] = r.s[5] = x.l1[1];
    l.s[2] = x.b2[0]; r.s[2] = x.b2[1]; l.s[6] = x.b2[2]; r.s[6] = x.b2[3];
    l.s[3] = x.l2[0]; r.s[3] = x.l2[1]; l.s[7] = x.l2[2]; r.s[7] = x.l2[3];
}

/** crossoverSplit of both channels: in has lanes (left, right, left, right);
    the result has lanes (left low, right low, left high, right high). */
inline F4 crossoverSplit2 (CrossoverPair& x, F4 in) noexcept
{
    const F4 two = lanesK().two;

    F4 v3 = in - x.l1;
    F4 band = x.a1 * x.b1 + x.a2 * v3;
    F4 low = x.l1 + x.a2 * x.b1 + x.a3 * v3;
    x.b1 = two * band - x.b1;
    x.l1 = two * low - x.l1;
    const F4 h3 = in - x.k * band - low;

    const F4 in2 = lowHalves (low, h3); // (left l1, right l1, left h3, right h3)
    v3 = in2 - x.l2;
    band = x.a1 * x.b2 + x.a2 * v3;
    low = x.l2 + x.a2 * x.b2 + x.a3 * v3;
    x.b2 = two * band - x.b2;
    x.l2 = two * low - x.l2;
    const F4 high = in2 - x.k * band - low;
    return mixHalves (low, high);
}

} // namespace kv
