/*
 * Tests the filter voice: fixed points of softSat, cutoff clamping, and pass-through of unknown
 * types. They also check bit-exact agreement of the chunk coefficient path with
 * kvtest::referenceTick, plus each type's character measured as sine gains. sameBits and sameState
 * compare raw bytes, so a sign of zero or any single state byte counts.
 */
#include <gtest/gtest.h>
#include "engine/Filter.h"
#include "engine/Tables.h"
#include "ChainFixtures.h"
#include "FilterReference.h"
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr float kSr = 48000.0f;

// Compares bytes rather than values: unlike ==, it tells −0 from 0 and accepts a NaN equal to
// itself.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Compares the whole Filter object byte by byte, which covers every state field at once.
bool sameState (const kv::Filter& a, const kv::Filter& b) { return std::memcmp (&a, &b, sizeof (kv::Filter)) == 0; }

/** One sample of the engine's voice, its coefficients worked out for this sample. */
float voice (kv::Filter& f, int type, float x, float cut, float res, float morph, float sr)
{
    // Prepares coefficients for a single sample and ticks once, the per-sample use of the engine's
    // chunk path.
    return f.tick (kv::voiceCoefs (type, cut, res, morph, sr), x);
}

/** Steady-state gain of a voice for a sine of the given frequency. */
float sineGain (int type, float cut, float res, float morph, float hz, float amp = 0.05f)
{
    auto f = std::make_unique<kv::Filter>();
    // Half a second at kSr settles the voice, then another half second is measured, and the result
    // is the RMS ratio of output to input. A frequency of 0 makes in2 zero and the ratio 0/0.
    const int settle = 24000, measure = 24000;
    double in2 = 0, out2 = 0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const float x = amp * std::sin (2.0f * kv::kPi * hz * (float) i / kSr);
        const float y = voice (*f, type, x, cut, res, morph, kSr);
        if (i >= settle) { in2 += (double) x * x; out2 += (double) y * y; }
    }
    return (float) std::sqrt (out2 / in2);
}
} // namespace

TEST (FilterSoftSat, StatedPoints)
{
    EXPECT_EQ (kv::softSat (0.0f), 0.0f);
    // softSat reaches exactly 1 at ±3 and flattens at 172/171 (1.0058479) from 4 on, so 4.5 and
    // −100 give the same ceiling.
    EXPECT_EQ (kv::softSat (3.0f), 1.0f);
    EXPECT_EQ (kv::softSat (-3.0f), -1.0f);
    EXPECT_NEAR (kv::softSat (4.0f), 172.0f / 171.0f, 1e-6f);
    EXPECT_EQ (kv::softSat (4.5f), 1.0058479f);
    EXPECT_EQ (kv::softSat (-100.0f), -1.0058479f);
    EXPECT_NEAR (kv::softSat (1e-3f), 1e-3f, 1e-9f); // slope 1 at zero
    // Odd symmetry is checked bit for bit across −5..5 in steps of 0.37.
    for (float x = -5.0f; x <= 5.0f; x += 0.37f)
        EXPECT_EQ (kv::softSat (-x), -kv::softSat (x));
}

TEST (FilterVoice, CutoffLimits)
{
    kvtest::Noise n;
    for (int type = 0; type <= 6; ++type)
    {
        auto a = std::make_unique<kv::Filter>(), b = std::make_unique<kv::Filter>();
        auto c = std::make_unique<kv::Filter>(), d = std::make_unique<kv::Filter>();
        for (int i = 0; i < 2000; ++i)
        {
            const float x = n.next (0.5f);
            // 5 Hz must act exactly like the 20 Hz floor, and 30 kHz like the 21600 Hz top
            // (0.45·48000), for all seven types and every sample.
            EXPECT_TRUE (sameBits (voice (*a, type, x, 5.0f, 0.5f, 0.3f, kSr), voice (*b, type, x, 20.0f, 0.5f, 0.3f, kSr))) << type;
            EXPECT_TRUE (sameBits (voice (*c, type, x, 30000.0f, 0.5f, 0.3f, kSr), voice (*d, type, x, 21600.0f, 0.5f, 0.3f, kSr))) << type;
        }
    }
}

TEST (FilterVoice, UnknownTypeIsTransparentAndTouchesNothing)
{
    auto f = std::make_unique<kv::Filter>();
    kvtest::Noise n;
    // Cycling through all types first leaves non-zero state, so any write by an unknown type would
    // show in the byte comparison.
    for (int i = 0; i < 500; ++i)
        voice (*f, i % 7, n.next(), 800.0f, 0.5f, 0.4f, kSr);
    const auto before = std::make_unique<kv::Filter> (*f);
    // These types lie on both sides of the range 0..6.
    for (int type : { 7, -1, 100 })
    {
        EXPECT_EQ (voice (*f, type, 0.3125f, 800.0f, 0.5f, 0.4f, kSr), 0.3125f);
        EXPECT_EQ (voice (*f, type, -0.75f, 800.0f, 0.5f, 0.4f, kSr), -0.75f);
    }
    EXPECT_TRUE (sameState (*f, *before));
}

// The chain works the controls out once per chunk; that must not change a single
// bit against the straightforward per-sample form.
TEST (FilterVoice, ChunkCoefficientsMatchPerSampleVoiceBitForBit)
{
    // Types −1 and 7 cover unknown types on both sides.
    for (float sr : { 44100.0f, 48000.0f, 96000.0f })
        for (int type = -1; type <= 7; ++type)
        {
            auto ref = std::make_unique<kv::Filter>(), fast = std::make_unique<kv::Filter>();
            kvtest::Noise n;
            // Shifting the noise seed by type gives each type a different signal.
            n.state += (uint32_t) type * 77u;
            float cut = 1000, res = 0, morph = 0;
            kv::VoiceCoefs c;
            for (int i = 0; i < 16 * 400; ++i)
            {
                if (i % 16 == 0)
                {
                    // Controls change every 16 samples, like a chunk. Cut is spread exponentially
                    // from 10 Hz upward; if next() spans −1..1, it reaches about 29 kHz, past both
                    // cutoff clamps.
                    cut = 10.0f * std::exp2 (11.5f * (0.5f + 0.5f * n.next()));
                    res = 0.5f + 0.5f * n.next();
                    // Every fourth chunk uses morph exactly 0.5, the point where Svep and Kam
                    // switch branches.
                    morph = (i % 64 == 0) ? 0.5f : 0.55f + 0.55f * n.next(); // also just outside 0..1
                    c = kv::voiceCoefs (type, cut, res, morph, sr);
                }
                const float x = n.next (1.5f);
                const float a = kvtest::referenceTick (*ref, type, x, cut, res, morph, sr);
                const float b = fast->tick (c, x);
                // ASSERT stops this run at the first differing sample, so the message names that
                // sample.
                ASSERT_TRUE (sameBits (a, b)) << "type " << type << " sample " << i << " " << a << " vs " << b;
            }
            // After 6400 samples the whole state must match as well.
            EXPECT_TRUE (sameState (*ref, *fast)) << type;
        }
}

TEST (FilterVoice, StegeMorphPicksStages)
{
    // The stage states do not depend on morph, so three voices fed alike stay comparable.
    for (float res : { 0.0f, 0.3f, 0.9f })
    {
        auto a = std::make_unique<kv::Filter>(), b = std::make_unique<kv::Filter>(), m = std::make_unique<kv::Filter>();
        kvtest::Noise n;
        for (int i = 0; i < 3000; ++i)
        {
            const float x = n.next (0.4f);
            const float y4 = voice (*a, 0, x, 900.0f, res, 0.0f, kSr);
            const float y2 = voice (*b, 0, x, 900.0f, res, 1.0f, kSr);
            const float mid = voice (*m, 0, x, 900.0f, res, 0.5f, kSr);
            // Because the states do not depend on morph, the output is linear in morph. Morph 0.5
            // must therefore be the mean of the morph-0 and morph-1 outputs.
            EXPECT_NEAR (mid, 0.5f * (y4 + y2), 1e-5f);
        }
    }
    // Without resonance, well below the cutoff, the 4-pole output passes at unity.
    EXPECT_NEAR (sineGain (0, 5000.0f, 0.0f, 0.0f, 50.0f), 1.0f, 0.02f);
}

TEST (FilterVoice, SvepHalfMorphIsNotch)
{
    auto lo = std::make_unique<kv::Filter>(), hi = std::make_unique<kv::Filter>(), no = std::make_unique<kv::Filter>();
    kvtest::Noise n;
    for (int i = 0; i < 3000; ++i)
    {
        const float x = n.next (0.5f);
        const float l = voice (*lo, 3, x, 1500.0f, 0.4f, 0.0f, kSr);
        const float h = voice (*hi, 3, x, 1500.0f, 0.4f, 1.0f, kSr);
        // Svep at morph 0.5 outputs low + high, which is the sum of the morph-0 and morph-1
        // outputs of identically fed voices.
        EXPECT_NEAR (voice (*no, 3, x, 1500.0f, 0.4f, 0.5f, kSr), l + h, 1e-5f);
    }
    // At the cutoff itself, the notch leaves less than 1% of the sine's RMS.
    EXPECT_LT (sineGain (3, 1500.0f, 0.0f, 0.5f, 1500.0f), 0.01f); // the notch itself
}

TEST (FilterVoice, KamDelayAndPolarity)
{
    struct Case { float sr, cut; int delay; };
    for (auto c : { Case { 48000.0f, 20.0f, 1600 }, Case { 192000.0f, 30.0f, 4000 }, Case { 48000.0f, 4800.0f, 10 } })
    {
        auto f = std::make_unique<kv::Filter>();
        // The first sample reads an empty line, so r is 0 and the output is 0.6·input, while
        // softSat(1) is stored.
        EXPECT_EQ (voice (*f, 4, 1.0f, c.cut, 0.0f, 0.0f, c.sr), 0.6f); // line still empty
        int first = -1;
        float echo = 0;
        // 4100 samples cover the longest delay of 4000.
        for (int i = 1; i <= 4100 && first < 0; ++i)
        {
            const float y = voice (*f, 4, 0.0f, c.cut, 0.0f, 0.0f, c.sr);
            if (y != 0.0f) { first = i; echo = y; }
        }
        EXPECT_EQ (first, c.delay) << c.sr << " " << c.cut;
        // With resonance 0 and no later input, the echo is 0.6 times the stored softSat(1).
        EXPECT_NEAR (echo, 0.6f * kv::softSat (1.0f), 1e-6f);
    }

    auto pos = std::make_unique<kv::Filter>(), neg = std::make_unique<kv::Filter>();
    // Morph 0.49 and 0.51 lie on either side of the 0.5 polarity switch.
    voice (*pos, 4, 1.0f, 4800.0f, 0.5f, 0.49f, kSr);
    voice (*neg, 4, 1.0f, 4800.0f, 0.5f, 0.51f, kSr);
    float yp = 0, yn = 0;
    for (int i = 1; i <= 10; ++i)
    {
        yp = voice (*pos, 4, 0.0f, 4800.0f, 0.5f, 0.49f, kSr);
        yn = voice (*neg, 4, 0.0f, 4800.0f, 0.5f, 0.51f, kSr);
    }
    EXPECT_GT (yp, 0.1f);
    // At sample 10 both voices read the same stored value, one of them negated, so the outputs are
    // exact opposites.
    EXPECT_EQ (yn, -yp);
}

TEST (FilterVoice, KamFullFeedbackStaysBounded)
{
    auto f = std::make_unique<kv::Filter>();
    kvtest::Noise n;
    for (int i = 0; i < 200000; ++i)
    {
        const float x = n.next (2.0f);
        // Resonance 1 gives feedback 0.98, and morph alternates between the two polarities every
        // 50000 samples.
        const float y = voice (*f, 4, x, 220.0f, 1.0f, (i / 50000) % 2 ? 0.7f : 0.2f, kSr);
        // The read interpolates stored values that are each within kSatCeil, which bounds the
        // output by 0.6·(|x| + kSatCeil).
        ASSERT_LE (std::abs (y), 0.6f * (std::abs (x) + kv::kSatCeil) + 1e-6f);
    }
    for (float v : f->combBuf)
        ASSERT_LE (std::abs (v), kv::kSatCeil);
}

TEST (FilterVoice, VokalFormantPlaces)
{
    // morph 0.25 at cutoff 1000 sits on E: 400, 1600, 2700 Hz
    const float k = 2.0f * (1.0f / (2.0f + 14.0f * 0.5f));
    // The prepared formant gains must equal svfGains at the stated frequencies, bit for bit, with
    // k written as the reference computes it for resonance 0.5.
    const auto c = kv::voiceCoefs (5, 1000.0f, 0.5f, 0.25f, kSr);
    const float want[3] = { 400.0f, 1600.0f, 2700.0f };
    for (int j = 0; j < 3; ++j)
    {
        const auto g = kv::svfGains (std::tan (kv::kPi * want[j] / kSr), k);
        EXPECT_EQ (c.form[j].a1, g.a1) << j;
        EXPECT_EQ (c.form[j].a2, g.a2) << j;
    }
    // I at cutoff 100 puts its first formant at 28 Hz: raised to 40 Hz
    const auto low = kv::voiceCoefs (5, 100.0f, 0.0f, 0.5f, kSr);
    // Morph 0.5 picks row 2 exactly, and resonance 0 gives k = 1, written as 2·(1/2) to match the
    // reference's operations.
    EXPECT_EQ (low.form[0].a2, kv::svfGains (std::tan (kv::kPi * 40.0f / kSr), 2.0f * (1.0f / 2.0f)).a2);

    // a formant passes with unit peak gain times its weight 1.8
    EXPECT_NEAR (sineGain (5, 1000.0f, 1.0f, 0.25f, 400.0f), 1.8f, 0.1f);
}

TEST (FilterVoice, RingWithoutModulationIsToneLowPass)
{
    for (float res : { 0.0f, 1.0f })
    {
        auto f = std::make_unique<kv::Filter>();
        // Morph 0 leaves only the one-pole low-pass, whose corner 18000·2^(−5·res) is 562.5 Hz at
        // resonance 1.
        const float corner = res == 0.0f ? 18000.0f : 562.5f;
        const float a = std::exp (-kv::kTwoPi * corner / kSr);
        float lp = 0;
        kvtest::Noise n;
        for (int i = 0; i < 2000; ++i)
        {
            const float x = n.next();
            lp = x + a * (lp - x);
            ASSERT_TRUE (sameBits (voice (*f, 6, x, 3000.0f, res, 0.0f, kSr), lp));
        }
        // The phase, stepped by 3000/48000 each sample, must have stayed wrapped into 0..1.
        EXPECT_GE (f->ringPhase, 0.0f);
        EXPECT_LT (f->ringPhase, 1.0f);
    }
}

TEST (FilterVoice, ResetClearsEverything)
{
    auto f = std::make_unique<kv::Filter>();
    kvtest::Noise n;
    for (int i = 0; i < 5000; ++i)
        voice (*f, i / 700, n.next(), 500.0f, 0.7f, 0.6f, kSr);
    f->reset();
    const auto zero = std::make_unique<kv::Filter>();
    // After reset the bytes must equal those of a freshly made Filter.
    EXPECT_TRUE (sameState (*f, *zero));
}

// One row per character: a sine's gain at a frequency well inside or outside the pass band.
TEST (FilterVoice, TypeTable)
{
    // type, cut, res and morph set the voice, hz is the test sine, and lo..hi bounds its RMS gain.
    struct Case { const char* what; int type; float cut, res, morph, hz, lo, hi; };
    // Kam at morph 1 inverts the feedback, turning the resonant peak at the fundamental into a
    // notch. Stege at morph 1 uses the second-pole output, so it attenuates less.
    const Case cases[] = {
        { "Stege 24 dB passes low",      0, 2000, 0.0f, 0.0f,   100, 0.95f, 1.05f },
        { "Stege 24 dB stops high",      0, 500,  0.0f, 0.0f,  8000, 0.0f,  0.001f },
        { "Stege 12 dB stops less",      0, 500,  0.0f, 1.0f,  8000, 0.001f, 0.02f },
        { "Stege resonance make-up",     0, 5000, 0.25f, 0.0f,   50, 0.70f, 1.05f },
        { "Diod passes low",             1, 2000, 0.0f, 0.0f,   200, 0.9f,  1.4f },
        { "Diod stops high",             1, 400,  0.2f, 0.0f,  9000, 0.0f,  0.01f },
        { "Skrik low-pass",              2, 1000, 0.0f, 0.0f,   100, 1.1f,  1.3f },
        { "Skrik band-pass stops low",   2, 3000, 0.0f, 1.0f,    50, 0.0f,  0.1f },
        { "Skrik resonance peak",        2, 1000, 1.0f, 0.0f,  1000, 3.0f,  60.0f },
        { "Svep low-pass",               3, 1000, 0.0f, 0.0f,   100, 0.95f, 1.05f },
        { "Svep high-pass stops low",    3, 3000, 0.0f, 1.0f,   100, 0.0f,  0.01f },
        { "Svep high-pass passes high",  3, 300,  0.0f, 1.0f,  8000, 0.95f, 1.05f },
        { "Kam comb peak at fundamental",4, 1000, 1.0f, 0.0f,  1000, 3.0f,  40.0f },
        { "Kam hollow notch at fundamental",4,1000,1.0f, 1.0f,  1000, 0.0f,  0.3f },
        { "Vokal A first formant",       5, 1000, 1.0f, 0.0f,   800, 1.5f,  2.1f },
        { "Vokal between formants",      5, 1000, 1.0f, 0.0f,  2000, 0.0f,  0.5f },
        { "Ring dry tone stops high",    6, 1000, 1.0f, 0.0f, 10000, 0.0f,  0.1f },
        { "Ring dry passes low",         6, 1000, 0.0f, 0.0f,   100, 0.99f, 1.01f },
    };
    for (const auto& c : cases)
    {
        // The test sine has amplitude 0.05, the sineGain default.
        const float g = sineGain (c.type, c.cut, c.res, c.morph, c.hz);
        EXPECT_GE (g, c.lo) << c.what;
        EXPECT_LE (g, c.hi) << c.what;
    }
}
