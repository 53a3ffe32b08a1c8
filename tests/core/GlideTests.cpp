/*
 * Tests kv::glideBlend, the blend between two plain parameter values, and kv::glideValue, which
 * chooses between a parameter's own value, a missing second value and the blend.
 */
#include <gtest/gtest.h>
#include "engine/Glide.h"
#include "model/Patch.h"
#include <algorithm>
#include <cmath>

TEST (Glide, EndpointsAreExact)
{
    for (float a : { 0.0f, 0.3f, 784.87115f, 18000.0f, -1.0f })
        for (float b : { 0.0f, 1.0f, 20.0f, 5000.123f, 0.9f })
        {
            // g 0 and g 1 must return the endpoints exactly for every pair, including negative
            // values.
            EXPECT_EQ (kv::glideBlend (a, b, 0.0f), a);
            EXPECT_EQ (kv::glideBlend (a, b, 1.0f), b);
        }
}

TEST (Glide, IsLinearInPlainValuesAndSymmetric)
{
    EXPECT_FLOAT_EQ (kv::glideBlend (100.0f, 200.0f, 0.25f), 125.0f);
    EXPECT_FLOAT_EQ (kv::glideBlend (0.0f, 3.0f, 0.5f), 1.5f);

    // Bit for bit where 1 - g is a float; elsewhere only the rounding of 1 - g shows.
    for (float g : { 0.3f, 0.5f, 0.7f, 0.9999f, 0.123f, 0.001f })
        for (float a : { 20.0f, 784.87115f, 0.35f })
            for (float b : { 18000.0f, 1234.5f, -0.2f })
            {
                const float h = 1.0f - g;
                const float x = kv::glideBlend (a, b, g), y = kv::glideBlend (b, a, h);
                // When 1 − g is exact, swapping the endpoints and using 1 − g must give the same
                // bits. Otherwise only a small relative error is allowed.
                if (1.0f - h == g)
                    EXPECT_EQ (x, y) << g;
                else
                    EXPECT_NEAR (x, y, 1e-7f * std::abs (b - a) + 2e-7f * std::abs (x)) << g;
            }
}

TEST (Glide, ChoiceBlendsTurnOverAtTheRoundedMidpoint)
{
    // A choice from 0 to 3: index 1 from g 1/6 on, as the reader rounds.
    EXPECT_EQ (kv::nearestInt (kv::glideBlend (0.0f, 3.0f, 0.16f)), 0);
    // 3·0.17 = 0.51 rounds to 1, and 3·0.16 = 0.48 rounds to 0, so the turnover sits at g = 1/6.
    EXPECT_EQ (kv::nearestInt (kv::glideBlend (0.0f, 3.0f, 0.17f)), 1);
}

TEST (Glide, OwnValueParametersAndMissingB)
{
    EXPECT_TRUE (kv::glideKeepsOwnValue ("glid"));
    EXPECT_TRUE (kv::glideKeepsOwnValue ("djup"));
    EXPECT_TRUE (kv::glideKeepsOwnValue ("frys"));
    EXPECT_FALSE (kv::glideKeepsOwnValue ("f1Cut"));
    EXPECT_FALSE (kv::glideKeepsOwnValue ("out"));

    const float b = 5.0f;
    // A true last argument keeps the first value, and so does a null second value. Otherwise g 1
    // gives b, and g 0.5 gives the midpoint 3.
    EXPECT_EQ (kv::glideValue (1.0f, &b, 1.0f, true), 1.0f);
    EXPECT_EQ (kv::glideValue (1.0f, nullptr, 0.6f, false), 1.0f);
    EXPECT_EQ (kv::glideValue (1.0f, &b, 1.0f, false), 5.0f);
    EXPECT_EQ (kv::glideValue (1.0f, &b, 0.5f, false), 3.0f);
}
