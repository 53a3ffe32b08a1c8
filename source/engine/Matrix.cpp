/*
 * Turns the patch's modulation slots and the current source values into one offset per target,
 * then adds those offsets to the patch's base values and limits each. matrixOffsets fills the
 * offsets array that matrixTargets reads, so it runs first.
 */
#include "Matrix.h"
#include "Tables.h"
#include <cmath>

namespace kv
{

void matrixOffsets (const Patch& p, const float sources[numSources], float offsets[numTargets]) noexcept
{
    for (int t = 0; t < numTargets; ++t)
        offsets[t] = 0.0f;

    // Slots with zero amount or an out-of-range source or target are skipped; several slots aimed
    // at one target add up.
    for (const auto& m : p.mod)
        if (m.amt != 0.0f && m.src >= 0 && m.src < numSources && m.dst >= 0 && m.dst < numTargets)
            offsets[m.dst] += m.amt * sources[m.src] * p.djup;
}

namespace
{
    /** 2^x, skipping the library for the common unmodulated case (2^0 is exactly 1). */
    inline float octaves (float x) noexcept { return x == 0.0f ? 1.0f : std::exp2 (x); }
}

Targets matrixTargets (const Patch& p, const float o[numTargets]) noexcept
{
    Targets t;
    // Cutoff offsets count in fives of octaves: a summed offset of 0.2 is one octave, so 1000 Hz
    // becomes 2000 Hz before the 20..20000 Hz clamp.
    t.cut1 = clampTo (p.f[0].cut * octaves (5.0f * (o[dstCut1] + o[dstCutBoth])), 20.0f, 20000.0f);
    t.cut2 = clampTo (p.f[1].cut * octaves (5.0f * (o[dstCut2] + o[dstCutBoth])), 20.0f, 20000.0f);
    t.res1 = clampTo (p.f[0].res + o[dstRes1], 0.0f, 1.0f);
    t.res2 = clampTo (p.f[1].res + o[dstRes2], 0.0f, 1.0f);
    t.morph1 = clampTo (p.f[0].morph + o[dstMorph1], 0.0f, 1.0f);
    t.morph2 = clampTo (p.f[1].morph + o[dstMorph2], 0.0f, 1.0f);
    t.fb = clampTo (p.fb + o[dstFb], 0.0f, 1.0f);
    t.grit = clampTo (p.grus + o[dstGrus], 0.0f, 1.0f);
    t.dub = clampTo (p.dub + o[dstDub], 0.0f, 0.95f);
    // Volume and pan have no patch base value: they start at 1 and 0, so only modulation moves
    // them.
    t.vol = clampTo (1.0f + o[dstVol], 0.0f, 2.0f);
    t.pan = clampTo (o[dstPan], -1.0f, 1.0f);
    t.width = clampTo (p.width + o[dstWidth], 0.0f, 2.0f);
    t.mix = clampTo (p.mix + o[dstMix], 0.0f, 1.0f);
    return t;
}

} // namespace kv
