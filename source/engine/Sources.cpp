/*
 * Computes the modulation source values once per chunk of samples. Two LFOs, three rhythm
 * envelopes, a gliding step sequence and a per-step random value come from the host position or
 * free-running phase. The kick and follower values are read from detector state that this file
 * only resets and configures. resetSources clears that state and the step value; sourcesChunk also
 * refreshes the detector's coefficients whenever the sample rate or a time setting changes.
 */
#include "Sources.h"
#include "Tables.h"
#include <algorithm>
#include <cmath>

namespace kv
{

namespace
{
    constexpr uint32_t kSeedSH[2] = { 0xF95CC42Cu, 0x7F488EA3u };
    constexpr uint32_t kSeedSmooth[2] = { 0x934F5442u, 0x193B1EB9u };
    constexpr uint32_t kSeedR[3] = { 0x8BFE8BC8u, 0x11EA563Fu, 0x97D620B6u };
    constexpr uint32_t kSeedA[3] = { 0x82F0F2E0u, 0x08DCBD57u, 0x8EC887CEu };
    constexpr uint32_t kSeedH[3] = { 0x6B41C904u, 0xF12D937Bu, 0x77195DF2u };
    constexpr uint32_t kSeedRandom = 0x3A78C2F2u;

    // Rounds toward negative infinity: floorDiv(-1, 16) is -1, not 0, so negative steps land in
    // the bar before bar 0.
    inline int64_t floorDiv (int64_t a, int64_t b) noexcept
    {
        int64_t q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0)))
            --q;
        return q;
    }

    // Keeps the result in 0..b-1: positiveMod(-3, 8) is 5.
    inline int64_t positiveMod (int64_t a, int64_t b) noexcept
    {
        const int64_t r = a % b;
        return r < 0 ? r + b : r;
    }

    // Sets spb from the rate table at stegRate clamped to 0..4, and returns the index of the step
    // the position falls in.
    inline int64_t stepClock (const Patch& p, double ppq, int& spb) noexcept
    {
        spb = kEuRate[clampTo (p.stegRate, 0, 4)];
        return (int64_t) std::floor (ppq * spb);
    }
} // namespace

// The whole part of the phase picks the cycle that seeds the random shapes, and the fraction
// drives the shape. k indexes the two-entry seed arrays, so it must be 0 or 1.
float lfoShape (int k, int shape, double ph) noexcept
{
    // A phase that is not a number or is beyond the int64 range (a free LFO
    // whose rate was not a number for a block) reads as the start of cycle 0.
    const double whole = std::floor (ph);
    const bool usable = std::abs (whole) < 9.0e18;
    const double cyc = usable ? whole : 0.0;
    // The cycle is cut to 32 bits for the hash, so cycles 2^32 apart share a random value.
    const auto cycle = (uint32_t) (int64_t) cyc;
    const float frac = usable ? (float) (ph - cyc) : 0.0f;

    switch (shape)
    {
        case 0: return std::sin (kTwoPi * frac);
        // Triangle: -1 at fraction 0, +1 at 0.5.
        case 1: return 1.0f - 4.0f * std::abs (frac - 0.5f);
        case 2: return 1.0f - 2.0f * frac;
        case 3: return frac < 0.5f ? 1.0f : -1.0f;
        case 4: return 2.0f * rnd (cycle, kSeedSH[k]) - 1.0f;
        default:
        {
            const float a = 2.0f * rnd (cycle, kSeedSmooth[k]) - 1.0f;
            const float b = 2.0f * rnd (cycle + 1u, kSeedSmooth[k]) - 1.0f;
            // Cosine-eased move from this cycle's random value to the next one's, with zero slope
            // at each cycle boundary.
            return a + (b - a) * (0.5f - 0.5f * std::cos (kPi * frac));
        }
    }
}

// For bar 0 onward with magi above zero, a per-bar hash draw in 0..1 is compared with magi. When
// it is lower, the rotation gains 0..4 and the hits change by -1..+1 for that bar only.
EuclidBar euclidBar (int g, const EuSet& eu, float magi, int64_t bar) noexcept
{
    int64_t hits = eu.hits, rot = eu.rot;
    if (bar >= 0 && magi > 0.0f)
    {
        const uint32_t u = spread ((uint32_t) bar);
        const float draw = (float) (hashMix (u ^ kSeedA[g]) & 0xFFFFu) / 65535.0f;
        if (draw < magi)
        {
            rot = eu.rot + (int64_t) (hashMix (u ^ kSeedR[g]) % 5u);
            hits = eu.hits - 1 + (int64_t) (hashMix (u ^ kSeedH[g]) % 3u);
        }
    }
    // Caps hits at the step count; negative hits or a zero step count pass through unclamped.
    if (hits >= 0 && eu.steps > 0)
        hits = std::min (hits, (int64_t) eu.steps);
    return { hits, rot };
}

namespace
{
    /** The most recent hit at or before step K, searching at most 64 steps back. */
    bool findHit (int g, const EuSet& eu, float magi, int64_t K, int spb, int64_t& hitStep) noexcept
    {
        // Four beats per bar; euclidBar is redone only when the backward walk crosses into a new
        // bar.
        const int64_t stepsPerBar = 4 * spb;
        const int64_t steps = eu.steps;

        int64_t lastBar = INT64_MIN;
        int64_t hits = 0, rot = 0;

        for (int64_t k = K; k > K - 64; --k)
        {
            const int64_t bar = floorDiv (k, stepsPerBar);
            if (bar != lastBar)
            {
                lastBar = bar;
                const auto b = euclidBar (g, eu, magi, bar);
                hits = b.hits;
                rot = b.rot;
            }

            if (euclidHit (k, steps, hits, rot))
            {
                hitStep = k;
                return true;
            }
        }
        return false;
    }

    float rhythmEnvelope (const EuSet& eu, double t, int64_t hitStep, int spb, double bpm) noexcept
    {
        // Steps since the hit become seconds: at spb 4 and 120 bpm, two steps is half a beat, 0.25
        // s. With a 0.25 s decay that gives e^-1, about 0.37.
        const double elapsed = (t - (double) hitStep) / spb * 60.0 / bpm;
        const double decay = std::max ((double) eu.decay, 0.01);
        return (float) std::exp (-elapsed / decay);
    }

} // namespace

float rhythmValue (int g, const EuSet& eu, float magi, double ppq, double bpm, RhythmCache* cache) noexcept
{
    // Off, or a position before the start, gives 0.
    if (! eu.on || ppq < 0.0)
        return 0.0f;

    const int spb = kEuRate[clampTo (eu.rate, 0, 4)];
    const double t = ppq * spb;
    const auto K = (int64_t) std::floor (t);

    RhythmCache fresh;
    RhythmCache& c = cache != nullptr ? *cache : fresh;
    // The 64-step search reruns only when the step or a rhythm setting changes. Without a cache, a
    // fresh local one forces it every call.
    if (! (c.K == K && c.spb == spb && c.steps == eu.steps && c.hits == eu.hits && c.rot == eu.rot && c.magi == magi))
    {
        c.K = K; c.spb = spb; c.steps = eu.steps; c.hits = eu.hits; c.rot = eu.rot; c.magi = magi;
        c.found = findHit (g, eu, magi, K, spb, c.hitStep);
    }
    return c.found ? rhythmEnvelope (eu, t, c.hitStep, spb, bpm) : 0.0f;
}

void resetSources (SourceState& s) noexcept
{
    Detector& d = s.det;
    d.kickLp1 = d.kickLp2 = d.kickPeak = d.kickAvg = 0.0f;
    d.kickPeakRef = 0.0f;
    d.kickEnv = 0.0f;
    d.sinceKick = 1.0e9f;
    d.followEnv = 0.0f;
    s.stepValue = 0.0f;
}

// wanted is a bit mask over source indices; only the LFO and rhythm outputs honour it, and every
// other output is always written.
void sourcesChunk (SourceState& s, const Patch& p, double ppqChunk, int n, float bpm,
                   float sampleRate, float out[numSources], unsigned wanted) noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        const auto& l = p.lfo[k];
        double ph;
        if (l.sync)
        {
            ph = ppqChunk / kBeats[clampTo (l.beats, 0, 7)];
        }
        else
        {
            // A free LFO advances even when not wanted, so its phase stays continuous: 2 Hz over
            // 512 samples at 48 kHz adds 0.0213 cycles.
            s.lfoPhase[k] += l.rate * (float) n / sampleRate;
            ph = s.lfoPhase[k];
        }
        if ((wanted >> (srcLfo1 + k)) & 1u)
            out[srcLfo1 + k] = lfoShape (k, l.shape, ph);
    }

    // The rhythm decay runs in seconds, so it needs a tempo; use the echo's floor.
    const double rhythmBpm = (double) std::max (bpm, 40.0f);
    for (int g = 0; g < 3; ++g)
        if ((wanted >> (srcRytm1 + g)) & 1u)
            out[srcRytm1 + g] = rhythmValue (g, p.eu[g], p.magi, ppqChunk, rhythmBpm, &s.rhythm[g]);

    out[srcKick] = s.det.kickEnv;
    // Follower times 4, capped at 1, so an envelope of 0.25 or more reads as full.
    out[srcFoljare] = std::min (4.0f * s.det.followEnv, 1.0f);

    int spb;
    const int64_t stepCount = stepClock (p, ppqChunk, spb);
    const int len = clampTo (p.stegLen, 1, 16);
    // The step count wraps into the sequence length of 1..16.
    const float target = p.steg[positiveMod (stepCount, len)];
    // The exp is redone only when n, glide or rate change. The time constant is 1 ms plus 120 ms
    // times glide: at glide 0, 48 samples at 48 kHz give e^-1, so each chunk moves 63% toward the
    // target.
    if (n != s.keyGlideN || p.stegGlide != s.keyGlide || sampleRate != s.keyGlideRate)
    {
        s.keyGlideN = n;
        s.keyGlide = p.stegGlide;
        s.keyGlideRate = sampleRate;
        s.glideCoef = std::exp (-(float) n / ((0.001f + 0.12f * p.stegGlide) * sampleRate));
    }
    s.stepValue += (1.0f - s.glideCoef) * (target - s.stepValue);
    out[srcSteg] = s.stepValue;

    // Seeded by the step count, so the random value holds for a whole step.
    out[srcSlump] = rnd ((uint32_t) stepCount, kSeedRandom);

    // coefficients for the per-sample detector and follower
    if (sampleRate != s.keyRate)
    {
        s.keyRate = sampleRate;
        s.keyKick = s.keyAtt = s.keyRel = -1.0f;
        s.det.kickLpCoef = 1.0f - std::exp (-kTwoPi * 120.0f / sampleRate);
        s.det.kickRefCoef = std::exp (-1.0f / (0.005f * sampleRate));
        s.det.kickGap = 0.09f * sampleRate;
    }
    if (p.kickDecay != s.keyKick)
    {
        s.keyKick = p.kickDecay;
        // Times are floored (kick 20 ms, attack 0.5 ms, release 5 ms) before turning into
        // per-sample decay factors exp(-1 / (time * rate)).
        s.det.kickCoef = std::exp (-1.0f / (std::max (p.kickDecay, 0.02f) * sampleRate));
    }
    if (p.folAtt != s.keyAtt)
    {
        s.keyAtt = p.folAtt;
        s.det.followAtt = std::exp (-1.0f / (std::max (p.folAtt, 0.0005f) * sampleRate));
    }
    if (p.folRel != s.keyRel)
    {
        s.keyRel = p.folRel;
        s.det.followRel = std::exp (-1.0f / (std::max (p.folRel, 0.005f) * sampleRate));
    }
}

} // namespace kv
