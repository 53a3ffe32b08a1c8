/*
 * Tests the engine's modulation sources: the seeded draws, LFO shapes, Euclidean rhythm lanes with
 * their magic variations, the per-chunk update, and the per-sample kick detector and follower. The
 * rhythm tests sample rhythmValue once per sixteenth and treat a value of exactly 1 as a new hit.
 * The kick tests synthesise a 128 bpm loop and count samples where the detector's time since kick
 * has fallen to zero. `sourcesChunk` reads the patch and fills the source values from SourceState.
 * `sourcesSample` feeds audio into that state's detector between chunks.
 */
#include <gtest/gtest.h>
#include "engine/Sources.h"
#include "engine/Tables.h"
#include "ChainFixtures.h"
#include <cmath>
#include <vector>

namespace
{
kv::EuSet eu (int steps, int hits, int rot = 0, int rate = 0, float decay = 0.15f)
{
    kv::EuSet e;
    // All six fields are set here, so the arguments alone decide the pattern; decay defaults to
    // 0.15.
    e.on = true; e.steps = steps; e.hits = hits; e.rot = rot; e.rate = rate; e.decay = decay;
    return e;
}

/** Steps of one bar (at 1/16) that start a new envelope. */
std::vector<int> hitSteps (int g, const kv::EuSet& e, float magi, int bar)
{
    std::vector<int> hits;
    for (int s = 0; s < 16; ++s)
    {
        // A sixteenth is a quarter beat, so step s of bar b lies at ppq (16b + s) / 4. The 1e-9
        // keeps rounding from landing just before the step boundary.
        const double ppq = (bar * 16 + s) * 0.25 + 1e-9;
        // Only at the moment of a hit is the envelope at 1; later samples have decayed, so the
        // narrow window picks out onsets.
        if (std::abs (kv::rhythmValue (g, e, magi, ppq, 120.0) - 1.0f) < 1e-6f)
            hits.push_back (s);
    }
    return hits;
}
} // namespace

TEST (SourcesRandom, StatedDraws)
{
    // Draws 0 and 1 on one seed, scaled to −1..1; the same two values return below as the
    // sample-and-hold levels of cycles 0 and 1.
    EXPECT_NEAR (2.0f * kv::rnd (0, 0xF95CC42Cu) - 1.0f, -0.5929466f, 1e-6f);
    EXPECT_NEAR (2.0f * kv::rnd (1, 0xF95CC42Cu) - 1.0f, 0.1476960f, 1e-6f);
    // This seed is the one the random source uses in the chunk test, where v[srcSlump] equals
    // rnd(step, seed).
    EXPECT_NEAR (kv::rnd (0, 0x3A78C2F2u), 0.3177292f, 1e-6f);
    EXPECT_NEAR (kv::rnd (1, 0x3A78C2F2u), 0.9630619f, 1e-6f);
}

TEST (SourcesLfo, Shapes)
{
    EXPECT_EQ (kv::lfoShape (0, 3, 0.5), -1.0f);  // Fyrkant at exactly half
    EXPECT_EQ (kv::lfoShape (0, 3, 0.25), 1.0f);
    EXPECT_EQ (kv::lfoShape (0, 1, 0.0), -1.0f);  // Triangel starts at -1
    EXPECT_EQ (kv::lfoShape (0, 1, 0.5), 1.0f);
    EXPECT_EQ (kv::lfoShape (0, 2, 0.0), 1.0f);   // Såg falls
    EXPECT_NEAR (kv::lfoShape (0, 0, 0.25), 1.0f, 1e-6f);
    // Sample-and-hold takes cycle n's level from draw n, so phases 0.3 and 0.9 share draw 0 and
    // phase 1.2 uses draw 1.
    EXPECT_NEAR (kv::lfoShape (0, 4, 0.3), -0.5929466f, 1e-6f); // S&H holds over cycle 0
    EXPECT_NEAR (kv::lfoShape (0, 4, 0.9), -0.5929466f, 1e-6f);
    EXPECT_NEAR (kv::lfoShape (0, 4, 1.2), 0.1476960f, 1e-6f);
    // Mjuk glides from one draw to the next
    const float a = 2.0f * kv::rnd (3, 0x934F5442u) - 1.0f, b = 2.0f * kv::rnd (4, 0x934F5442u) - 1.0f;
    // At whole phase 3 shape 5 equals draw 3; at 3.5 it is halfway between draws 3 and 4.
    EXPECT_NEAR (kv::lfoShape (0, 5, 3.0), a, 1e-6f);
    EXPECT_NEAR (kv::lfoShape (0, 5, 3.5), 0.5f * (a + b), 1e-6f);
    // Shape 9 gives exactly what shape 5 gives at the same phase.
    EXPECT_EQ (kv::lfoShape (1, 9, 3.5), kv::lfoShape (1, 5, 3.5));
}

TEST (SourcesRhythm, EuclideanHits)
{
    // Four hits in 16 fall on every fourth step, and with magi 0 bar 7 repeats bar 0.
    EXPECT_EQ (hitSteps (0, eu (16, 4), 0.0f, 0), (std::vector<int> { 0, 4, 8, 12 }));
    EXPECT_EQ (hitSteps (0, eu (16, 4), 0.0f, 7), (std::vector<int> { 0, 4, 8, 12 }));
    // Rotation 1 moves every hit one step later.
    EXPECT_EQ (hitSteps (0, eu (16, 4, 1), 0.0f, 0), (std::vector<int> { 1, 5, 9, 13 }));
    EXPECT_EQ (hitSteps (0, eu (16, 40), 0.0f, 0).size(), 16u); // more hits than steps: every step
    EXPECT_TRUE (hitSteps (0, eu (16, 0), 0.0f, 0).empty());
    EXPECT_EQ (kv::rhythmValue (0, eu (16, 0), 0.0f, 3.3, 120.0), 0.0f);

    // half a step after a hit at 120 bpm
    EXPECT_NEAR (kv::rhythmValue (0, eu (16, 4, 0, 0, 0.2f), 0.0f, 0.125, 120.0), std::exp (-0.0625 / 0.2), 1e-6);
    // decay floor of 10 ms
    EXPECT_NEAR (kv::rhythmValue (0, eu (16, 4, 0, 0, 0.001f), 0.0f, 0.125, 120.0), std::exp (-0.0625 / 0.01), 1e-9);

    auto off = eu (16, 4);
    off.on = false;
    EXPECT_EQ (kv::rhythmValue (0, off, 0.0f, 0.0, 120.0), 0.0f);
    // Negative ppq gives 0 on all three lanes, even with every step a hit and full magic.
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ (kv::rhythmValue (g, eu (16, 16), 1.0f, -0.01, 120.0), 0.0f); // pre-roll
}

TEST (SourcesRhythm, MagicBars)
{
    // generator 1, magic 1: bar 0 rotated by 4 more with one hit less, bar 1 rotated by 1 with one more
    const uint32_t u0 = kv::spread (0), u1 = kv::spread (1);
    // Bar 0 draws about 0.403 and bar 1 about 0.458; both lie below magi 1, so both bars vary.
    // With magi 0.4, bar 0's draw is above it and that bar stays plain.
    EXPECT_NEAR ((float) (kv::hashMix (u0 ^ 0x82F0F2E0u) & 0xFFFFu) / 65535.0f, 0.4033f, 1e-4f);
    EXPECT_NEAR ((float) (kv::hashMix (u1 ^ 0x82F0F2E0u) & 0xFFFFu) / 65535.0f, 0.4583f, 1e-4f);
    EXPECT_EQ (hitSteps (0, eu (16, 4), 1.0f, 0), hitSteps (0, eu (16, 3, 4), 0.0f, 0));
    EXPECT_EQ (hitSteps (0, eu (16, 4), 1.0f, 1), hitSteps (0, eu (16, 5, 1), 0.0f, 1));
    // a draw above magi leaves the bar alone
    EXPECT_EQ (hitSteps (0, eu (16, 4), 0.4f, 0), hitSteps (0, eu (16, 4), 0.0f, 0));
}

TEST (SourcesRhythm, SearchReachesBackSixtyFourSteps)
{
    // one hit in 32 steps at 1/32: the last hit lies 31 steps back, still found
    const auto e = eu (32, 1, 0, 3, 1.5f);
    // Eight steps per beat put step 31 at ppq 31/8. The hit at step 0 is 31 steps, or 1.94 s at
    // 120 bpm, back; with a 1.5 s decay its value is still about 0.27.
    EXPECT_GT (kv::rhythmValue (0, e, 0.0f, 31.0 / 8.0 + 0.01, 120.0), 0.0f);
}

namespace
{
kv::Patch sourcePatch()
{
    auto p = kvtest::defaultPatch();
    return p;
}
} // namespace

TEST (SourcesChunk, StepSequencerAndRandom)
{
    auto p = sourcePatch();
    p.stegLen = 3;
    p.stegGlide = 0.0f;
    // With stegLen 3 the sequence loops over the first three steps, so steg[3]'s 0.3 never plays
    // and step 3 wraps back to 0.1.
    p.steg[0] = 0.1f; p.steg[1] = 0.6f; p.steg[2] = 0.9f; p.steg[3] = 0.3f;
    kv::SourceState s;
    float v[kv::numSources];
    const float want[] = { 0.1f, 0.6f, 0.9f, 0.1f, 0.6f, 0.9f };
    for (int step = 0; step < 6; ++step)
    {
        for (int rep = 0; rep < 40; ++rep) // glide 0: 1 ms, settles within a few chunks
            kv::sourcesChunk (s, p, step * 0.25 + 0.001, 16, 120.0f, 48000.0f, v);
        EXPECT_NEAR (v[kv::srcSteg], want[step], 1e-4f) << step;
        // Exact equality: the random source is the plain draw for the current step index.
        EXPECT_EQ (v[kv::srcSlump], kv::rnd ((uint32_t) step, 0x3A78C2F2u));
    }
    p.stegLen = 0; // acts as 1
    for (int rep = 0; rep < 40; ++rep)
        kv::sourcesChunk (s, p, 5 * 0.25 + 0.001, 16, 120.0f, 48000.0f, v);
    // With length 1, step 5 plays steg[0].
    EXPECT_NEAR (v[kv::srcSteg], 0.1f, 1e-4f);
}

TEST (SourcesChunk, FreeAndSyncedLfo)
{
    auto p = sourcePatch();
    p.lfo[0].sync = false;
    p.lfo[0].rate = 3.0f;
    p.lfo[0].shape = 2;
    p.lfo[1].sync = true;
    p.lfo[1].beats = 2; // one cycle per beat
    p.lfo[1].shape = 2;
    kv::SourceState s;
    float v[kv::numSources];
    kv::sourcesChunk (s, p, 0.25, 16, 120.0f, 48000.0f, v);
    // A free LFO advances by rate × samples / sample rate per chunk: 3 × 16 / 48000 = 0.001 cycle.
    EXPECT_EQ (s.lfoPhase[0], (double) (3.0f * 16.0f / 48000.0f));
    // LFO 2 follows ppq instead: at 0.25 with one cycle per beat it is a quarter through shape 2,
    // where the test expects 0.5.
    EXPECT_NEAR (v[kv::srcLfo2], 0.5f, 1e-6f);
    EXPECT_EQ (s.lfoPhase[1], 0.0); // the free phase stands while synced
}

TEST (SourcesChunk, TempoAtOrBelowZeroStaysFinite)
{
    auto p = sourcePatch();
    kv::SourceState s;
    float v[kv::numSources];
    for (float bpm : { 0.0f, -120.0f, 1e-30f })
    {
        kv::sourcesChunk (s, p, 2.1, 16, bpm, 48000.0f, v);
        for (float x : v)
            EXPECT_TRUE (std::isfinite (x)) << bpm;
        // Even at these tempos the first rhythm lane still reports a positive value at ppq 2.1.
        EXPECT_GT (v[kv::srcRytm1], 0.0f);
    }
}

// ---------------------------------------------------------------------------
// Kick detector on a synthetic 128 bpm loop.
namespace
{
/** Kicks (sine sweep 150 -> 45 Hz with exponential decay), optionally with hats on the off-beats. */
std::vector<float> kickLoop (double sr, float gainDb, int kicks, bool withKick, bool withHats)
{
    // At 128 bpm a beat lasts 0.46875 s; the buffer holds exactly `kicks` beats.
    const double beat = 60.0 / 128.0;
    const auto len = (size_t) (kicks * beat * sr);
    std::vector<float> x (len, 0.0f);
    // Decibels to amplitude: −6 dB is about 0.5 and −20 dB is 0.1.
    const double amp = std::pow (10.0, gainDb / 20.0);
    kvtest::Noise n;
    float prevNoise = 0.0f;
    for (size_t i = 0; i < len; ++i)
    {
        // Time since the start of the current beat, where each kick begins.
        const double t = std::fmod ((double) i / sr, beat);
        double v = 0;
        if (withKick)
        {
            // frequency 45 + 105 e^(-t/0.04): the phase is its integral
            const double ph = 2.0 * M_PI * (45.0 * t + 105.0 * 0.04 * (1.0 - std::exp (-t / 0.04)));
            v += std::sin (ph) * std::exp (-t / 0.12);
        }
        if (withHats)
        {
            const double th = std::fmod ((double) i / sr + beat * 0.5, beat * 0.5);
            // hats are bright: differenced noise leaves almost nothing below a few kHz
            const float w = n.next (0.5f);
            // Each hat decays with a 15 ms time constant; subtracting the previous noise sample is
            // a first-order high-pass.
            v += (w - prevNoise) * std::exp (-th / 0.015);
            prevNoise = w;
        }
        x[i] = (float) (amp * v);
    }
    return x;
}

// Runs the detector as the engine does: one chunk per 16 samples, then each sample through
// sourcesSample. A detection is a sample where sinceKick has just been reset to zero. Returns the
// count and, if asked, the sample indices.
int detections (const std::vector<float>& x, float sr, std::vector<size_t>* where = nullptr)
{
    kv::SourceState s;
    kv::resetSources (s);
    auto p = kvtest::defaultPatch();
    float v[kv::numSources];
    int count = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i % 16 == 0)
            kv::sourcesChunk (s, p, 0.0, 16, 128.0f, sr, v);
        kv::sourcesSample (s.det, x[i]);
        if (s.det.sinceKick == 0.0f)
        {
            ++count;
            if (where) where->push_back (i);
        }
    }
    return count;
}
} // namespace

TEST (SourcesKick, FiresOncePerKickAtEveryLevel)
{
    for (double sr : { 44100.0, 48000.0 })
        for (float db : { 0.0f, -6.0f, -12.0f, -20.0f })
        {
            std::vector<size_t> at;
            const auto x = kickLoop (sr, db, 8, true, false);
            EXPECT_EQ (detections (x, (float) sr, &at), 8) << sr << " Hz, " << db << " dB";
            const double beat = 60.0 / 128.0 * sr;
            for (size_t k = 0; k < at.size(); ++k)
                EXPECT_LT (std::fmod ((double) at[k], beat), 0.02 * sr) << "detection " << k << " late in its beat";
        }
}

TEST (SourcesKick, KicksWithHatsStillOncePerKick)
{
    const auto x = kickLoop (48000.0, -6.0f, 8, true, true);
    EXPECT_EQ (detections (x, 48000.0f), 8);
}

TEST (SourcesKick, NeverOnHatsAlone)
{
    for (double sr : { 44100.0, 48000.0 })
        for (float db : { 0.0f, -6.0f, -12.0f, -20.0f })
            EXPECT_EQ (detections (kickLoop (sr, db, 8, false, true), (float) sr), 0) << sr << " " << db;
}

TEST (SourcesKick, NinetyMillisecondsBetweenDetections)
{
    kv::SourceState s;
    kv::resetSources (s);
    auto p = kvtest::defaultPatch();
    float v[kv::numSources];
    kv::sourcesChunk (s, p, 0.0, 16, 120.0f, 48000.0f, v);
    // first onset after reset needs no waiting
    int first = -1, second = -1;
    for (int i = 0; i < 48000 && second < 0; ++i)
    {
        // a loud 60 Hz burst every 40 ms
        const float t = (float) (i % 1920) / 48000.0f;
        // 1920 samples is 40 ms at 48 kHz: 20 ms of 60 Hz sine, then 20 ms of silence.
        kv::sourcesSample (s.det, t < 0.02f ? std::sin (kv::kTwoPi * 60.0f * t) : 0.0f);
        if (s.det.sinceKick == 0.0f)
            (first < 0 ? first : second) = i;
    }
    ASSERT_GE (first, 0);
    // 960 samples is 20 ms, so the first detection falls inside the first burst.
    EXPECT_LT (first, 960);
    ASSERT_GE (second, 0);
    // 0.09 × 48000 = 4320 samples, longer than the 40 ms burst spacing, so later bursts inside
    // that window go unreported.
    EXPECT_GT (second - first, (int) (0.09f * 48000.0f));
}

TEST (SourcesKick, EnvelopeAndFollowerDecay)
{
    kv::SourceState s;
    kv::resetSources (s);
    auto p = kvtest::defaultPatch();
    p.folAtt = 0.0f; // floor 0.5 ms
    float v[kv::numSources];
    kv::sourcesChunk (s, p, 0.0, 16, 120.0f, 48000.0f, v);
    for (int i = 0; i < 4800; ++i)
        kv::sourcesSample (s.det, 0.2f);
    kv::sourcesChunk (s, p, 0.0, 16, 120.0f, 48000.0f, v);
    // A steady 0.2 held for 100 ms reads 0.8 in the follower value.
    EXPECT_NEAR (v[kv::srcFoljare], 0.8f, 1e-3f);
    for (int i = 0; i < 4800; ++i)
        kv::sourcesSample (s.det, 0.5f);
    kv::sourcesChunk (s, p, 0.0, 16, 120.0f, 48000.0f, v);
    // The louder 0.5 is capped at exactly 1.
    EXPECT_EQ (v[kv::srcFoljare], 1.0f); // limited to 1
}
