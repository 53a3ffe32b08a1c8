/*
 * Tests the grit shaper: fixed values, the bypass threshold and the bit grid of the reference
 * kvtest::grusShape. It also checks bit-exact agreement of the prepared kv::gritShape/kv::grusTick
 * path and kv::roundHalfAway against std::round.
 */
#include <gtest/gtest.h>
#include "engine/Grus.h"
#include "GrusReference.h"
#include "engine/Tables.h"
#include <cmath>
#include <cstdint>
#include <cstring>

TEST (GrusShape, BypassBelowThreshold)
{
    for (int type = 0; type < 4; ++type)
        for (float x : { -3.7f, -0.1234567f, 0.0f, 0.7654321f, 12.0f })
        {
            // At amount 0.0001 and below, the input comes back unchanged, even at 12.
            EXPECT_EQ (kvtest::grusShape (type, x, 0.0001f), x);
            EXPECT_EQ (kvtest::grusShape (type, x, 0.0f), x);
        }
    const float d = (1.0f + 8.0f * 0.00011f) * 0.5f;
    // Just above the threshold, at 0.00011, the shaping already applies.
    EXPECT_EQ (kvtest::grusShape (0, 0.5f, 0.00011f), kv::softSat (d) / (1.0f + 2.0f * 0.00011f));
}

TEST (GrusShape, StatedValues)
{
    // Amount 1 drives x by 9, and softSat(9) is the ceiling 1.0058479, divided by 3.
    EXPECT_FLOAT_EQ (kvtest::grusShape (0, 1.0f, 1.0f), 1.0058479f / 3.0f);
    EXPECT_FLOAT_EQ (kvtest::grusShape (1, 0.1f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ (kvtest::grusShape (1, -3.0f, 0.5f), -0.5f);
    // 0.5·9 = 4.5 reflects to −2.5, then to 0.5, where the folding stops, and 0.5/2.5 = 0.2.
    EXPECT_FLOAT_EQ (kvtest::grusShape (2, 0.5f, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ (kvtest::grusShape (2, -0.5f, 1.0f), -0.2f);
    // three reflections at most: 0.9 * 9 = 8.1 -> -6.1 -> 4.1 -> -2.1, left there
    EXPECT_NEAR (kvtest::grusShape (2, 0.9f, 1.0f), -2.1f / 2.5f, 1e-5f);
    // Types outside 0..3 fall to the default shape.
    EXPECT_EQ (kvtest::grusShape (9, 0.37f, 0.6f), kvtest::grusShape (0, 0.37f, 0.6f));
    EXPECT_EQ (kvtest::grusShape (-1, 0.37f, 0.6f), kvtest::grusShape (0, 0.37f, 0.6f));
}

TEST (GrusShape, BitQuantisesToGrid)
{
    // at amount 1: 0.75 * d snapped to steps of 1.5 / 2^2.5, then saturated, then halved
    const float step = 1.5f / std::exp2 (2.5f);
    // At amount 1, L = 2^2.5 and q = round(4.5·x·L)·1.5/L, the same grid as step, and the output
    // is softSat(q)/2.
    for (float x = -0.3f; x <= 0.3f; x += 0.01f)
    {
        const float y = kvtest::grusShape (3, x, 1.0f);
        const float q = std::round (0.75f * 9.0f * x / step) * step;
        EXPECT_NEAR (y, kv::softSat (q) / 2.0f, 1e-5f) << x;
    }
    // 0.02 gives 4.5·0.02·5.66 ≈ 0.51, which rounds to one step, while 0.001 gives about 0.025,
    // which rounds to 0.
    EXPECT_GT (kvtest::grusShape (3, 0.02f, 1.0f), 0.0f);
    EXPECT_EQ (kvtest::grusShape (3, 0.001f, 1.0f), 0.0f);

    // Halves round away from zero: an input that lands exactly half a step
    // above zero gives one whole step (rounding to even would give silence).
    for (float amount : { 0.25f, 0.5f, 1.0f })
    {
        const float L = std::exp2 (8.0f - 5.5f * amount);
        const float drive = 1.0f + 8.0f * amount;
        float x = 1.0f / (L * drive);
        // nextafter walks x up or down until 0.5·drive·x·L is exactly 0.5, using the reference's
        // order of operations.
        for (int tries = 0; tries < 64 && 0.5f * (drive * x) * L != 0.5f; ++tries)
            x = std::nextafter (x, 0.5f * (drive * x) * L < 0.5f ? 1.0f : 0.0f);
        ASSERT_EQ (0.5f * (drive * x) * L, 0.5f) << amount;
        const float oneStep = kv::softSat (1.0f / L * 1.5f) / (1.0f + amount);
        EXPECT_EQ (kvtest::grusShape (3, x, amount), oneStep) << amount;
        EXPECT_EQ (kvtest::grusShape (3, -x, amount), -oneStep) << amount;
    }
}

// The chain prepares the shape once per chunk; that must not change a bit.
TEST (GrusShape, PreparedShapeMatchesBitForBit)
{
    uint32_t state = 99;
    // This is a linear congruential generator, and its top 24 bits over 2^24 give values in 0..1.
    auto next = [&state] { state = state * 1664525u + 1013904223u; return (float) (state >> 8) / 16777216.0f; };
    const float amounts[] = { 0.0f, 0.0001f, 0.00011f, 0.05f, 0.3f, 0.5f, 0.77f, 1.0f };
    // Types −1..5 include values outside 0..3, and the amounts sit on both sides of the 0.0001
    // bypass.
    for (int type = -1; type <= 5; ++type)
        for (float amount : amounts)
        {
            const auto g = kv::gritShape (type, amount);
            for (int i = 0; i < 20000; ++i)
            {
                // The second half scales inputs to ±1e6, far past every clamp and the
                // three-reflection limit.
                const float scale = i < 10000 ? 2.0f : 1e6f;
                const float x = (next() * 2.0f - 1.0f) * scale;
                const float a = kvtest::grusShape (type, x, amount), b = kv::grusTick (g, x);
                ASSERT_EQ (std::memcmp (&a, &b, sizeof a), 0) << type << " " << amount << " " << x;
            }
        }
}

TEST (GrusShape, RoundHalfAwayIsRound)
{
    // These cover ties, the float just below 0.5, values around 2^23 where floats lose their
    // fractions, a huge value, and both zeros.
    for (float v : { 0.5f, -0.5f, 1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f, 8388607.5f, 8388608.0f, 1e30f, -0.0f, 0.0f })
        EXPECT_EQ (kv::roundHalfAway (v), std::round (v)) << v;
    uint32_t state = 5;
    for (int i = 0; i < 200000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        float v;
        // The sign and mantissa stay random, and the biased exponent field is forced into
        // 110..149.
        uint32_t bits = (state & 0x807FFFFFu) | (((state >> 23) % 40u + 110u) << 23); // exponents around 2^-17 .. 2^22
        std::memcpy (&v, &bits, sizeof v);
        ASSERT_EQ (kv::roundHalfAway (v), std::round (v)) << v;
    }
}
