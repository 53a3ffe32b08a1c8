// The lane versions of the shapers and voices against their one-sample
// versions, bit for bit, including the values where rounding and signs are
// easiest to get wrong: signed zeros, ties, the saturator's corners, huge
// values, infinities and NaN.

#include <gtest/gtest.h>
#include "engine/Lanes.h"
#include "engine/VoicePair.h"
#include "ChainFixtures.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

/** Awkward inputs, then a spread of ordinary ones. */
std::vector<float> awkwardValues()
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v { 0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, 2.5f, -2.5f, 3.0f, -3.0f,
                           4.0f, -4.0f, std::nextafter (4.0f, 5.0f), std::nextafter (-4.0f, -5.0f),
                           0.8f, -0.8f, std::nextafter (0.8f, 0.0f), 8388607.5f, 8388608.0f, -8388609.0f,
                           3.0e9f, -3.0e9f, 1.0e-30f, -1.0e-30f, inf, -inf, std::numeric_limits<float>::quiet_NaN() };
    kvtest::Noise n;
    for (int i = 0; i < 400; ++i)
        v.push_back (n.next (i < 200 ? 1.2f : 12.0f));
    for (int i = -64; i <= 64; ++i)
        v.push_back ((float) i / 512.0f + 1.0f / 1024.0f); // halves of the Bit grid
    return v;
}

/** Compares the first 'lanes' lanes (the chain uses lanes 0 and 1 of the grit). */
template <typename Lane, typename Scalar>
void expectSameAsScalar (const char* what, Lane lane, Scalar scalar, int lanes = 4)
{
    const auto v = awkwardValues();
    for (size_t i = 0; i + 4 <= v.size(); ++i)
    {
        const kv::F4 out = lane (kv::F4::load (&v[i]));
        for (int j = 0; j < lanes; ++j)
            ASSERT_EQ (bitsOf (scalar (v[i + (size_t) j])), bitsOf (out[j])) << what << " at " << v[i + (size_t) j];
    }
}
} // namespace

TEST (Lanes, ShapersMatchTheirScalarVersions)
{
    expectSameAsScalar ("softSat", kv::softSat4, kv::softSat);
    expectSameAsScalar ("roundHalfAway", kv::roundHalfAway4, kv::roundHalfAway);

    for (int type = 0; type < 4; ++type)
    {
        for (float amount : { 0.0f, 0.00005f, 0.2f, 0.5f, 0.77f, 1.0f })
        {
            const auto g = kv::gritShape (type, amount);
            expectSameAsScalar ("grit", [&] (kv::F4 x) { return kv::grusTick4 (g, x); },
                                [&] (float x) { return kv::grusTick (g, x); }, 2);
        }
    }
}

// The voices of both channels in lanes against two one-channel voices, over
// every character, with different signals on the two sides.
TEST (Lanes, VoicePairMatchesTwoVoices)
{
    for (int type = -1; type <= 6; ++type)
    {
        for (float morph : { 0.0f, 0.3f, 0.5f, 0.9f })
        {
            const auto c = kv::voiceCoefs (type, 700.0f, 0.8f, morph, 48000.0f);
            kv::Filter lanesL, lanesR, oneL, oneR;
            kvtest::Noise n;
            for (int chunk = 0; chunk < 40; ++chunk)
            {
                kv::VoicePair pair;
                pair.load (lanesL, lanesR, c);
                for (int i = 0; i < 16; ++i)
                {
                    const float l = n.next (chunk < 20 ? 1.0f : 6.0f), r = n.next (0.3f);
                    const kv::F4 out = pair.tick (c, kv::F4::of (l, r, 0.0f, 0.0f));
                    ASSERT_EQ (bitsOf (oneL.tick (c, l)), bitsOf (out[0])) << "type " << type << " morph " << morph;
                    ASSERT_EQ (bitsOf (oneR.tick (c, r)), bitsOf (out[1])) << "type " << type << " morph " << morph;
                }
                pair.store();
            }
        }
    }
}
