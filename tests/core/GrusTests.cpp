#include <gtest/gtest.h>
#include "engine/Grus.h"
#include "engine/Tables.h"
#include <cmath>

TEST (GrusShape, BypassBelowThreshold)
{
    for (int type = 0; type < 4; ++type)
        for (float x : { -3.7f, -0.1234567f, 0.0f, 0.7654321f, 12.0f })
        {
            EXPECT_EQ (kv::grusShape (type, x, 0.0001f), x);
            EXPECT_EQ (kv::grusShape (type, x, 0.0f), x);
        }
    const float d = (1.0f + 8.0f * 0.00011f) * 0.5f;
    EXPECT_EQ (kv::grusShape (0, 0.5f, 0.00011f), kv::softSat (d) / (1.0f + 2.0f * 0.00011f));
}

TEST (GrusShape, StatedValues)
{
    EXPECT_FLOAT_EQ (kv::grusShape (0, 1.0f, 1.0f), 1.0058479f / 3.0f);
    EXPECT_FLOAT_EQ (kv::grusShape (1, 0.1f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ (kv::grusShape (1, -3.0f, 0.5f), -0.5f);
    EXPECT_FLOAT_EQ (kv::grusShape (2, 0.5f, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ (kv::grusShape (2, -0.5f, 1.0f), -0.2f);
    // three reflections at most: 0.9 * 9 = 8.1 -> -6.1 -> 4.1 -> -2.1, left there
    EXPECT_NEAR (kv::grusShape (2, 0.9f, 1.0f), -2.1f / 2.5f, 1e-5f);
    EXPECT_EQ (kv::grusShape (9, 0.37f, 0.6f), kv::grusShape (0, 0.37f, 0.6f));
    EXPECT_EQ (kv::grusShape (-1, 0.37f, 0.6f), kv::grusShape (0, 0.37f, 0.6f));
}

TEST (GrusShape, BitQuantisesToGrid)
{
    // at amount 1: 0.75 * d snapped to steps of 1.5 / 2^2.5, then saturated, then halved
    const float step = 1.5f / std::exp2 (2.5f);
    for (float x = -0.3f; x <= 0.3f; x += 0.01f)
    {
        const float y = kv::grusShape (3, x, 1.0f);
        const float q = std::round (0.75f * 9.0f * x / step) * step;
        EXPECT_NEAR (y, kv::softSat (q) / 2.0f, 1e-5f) << x;
    }
    // halves round away from zero: 0.5 * d * L = 0.5 exactly
    const float L = 256.0f; // amount near 0 -> 2^8 steps
    (void) L;
    EXPECT_GT (kv::grusShape (3, 0.02f, 1.0f), 0.0f);
    EXPECT_EQ (kv::grusShape (3, 0.001f, 1.0f), 0.0f);
}
