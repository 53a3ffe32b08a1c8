#pragma once

// The nine modulation sources: LFO 1, LFO 2, rhythm 1..3, kick, follower,
// step sequencer and random.

#include "../model/Patch.h"
#include <cstdint>
#include <climits>

namespace kv
{

/** Source numbers in matrix order. */
enum SourceIndex
{
    srcLfo1, srcLfo2, srcRytm1, srcRytm2, srcRytm3, srcKick, srcFoljare, srcSteg, srcSlump, numSources
};

/** The last hit search of one rhythm generator and what it depended on. */
struct RhythmCache
{
    int64_t K = INT64_MIN;
    int spb = 0, steps = 0, hits = 0, rot = 0;
    float magi = -1.0f;
    bool found = false;
    int64_t hitStep = 0;
};

/** The per-sample part: kick detector and follower, with their coefficients. */
struct Detector
{
    float kickLp1 = 0.0f, kickLp2 = 0.0f, kickPeak = 0.0f, kickAvg = 0.0f;
    float kickPeakRef = 0.0f, kickEnv = 0.0f, sinceKick = 1.0e9f;
    float followEnv = 0.0f;

    // worked out per chunk
    float kickLpCoef = 0.0f, kickRefCoef = 0.0f, kickCoef = 0.0f;
    float followAtt = 0.0f, followRel = 0.0f;
    float kickGap = 0.0f; // samples that must pass between detections
};

struct SourceState
{
    double lfoPhase[2] = {}; // free-running phases in cycles
    Detector det;
    float stepValue = 0.0f;

    // inputs of the coefficients and of the step glide, to skip unchanged work
    float keyRate = -1.0f, keyKick = -1.0f, keyAtt = -1.0f, keyRel = -1.0f;
    float keyGlide = -1.0f, keyGlideRate = -1.0f, glideCoef = 0.0f;
    int keyGlideN = -1;
    RhythmCache rhythm[3];
};

/** The mixing function of every random decision. */
inline uint32_t hashMix (uint32_t h) noexcept
{
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

/** Spreads a counter before mixing. */
inline uint32_t spread (uint32_t c) noexcept { return c * 0x9E3779B1u; }

/** Uniform value in [0, 1) for counter c and a seed. */
inline float rnd (uint32_t c, uint32_t seed) noexcept
{
    return (float) (hashMix (spread (c) ^ seed) & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

/** Value of LFO k (0, 1) at phase ph (cycles). */
float lfoShape (int k, int shape, double ph) noexcept;

/** Rhythm generator g (0..2) at the position ppq; bpm must be positive. The
    search for the last hit is kept in cache (when given) and done again only
    when the step or the pattern changed. */
float rhythmValue (int g, const EuSet& eu, float magi, double ppq, double bpm, RhythmCache* cache = nullptr) noexcept;

/** The hits and rotation rhythm g (0..2) plays in bar `bar`: the set ones,
    or with magic a variation drawn for that bar (rotation +0..4, hits -1..+1),
    hits limited to the steps. The editor's lanes draw from this too. */
struct EuclidBar
{
    int64_t hits, rot;
};
EuclidBar euclidBar (int g, const EuSet& eu, float magi, int64_t bar) noexcept;

/** Whether absolute step k is one of `hits` spread evenly over `steps`,
    rotated by `rot`. */
inline bool euclidHit (int64_t k, int64_t steps, int64_t hits, int64_t rot) noexcept
{
    if (hits <= 0 || steps <= 0)
        return false;
    int64_t pos = (k - rot) % steps;
    if (pos < 0)
        pos += steps;
    return (pos * hits) % steps < hits;
}

/** Detector, follower and step glide back to rest (the LFO phases keep running). */
void resetSources (SourceState& s) noexcept;

/** Once per chunk: the nine values in matrix order, and the per-sample coefficients.
    The LFO and rhythm values are worked out only for the sources whose bit
    (1 << SourceIndex) is set in wanted; the others keep their last value
    (their phases and the step glide run on all the same). */
void sourcesChunk (SourceState& s, const Patch& p, double ppqChunk, int n, float bpm,
                   float sampleRate, float out[numSources], unsigned wanted = ~0u) noexcept;

/** Once per sample on the mono input m. */
inline void sourcesSample (Detector& s, float m) noexcept
{
    s.kickLp1 += s.kickLpCoef * (m - s.kickLp1);
    s.kickLp2 += s.kickLpCoef * (s.kickLp1 - s.kickLp2);
    const float a = s.kickLp2 < 0.0f ? -s.kickLp2 : s.kickLp2;
    const float decayed = 0.999f * s.kickPeak;
    s.kickPeak = decayed > a ? decayed : a;
    s.kickAvg = 0.99995f * s.kickAvg + 0.00005f * a;
    s.sinceKick += 1.0f;
    // all four tests, without a branch for each
    const bool kick = (s.kickPeak > 0.04f) & (s.kickPeak > 3.0f * s.kickAvg)
                    & (s.kickPeak > 1.15f * s.kickPeakRef) & (s.sinceKick > s.kickGap);
    s.kickEnv = kick ? 1.0f : s.kickEnv;
    s.sinceKick = kick ? 0.0f : s.sinceKick;
    // The reference trails the peak by about 5 ms, so a kick's rise stands out against it.
    s.kickPeakRef = s.kickPeak + s.kickRefCoef * (s.kickPeakRef - s.kickPeak);
    s.kickEnv *= s.kickCoef;

    const float f = m < 0.0f ? -m : m;
    const float c = f > s.followEnv ? s.followAtt : s.followRel; // attack while rising
    s.followEnv = f + (s.followEnv - f) * c;
}

} // namespace kv
