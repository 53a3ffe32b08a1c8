/*
 * Tests for the modulation matrix step, which runs in two passes: matrixOffsets adds up each
 * slot's source value times its amount into one offset per target, and matrixTargets combines the
 * patch's own values with those offsets and limits each result. The fixture holds a default patch,
 * the source values and the offset array, all starting at zero. Each run() does both passes again,
 * so changes to sources or slots between runs take effect.
 */
#include <gtest/gtest.h>
#include "engine/Matrix.h"
#include "ChainFixtures.h"

namespace
{
struct MatrixFixture
{
    kv::Patch p = kvtest::defaultPatch();
    float src[kv::numSources] = {};
    float o[kv::numTargets] = {};

    // The offsets must be filled before matrixTargets reads them, so the order of these two calls
    // matters.
    kv::Targets run()
    {
        kv::matrixOffsets (p, src, o);
        return kv::matrixTargets (p, o);
    }
};
} // namespace

TEST (MatrixStep, NoSlotsGiveTheParameters)
{
    MatrixFixture m;
    const auto t = m.run();
    for (float v : m.o)
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (t.cut1, 1200.0f);
    EXPECT_EQ (t.cut2, 2400.0f);
    EXPECT_EQ (t.res1, 0.3f);
    EXPECT_EQ (t.morph2, 0.5f);
    EXPECT_EQ (t.vol, 1.0f);
    EXPECT_EQ (t.pan, 0.0f);
    EXPECT_EQ (t.width, 1.0f);
    EXPECT_EQ (t.mix, 1.0f);
}

TEST (MatrixStep, CutoffMovesFiveOctavesPerUnitAndIsLimited)
{
    MatrixFixture m;
    m.src[kv::srcLfo1] = 1.0f;
    m.p.mod[0] = { kv::srcLfo1, kv::dstCut1, 1.0f };
    EXPECT_EQ (m.run().cut1, 20000.0f); // 1200 * 32 = 38400, limited
    m.p.mod[0].amt = 0.2f;
    // Amount 0.2 at source 1 moves one octave: 1200 * 2 = 2400.
    EXPECT_NEAR (m.run().cut1, 2400.0f, 0.01f);
    m.src[kv::srcLfo1] = -1.0f;
    m.p.mod[0].amt = 1.0f;
    // Five octaves down: 1200 / 32 = 37.5.
    EXPECT_NEAR (m.run().cut1, 37.5f, 1e-3f);
    m.p.mod[0].dst = kv::dstCutBoth;
    m.p.mod[0].amt = 0.4f;
    const auto t = m.run();
    // dstCutBoth moves both filters by the same octaves: 0.4 * 5 = 2 octaves down, 1200 / 4 and
    // 2400 / 4.
    EXPECT_NEAR (t.cut1, 300.0f, 0.01f);
    EXPECT_NEAR (t.cut2, 600.0f, 0.01f);
    m.p.mod[0].amt = 1.0f;
    EXPECT_EQ (m.run().cut1, 37.5f);
    m.p.f[0].cut = 20.0f;
    // 20 / 32 would fall below the lower limit, so the cutoff stays at 20.
    EXPECT_EQ (m.run().cut1, 20.0f);
}

TEST (MatrixStep, SlotsAddAndDepthScales)
{
    MatrixFixture m;
    m.src[kv::srcKick] = 0.5f;
    m.p.mod[2] = { kv::srcKick, kv::dstGrus, 0.5f };
    m.p.mod[7] = { kv::srcKick, kv::dstGrus, 0.5f };
    const float two = m.run().grit;
    m.p.mod[7] = { -1, kv::dstGrus, 0.0f };
    m.p.mod[2].amt = 1.0f;
    // One slot at 0.5 * 1.0 gives the same 0.5 as two slots at 0.5 * 0.5, so slots add together.
    EXPECT_EQ (m.run().grit, two);
    EXPECT_EQ (two, 0.5f);

    MatrixFixture d;
    d.p.djup = 2.0f;
    d.src[kv::srcSteg] = 0.5f;
    d.p.mod[0] = { kv::srcSteg, kv::dstWidth, 1.0f };
    d.run();
    // Depth scales the summed offset: 0.5 * 1.0 * 2 = 1.0; at depth 0 it is gone.
    EXPECT_EQ (d.o[kv::dstWidth], 1.0f);
    d.p.djup = 0.0f;
    d.run();
    EXPECT_EQ (d.o[kv::dstWidth], 0.0f);
}

TEST (MatrixStep, EmptyOrBrokenSlotsContributeNothing)
{
    MatrixFixture m;
    for (auto& v : m.src)
        v = 1.0f;
    m.p.mod[0] = { -1, kv::dstMix, 0.9f };  // "-" with an amount
    m.p.mod[1] = { 9, kv::dstMix, 0.9f };   // no such source
    m.p.mod[2] = { 0, 14, 0.9f };           // no such target
    m.p.mod[3] = { 0, -1, 0.9f };
    m.p.mod[4] = { 3, kv::dstMix, 0.0f };   // amount 0
    m.run();
    for (float v : m.o)
        EXPECT_EQ (v, 0.0f);
}

TEST (MatrixStep, TargetLimits)
{
    MatrixFixture m;
    m.src[kv::srcFoljare] = 1.0f;
    m.p.mod[0] = { kv::srcFoljare, kv::dstVol, -1.0f };
    // 1 - 1 = 0, the lowest volume.
    EXPECT_EQ (m.run().vol, 0.0f);
    m.p.mod[0] = { kv::srcFoljare, kv::dstDub, 1.0f };
    EXPECT_EQ (m.run().dub, 0.95f);
    m.p.mod[0] = { kv::srcFoljare, kv::dstPan, -1.0f };
    m.p.mod[1] = { kv::srcFoljare, kv::dstPan, -1.0f };
    // Two slots add up to -2, but pan stops at -1, as width stops at 2 and resonance at 0 below.
    EXPECT_EQ (m.run().pan, -1.0f);
    m.p.mod[0] = { kv::srcFoljare, kv::dstWidth, 1.0f };
    m.p.mod[1] = { kv::srcFoljare, kv::dstWidth, 1.0f };
    EXPECT_EQ (m.run().width, 2.0f);
    m.p.mod[0] = { kv::srcFoljare, kv::dstRes1, -1.0f };
    m.p.mod[1] = { kv::srcFoljare, kv::dstMix, 1.0f };
    const auto t = m.run();
    EXPECT_EQ (t.res1, 0.0f);
    EXPECT_EQ (t.mix, 1.0f);
}
