#pragma once

// The twelve-slot modulation matrix: source values in, target control values out.

#include "../model/Patch.h"
#include "Sources.h"

namespace kv
{

/** Target numbers, in the order of the target choice list. */
enum TargetIndex
{
    dstCut1, dstCut2, dstCutBoth, dstRes1, dstRes2, dstMorph1, dstMorph2,
    dstFb, dstGrus, dstDub, dstVol, dstPan, dstWidth, dstMix, numTargets
};

/** The control values the chain smooths, after modulation and limiting. */
struct Targets
{
    float cut1 = 1000.0f, cut2 = 1000.0f; // Hz, 20..20000
    float res1 = 0.0f, res2 = 0.0f, morph1 = 0.0f, morph2 = 0.0f;
    float fb = 0.0f, grit = 0.0f, dub = 0.0f;
    float vol = 1.0f, pan = 0.0f, width = 1.0f, mix = 1.0f;
};

/** Sums the slots into one offset per target, scaled by djup. */
void matrixOffsets (const Patch& p, const float sources[numSources], float offsets[numTargets]) noexcept;

/** Combines the offsets with the patch into limited target values. */
Targets matrixTargets (const Patch& p, const float offsets[numTargets]) noexcept;

} // namespace kv
