/*
 * Renders a block the way the engine must, straight from the formulas, so a test can compare the
 * two outputs bit for bit. Work goes in chunks of at most 16 samples: each chunk reads the
 * modulation sources and matrix targets and glides the smoothed controls toward them, then each
 * sample runs the bass split, grit, feedback, echo, filter routing, DC blocker and echo write per
 * channel, followed by width, pan, mix and a soft limit. All state lives in the engine and is
 * updated in place, so consecutive calls continue one another.
 */
#pragma once

// A straightforward version of the chain for the tests: every control is
// worked out where the formulas put it, per chunk or per sample, with the
// per-sample filter voice and grit shaper. The engine must match it bit for bit.

#include "engine/Engine.h"
#include "engine/Grus.h"
#include "engine/Matrix.h"
#include "engine/Tables.h"
#include "FilterReference.h"
#include "GrusReference.h"
#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace kvtest
{

// Reads the line delay samples behind pos, linearly interpolated; the double modulo wraps negative
// indices. With L=1000, pos=5 and delay=10.25: p=-5.25, i=-6, f=0.75, i0=994, i1=995.
inline float refEcho (const std::vector<float>& line, int pos, float delay)
{
    const int L = (int) line.size();
    const float p = (float) pos - delay;
    const float fl = std::floor (p);
    const int i = (int) fl;
    const float f = p - fl;
    const int i0 = ((i % L) + L) % L, i1 = (((i + 1) % L) + L) % L;
    return (1.0f - f) * line[(size_t) i0] + f * line[(size_t) i1];
}

// Each svfTick stage keeps its own two state values in x.s, so the stage order must not change.
// High is built from a separate pair of stages as input minus 1.4142135 times the band output
// minus the low output.
inline void refSplit (kv::Crossover& x, float g, float in, float& low, float& high)
{
    const kv::SvfGains c = kv::svfGains (g, 1.4142135f);
    float b;
    const float l1 = kv::svfTick (c, x.s[0], x.s[1], in, b);
    low = kv::svfTick (c, x.s[2], x.s[3], l1, b);
    const float l3 = kv::svfTick (c, x.s[4], x.s[5], in, b);
    const float h3 = in - 1.4142135f * b - l3;
    const float l4 = kv::svfTick (c, x.s[6], x.s[7], h3, b);
    high = h3 - 1.4142135f * b - l4;
}

/** The engine renders with denormals flushed to zero: so does the reference. */
struct ReferenceNoDenormals
{
#if defined(__SSE__) || defined(__x86_64__)
    // The mode is saved on construction and restored on destruction, so the caller's setting
    // survives; on other targets the struct is empty and nothing is flushed.
    unsigned int saved = _mm_getcsr();
    ReferenceNoDenormals() noexcept { _mm_setcsr (saved | 0x8040u); }
    ~ReferenceNoDenormals() { _mm_setcsr (saved); }
#endif
};

inline void referenceBlock (kv::Engine& e, const kv::Patch& p, float* left, float* right, int numSamples)
{
    using namespace kv;
    // Returns before touching any engine state.
    if (numSamples <= 0)
        return;
    const ReferenceNoDenormals ftz;

    const float sr = e.sampleRateF;
    const float bpmF = (float) e.bpm;
    // Goes through the float bpm like the rest of this block; at 128 bpm and 48 kHz this is about
    // 4.444e-5 beats per sample.
    const double ppqPerSample = ((double) bpmF / 60.0) / e.sampleRate;
    const float echoBpm = std::max (bpmF, 40.0f);
    const int L = (int) e.echoLine[0].size();

    for (int s = 0; s < numSamples; s += 16)
    {
        // The last chunk may be short: 40 samples give 16, 16 and 8.
        const int n = std::min (16, numSamples - s);
        sourcesChunk (e.src, p, e.ppqBlock + s * ppqPerSample, n, bpmF, sr, e.sources);
        float o[numTargets];
        matrixOffsets (p, e.sources, o);
        const Targets t = matrixTargets (p, o);

        auto& sm = e.smoothed;
        const bool snap = e.snapControls;
        // One-pole coefficient for a 4 ms time constant over n samples: 16 samples at 48 kHz give
        // about 0.080.
        const float c = 1.0f - std::exp (-(float) n / (0.004f * sr));
        // The constants are log2 of 20 and 20000, so cutoffs glide in log2 space, clamped to that
        // range.
        auto lg = [] (float hz) { return hz < 20.0f ? 4.321928f : hz > 20000.0f ? 14.287712f : std::log2 (hz); };
        // A step below the smallest normal float lands on the target.
        auto glide = [snap] (float& v, float target, float coef)
        {
            const float step = coef * (target - v);
            v = snap || std::abs (step) < std::numeric_limits<float>::min() ? target : v + step;
        };
        auto sm1 = [&] (float& v, float target) { glide (v, target, c); };
        sm1 (sm.cut1, lg (t.cut1)); sm1 (sm.cut2, lg (t.cut2));
        sm1 (sm.res1, t.res1); sm1 (sm.res2, t.res2); sm1 (sm.morph1, t.morph1); sm1 (sm.morph2, t.morph2);
        sm1 (sm.fb, t.fb); sm1 (sm.grit, t.grit); sm1 (sm.dub, t.dub); sm1 (sm.vol, t.vol);
        sm1 (sm.pan, t.pan); sm1 (sm.width, t.width); sm1 (sm.mix, t.mix);
        // Example: 0.5 beats at 120 bpm and 48 kHz is 12000 samples. The clamp keeps the read
        // point 16 to L-8 samples behind the write.
        float D = kDubBeats[clampTo (p.dubTime, 0, 5)] * 60.0f / echoBpm * sr;
        D = D < 16.0f ? 16.0f : std::min (D, (float) L - 8.0f);
        const float ce = 1.0f - std::exp (-(float) n / (0.08f * sr));
        glide (sm.echoDelay, D, ce);
        // Only the first chunk after snapControls is set jumps straight to its targets.
        e.snapControls = false;

        const float cut1 = std::exp2 (sm.cut1), cut2 = std::exp2 (sm.cut2);
        e.cutHz[0] = cut1;
        e.cutHz[1] = cut2;
        // A bassG of zero (basLas at or below 0) skips the split; 100 Hz at 48 kHz gives about
        // 0.006545.
        const float bassG = p.basLas > 0.0f ? std::tan (kPi * clampTo (p.basLas, 20.0f, 400.0f) / sr) : 0.0f;
        const float splitG = std::tan (kPi * clampTo (p.splitHz, 60.0f, 8000.0f) / sr);

        for (int i = s; i < s + n; ++i)
        {
            // Non-finite input becomes 0 before it reaches any state, and the dry path also uses
            // this cleaned value.
            const float in[2] = { std::isfinite (left[i]) ? left[i] : 0.0f, std::isfinite (right[i]) ? right[i] : 0.0f };
            sourcesSample (e.src.det, 0.5f * (in[0] + in[1]));
            float r[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& st = e.ch[ch];
                auto& line = e.echoLine[ch];
                Filter& v1 = e.voices[2 * ch];
                Filter& v2 = e.voices[2 * ch + 1];
                auto F1 = [&] (float v) { return p.f[0].on ? referenceTick (v1, p.f[0].type, v, cut1, sm.res1, sm.morph1, sr) : v; };
                auto F2 = [&] (float v) { return p.f[1].on ? referenceTick (v2, p.f[1].type, v, cut2, sm.res2, sm.morph2, sr) : v; };

                float x = in[ch], low = 0.0f;
                if (bassG > 0.0f)
                {
                    float high;
                    refSplit (st.bassXover, bassG, x, low, high);
                    x = high;
                }
                if (p.grusPos == 0)
                    x = grusShape (p.grusType, x, sm.grit);
                const float ev = refEcho (line, e.echoPos, sm.echoDelay);
                // Feedback comes from the previous sample's DC-blocked output.
                float q = st.dcOut * sm.fb * 1.25f;
                if (p.grusPos == 1)
                    q = grusShape (p.grusType, q, sm.grit);
                q = softSat (q);
                // With frys the echo return is left out of the filter input.
                const float u = p.frys ? x + q : x + q + ev * sm.dub;

                float y;
                // Route 1 runs both filters in parallel, 2 gives one per channel, 3 splits low to
                // F1 and high to F2, and any other value runs them in series with grit between
                // when grusPos is 1.
                switch (p.route)
                {
                    case 1: y = 0.7f * (F1 (u) + F2 (u)); break;
                    case 2: y = ch == 0 ? F1 (u) : F2 (u); break;
                    case 3:
                    {
                        float lo, hi;
                        refSplit (st.splitXover, splitG, u, lo, hi);
                        y = F1 (lo) + F2 (hi);
                        break;
                    }
                    default:
                        y = F1 (u);
                        if (p.grusPos == 1)
                            y = grusShape (p.grusType, y, 0.6f * sm.grit);
                        y = F2 (y);
                }

                // The DC blocker's pole is at 0.995; its output also feeds the next sample's
                // feedback.
                const float d = (y - st.dcPrev) + 0.995f * st.dcOut;
                st.dcPrev = y;
                st.dcOut = d;

                const float a = std::exp (-kTwoPi * (900.0f + 9000.0f * p.dubTone) / sr);
                const float b = 1.0f - std::exp (-kTwoPi * 180.0f / sr);
                float out;
                // The first branch writes the tone-filtered, low-cut, saturated signal into the
                // line. With frys the line recirculates its own read value unchanged while toneLp
                // and echoLow still advance.
                if (! p.frys)
                {
                    st.toneLp = d + a * (st.toneLp - d);
                    st.echoLow += b * (st.toneLp - st.echoLow);
                    line[(size_t) e.echoPos] = softSat (st.toneLp - st.echoLow);
                    out = d;
                }
                else
                {
                    st.toneLp = ev + a * (st.toneLp - ev);
                    st.echoLow += b * (st.toneLp - st.echoLow);
                    line[(size_t) e.echoPos] = ev;
                    out = d + 0.8f * ev;
                }
                if (p.grusPos == 2)
                    out = grusShape (p.grusType, out, sm.grit);
                // The low band bypasses volume and every later stage of the channel.
                r[ch] = out * sm.vol + low;
            }
            // A single write position is shared by both lines and advances once per sample.
            e.echoPos = (e.echoPos + 1) % L;

            const float M = 0.5f * (r[0] + r[1]);
            const float S = 0.5f * (r[0] - r[1]) * sm.width;
            float l = M + S, rr = M - S;
            // Pan only attenuates: a pan of 0.5 halves the left channel, and -0.5 halves the
            // right.
            if (sm.pan > 0.0f)
                l *= 1.0f - sm.pan;
            else
                rr *= 1.0f + sm.pan;
            float outs[2] = { in[0] + sm.mix * (p.out * l - in[0]), in[1] + sm.mix * (p.out * rr - in[1]) };
            // Below 0.8 the magnitude passes unchanged; above it, the excess goes through softSat,
            // scaled to 0.2, and the sign is kept.
            for (float& v : outs)
                if (std::abs (v) >= 0.8f)
                    v = (v < 0.0f ? -1.0f : 1.0f) * (0.8f + 0.2f * softSat (5.0f * (std::abs (v) - 0.8f)));
            left[i] = outs[0];
            right[i] = outs[1];
        }
    }
}

} // namespace kvtest
