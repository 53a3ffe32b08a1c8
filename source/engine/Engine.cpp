#include "Engine.h"
#include "CrossoverLanes.h"
#include "Grus.h"
#include "Matrix.h"
#include "Tables.h"
#include "VoicePair.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
 #define KV_HAS_MXCSR 1
#endif

namespace kv
{

namespace
{
    /** Flush-to-zero and denormals-are-zero for the scope; the processor sets them too. */
    struct NoDenormals
    {
#if KV_HAS_MXCSR
        unsigned int saved = _mm_getcsr();
        NoDenormals() noexcept { _mm_setcsr (saved | 0x8040u); }
        ~NoDenormals() { _mm_setcsr (saved); }
#endif
    };

    /** Largest input magnitude the chain takes in: far above any real signal,
        far enough below the float limit that no state can overflow. */
    constexpr float kInputLimit = 1.0e4f;

    inline bool notFinite (float v) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    /** Input samples that are not finite enter the engine as 0, huge ones at
        the input limit, so that no filter, crossover, detector or echo state
        can ever overflow. */
    inline float safeInput (float v) noexcept
    {
        if (notFinite (v))
            return 0.0f;
        return v < -kInputLimit ? -kInputLimit : (v > kInputLimit ? kInputLimit : v);
    }

    inline float log2Cutoff (float hz) noexcept
    {
        if (hz < 20.0f)
            return 4.321928f;
        if (hz > 20000.0f)
            return 14.287712f;
        return std::log2 (hz);
    }

    inline float cachedLog2 (float& in, float& out, float hz) noexcept
    {
        if (hz != in)
        {
            in = hz;
            out = log2Cutoff (hz);
        }
        return out;
    }

    /** One step of a control glide. A step smaller than the smallest normal
        float lands on the target: under flush-to-zero it would round to
        nothing and leave the value short of its target for ever. */
    inline void smooth (float& v, float target, float c, bool snap) noexcept
    {
        const float step = c * (target - v);
        v = (snap || std::abs (step) < std::numeric_limits<float>::min()) ? target : v + step;
    }

    // The glides run over Smoothed and Targets as rows of floats in the same order.
    static_assert (sizeof (Targets) == 13 * sizeof (float) && offsetof (Targets, cut2) == offsetof (Smoothed, cut2)
                       && offsetof (Targets, fb) == offsetof (Smoothed, fb) && offsetof (Targets, mix) == offsetof (Smoothed, mix)
                       && offsetof (Smoothed, echoDelay) == 13 * sizeof (float),
                   "Targets and Smoothed hold the same values in the same order");

    /** smooth() of four values in lanes. */
    inline void smooth4 (float* v, F4 target, F4 c, bool snap) noexcept
    {
        const F4 x = F4::load (v);
        const F4 step = c * (target - x);
        const F4 next = selectLess (absLanes (step), F4::fill (std::numeric_limits<float>::min()), target, x + step);
        (snap ? target : next).store (v);
    }

    /** Everything the per-sample path needs for one chunk. */
    struct ChunkControls
    {
        const VoiceCoefs* filter1; // read only while on
        const VoiceCoefs* filter2;
        bool f1On, f2On;
        GritLanes grit, gritBetween;
        bool gritBefore, gritLoop, gritMid, gritAfter; // grit places that shape this chunk
        bool frys, fbOn;
        bool tapsInSum; // the echo taps enter the chain (dub or freeze)
        float fb, dub, vol, pan, width, mix, out;
        float echoDelay;
        bool bassOn;
        SvfGains bass, split;
        float toneA, lowB;
    };

    /** The stereo routing: filter 1 on the left channel, filter 2 on the right. */
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    inline F4 stereoFilters (Engine& e, const ChunkControls& k, F4 u) noexcept
    {
        const float u0 = u[0], u1 = u[1];
        const float y0 = k.f1On ? e.voices[0].tick (*k.filter1, u0) : u0;
        const float y1 = k.f2On ? e.voices[3].tick (*k.filter2, u1) : u1;
        return F4::of (y0, y1, 0.0f, 0.0f);
    }

    /** The chain's per-channel states in lanes (left, right, -, -), kept over a chunk. */
    struct ChannelLanes
    {
        F4 dcPrev, dcOut, toneLp, echoLow;

        ChannelLanes (const ChannelState& l, const ChannelState& r) noexcept
            : dcPrev (F4::of (l.dcPrev, r.dcPrev, 0.0f, 0.0f)),
              dcOut (F4::of (l.dcOut, r.dcOut, 0.0f, 0.0f)),
              toneLp (F4::of (l.toneLp, r.toneLp, 0.0f, 0.0f)),
              echoLow (F4::of (l.echoLow, r.echoLow, 0.0f, 0.0f))
        {
        }

        void store (ChannelState& l, ChannelState& r) const noexcept
        {
            l.dcPrev = dcPrev[0]; r.dcPrev = dcPrev[1];
            l.dcOut = dcOut[0]; r.dcOut = dcOut[1];
            l.toneLp = toneLp[0]; r.toneLp = toneLp[1];
            l.echoLow = echoLow[0]; r.echoLow = echoLow[1];
        }
    };

    /** Both echo lines read delay samples behind pos: lanes (left, right, 0, 0). */
    inline F4 echoTaps (const float* line0, const float* line1, int len, int pos, float delay) noexcept
    {
        const float p = (float) pos - delay;
        int i0 = floorToInt (p);
        const float f = p - (float) i0;
        if (i0 < 0)
            i0 += len;
        int i1 = i0 + 1;
        if (i1 >= len)
            i1 -= len;
        return F4::fill (1.0f - f) * F4::of (line0[i0], line1[i0], 0.0f, 0.0f)
             + F4::fill (f) * F4::of (line0[i1], line1[i1], 0.0f, 0.0f);
    }

    /** The constants of the chain's formulas; read them through chainK(). */
    struct ChainConstants
    {
        Splat inputLimit = splat (kInputLimit), minusInputLimit = splat (-kInputLimit);
        Splat half = splat (0.5f), fbScale = splat (1.25f), dcPole = splat (0.995f);
        Splat parallel = splat (0.7f), wet = splat (0.8f);
        Splat sideSigns = { { 0.0f, -0.0f, 0.0f, -0.0f } }; // the right side takes -S
    };

    constexpr ChainConstants kChainConstants {};

    inline const ChainConstants& chainK() noexcept { return opaque (kChainConstants); }

    /** The echo taps of four samples in a row, from pos on (pos + 3 within
        the line), as echoTaps gives them one by one: each line's four taps in
        the lanes of its own F4. */
    inline void echoTaps4 (const float* line0, const float* line1, int len, int pos, float delay, F4& ev0, F4& ev1) noexcept
    {
        const I4 at = I4::fill (pos) + I4::of (0, 1, 2, 3);
        const F4 p = toFloat (at) - F4::fill (delay);
        const I4 fl = floorLanes (p);
        const F4 f = p - toFloat (fl);
        const I4 lenL = I4::fill (len), zeroL = I4::fill (0), oneL = I4::fill (1);
        const I4 i0 = fl + whereLess (fl, zeroL, lenL);
        const I4 next = i0 + oneL;
        const I4 i1 = next - whereLess (I4::fill (len - 1), next, lenL);
        F4 a0, a1, b0, b1;
        const int first = i0.lane0();
        if (first + 4 < len && allEqual (i0, I4::fill (first) + I4::of (0, 1, 2, 3)))
        {
            // the usual case: four neighbours in each line
            a0 = F4::load (line0 + first);
            b0 = F4::load (line0 + first + 1);
            a1 = F4::load (line1 + first);
            b1 = F4::load (line1 + first + 1);
        }
        else
        {
            alignas (16) int x0[4], x1[4];
            i0.store (x0);
            i1.store (x1);
            a0 = F4::of (line0[x0[0]], line0[x0[1]], line0[x0[2]], line0[x0[3]]);
            b0 = F4::of (line0[x1[0]], line0[x1[1]], line0[x1[2]], line0[x1[3]]);
            a1 = F4::of (line1[x0[0]], line1[x0[1]], line1[x0[2]], line1[x0[3]]);
            b1 = F4::of (line1[x1[0]], line1[x1[1]], line1[x1[2]], line1[x1[3]]);
        }
        const F4 g = F4 (lanesK().one) - f;
        ev0 = g * a0 + f * b0;
        ev1 = g * a1 + f * b1;
    }

    /** safeInput lane by lane. */
    inline F4 safeInput4 (F4 v) noexcept
    {
        const auto& K = chainK();
        return minLanes (maxLanes (finiteOrZero (v), K.minusInputLimit), K.inputLimit);
    }

    /** Both channels of the chain over one chunk of at most 16 samples.
        What does not feed back runs in passes over the whole chunk, four
        samples (or two frames) at a time: the inputs and their mono sum, the
        kick detector and follower, the echo taps, and the output stage. The
        recursive part runs sample by sample with lane 0 the left channel and
        lane 1 the right one. Every lane rounds as the one-channel formulas do. */
    // A voice pair's lanes are read only for the type they were loaded for,
    // which the compiler cannot follow.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    template <int Route, bool Plain>
#if defined(__GNUC__)
    __attribute__ ((noinline)) // one function per variant, each with all registers to itself
#endif
    void renderChunk (Engine& e, const ChunkControls& controls, float* __restrict left, float* __restrict right, int n) noexcept
    {
        // Read through a pointer the compiler cannot follow, so the values
        // in lanes are read as they are, not built again from their floats.
        const ChunkControls& k = opaque (controls);

        // A plain chunk (no bass lock, no grit, no freeze) has these tests
        // answered at compile time, out of the sample loop.
        const bool bassOn = ! Plain && k.bassOn;
        const bool gritBefore = ! Plain && k.gritBefore, gritLoop = ! Plain && k.gritLoop;
        const bool gritMid = ! Plain && k.gritMid, gritAfter = ! Plain && k.gritAfter;
        const bool frys = ! Plain && k.frys;
        const auto& K = chainK();
        const int len = (int) e.echoLine[0].size();
        float* __restrict const line0 = e.echoLine[0].data();
        float* __restrict const line1 = e.echoLine[1].data();

        alignas (16) float inLR[32];  // the limited inputs, left and right interleaved
        alignas (16) float evLR[32];  // the echo taps, likewise
        alignas (16) float outLR[32]; // the chain before the output stage, likewise
        alignas (16) float mono[16];

        // Inputs: not finite ones enter as 0, huge ones at the limit; the
        // raw input's peak goes to the meter.
        F4 peak = F4::fill (0.0f);
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const F4 rawL = F4::load (left + j), rawR = F4::load (right + j);
            peak = maxLanes (absLanes (rawL), maxLanes (absLanes (rawR), peak));
            const F4 l = safeInput4 (rawL), r = safeInput4 (rawR);
            (F4 (K.half) * (l + r)).store (mono + j);
            interleaveLow (l, r).store (inLR + 2 * j);
            interleaveHigh (l, r).store (inLR + 2 * j + 4);
        }
        float inPeak = largestLane (peak);
        for (; j < n; ++j)
        {
            const float al = std::abs (left[j]), ar = std::abs (right[j]);
            inPeak = al > inPeak ? al : inPeak;
            inPeak = ar > inPeak ? ar : inPeak;
            const float l = safeInput (left[j]), r = safeInput (right[j]);
            mono[j] = 0.5f * (l + r);
            inLR[2 * j] = l;
            inLR[2 * j + 1] = r;
        }
        e.inPeak = std::max (e.inPeak, inPeak);

        {
            Detector det = e.src.det;
            for (j = 0; j < n; ++j)
                sourcesSample (det, mono[j]);
            e.src.det = det;
        }

        // The echo taps lie at least 16 samples back, so the first 15 samples
        // read only what was written before this chunk, all of them do once
        // the delay is 17 or more; the taps of the rest are read in step.
        int pos = e.echoPos;
        const int early = k.echoDelay >= 17.0f ? n : std::min (n, 15);
        // Without the echo in the sum (no dub, no freeze) a tap could only
        // turn a sum of zero into the other zero: a plain chunk reads it just
        // for those.
        const bool tapsInSum = ! Plain || k.tapsInSum;
        if (tapsInSum)
        {
            int tp = pos;
            for (j = 0; j < early;)
            {
                if (j + 4 <= early && tp + 3 < len)
                {
                    F4 ev0, ev1;
                    echoTaps4 (line0, line1, len, tp, k.echoDelay, ev0, ev1);
                    interleaveLow (ev0, ev1).store (evLR + 2 * j);
                    interleaveHigh (ev0, ev1).store (evLR + 2 * j + 4);
                    j += 4;
                    tp += 4;
                }
                else
                {
                    storePair (evLR + 2 * j, echoTaps (line0, line1, len, tp, k.echoDelay));
                    ++j;
                    ++tp;
                }
                if (tp >= len)
                    tp -= len;
            }
        }

        ChannelLanes st (e.ch[0], e.ch[1]);
        CrossoverPair bass, split;
        if (bassOn)
            bass = loadCrossovers (e.ch[0].bassXover, e.ch[1].bassXover, k.bass);
        if constexpr (Route == 3)
            split = loadCrossovers (e.ch[0].splitXover, e.ch[1].splitXover, k.split);
        VoicePair pair1, pair2;
        if constexpr (Route != 2)
        {
            if (k.f1On)
                pair1.load (e.voices[0], e.voices[2], *k.filter1, n);
            if (k.f2On)
                pair2.load (e.voices[1], e.voices[3], *k.filter2, n);
        }

        const F4 zero = lanesK().zero;
        const F4 fb = F4::fill (k.fb), fbScale = K.fbScale, dub = F4::fill (k.dub);
        const F4 toneA = F4::fill (k.toneA), lowB = F4::fill (k.lowB), dcPole = K.dcPole;
        const F4 vol = F4::fill (k.vol), wet = K.wet;

        for (j = 0; j < n; ++j)
        {
            const F4 inPair = loadPair (inLR + 2 * j);
            const F4 in = lowHalves (inPair, inPair); // (left, right, left, right)

            F4 x = in, low = zero;
            if (bassOn)
            {
                const F4 lh = crossoverSplit2 (bass, in);
                low = lowHalves (lh, zero);
                x = highHalves (lh, lh);
            }
            if (gritBefore)
                x = grusTick4 (k.grit, x);

            F4 q = st.dcOut * fb * fbScale;
            if (gritLoop)
                q = grusTick4 (k.grit, q);
            if (k.fbOn)
                q = softSat4 (q); // with no feedback q is a zero, which softSat keeps as it is
            F4 u = x + q, ev = zero;
            if (tapsInSum)
            {
                ev = j < early ? loadPair (evLR + 2 * j) : echoTaps (line0, line1, len, pos, k.echoDelay);
                if (! frys)
                    u = u + ev * dub;
            }
            else if (anyZero (u))
            {
                u = u + echoTaps (line0, line1, len, pos, k.echoDelay) * dub;
            }

            F4 y;
            if constexpr (Route == 2)
            {
                y = stereoFilters (e, k, u);
            }
            else
            {
                // The same voice of both channels runs in one pair of lanes.
                F4 in1, in2;
                if constexpr (Route == 3)
                {
                    const F4 lh = crossoverSplit2 (split, lowHalves (u, u));
                    in1 = lh;
                    in2 = highHalves (lh, lh);
                }
                else
                {
                    in1 = in2 = u;
                }
                const F4 a = k.f1On ? pair1.tick (*k.filter1, in1) : in1;
                if constexpr (Route == 0)
                {
                    const F4 m = gritMid ? grusTick4 (k.gritBetween, a) : a;
                    y = k.f2On ? pair2.tick (*k.filter2, m) : m;
                }
                else
                {
                    const F4 b = k.f2On ? pair2.tick (*k.filter2, in2) : in2;
                    y = Route == 1 ? F4 (K.parallel) * (a + b) : a + b;
                }
            }

            const F4 d = (y - st.dcPrev) + dcPole * st.dcOut;
            st.dcPrev = y;
            st.dcOut = d;

            F4 o;
            if (! frys)
            {
                st.toneLp = d + toneA * (st.toneLp - d);
                st.echoLow = st.echoLow + lowB * (st.toneLp - st.echoLow);
                const F4 w = softSat4 (st.toneLp - st.echoLow);
                line0[pos] = w.lane0();
                line1[pos] = w[1];
                o = d;
            }
            else
            {
                st.toneLp = ev + toneA * (st.toneLp - ev);
                st.echoLow = st.echoLow + lowB * (st.toneLp - st.echoLow);
                line0[pos] = ev.lane0();
                line1[pos] = ev[1];
                o = d + wet * ev;
            }
            if (gritAfter)
                o = grusTick4 (k.grit, o);
            storePair (outLR + 2 * j, o * vol + low);

            if (++pos >= len)
                pos = 0;
        }
        if constexpr (Route != 2)
        {
            if (k.f1On)
                pair1.store();
            if (k.f2On)
                pair2.store();
        }
        if (bassOn)
            storeCrossovers (bass, e.ch[0].bassXover, e.ch[1].bassXover);
        if constexpr (Route == 3)
            storeCrossovers (split, e.ch[0].splitXover, e.ch[1].splitXover);
        st.store (e.ch[0], e.ch[1]);
        e.echoPos = pos;

        // Output stage, two frames at a time (left, right, left, right): mid
        // and side, width, pan, mix and the limiter. Left gets M + S, right
        // M - S, worked out as M + (-S).
        if (n & 1)
        {
            inLR[2 * n] = inLR[2 * n + 1] = 0.0f;
            outLR[2 * n] = outLR[2 * n + 1] = 0.0f;
        }
        const F4 half = K.half, width = F4::fill (k.width), mix = F4::fill (k.mix), out = F4::fill (k.out);
        const F4 sideSigns = K.sideSigns;
        // Pan scales one side; a factor of 1 leaves the other exactly as it is.
        const F4 pan = k.pan > 0.0f ? F4::of (1.0f - k.pan, 1.0f, 1.0f - k.pan, 1.0f) : F4::of (1.0f, 1.0f + k.pan, 1.0f, 1.0f + k.pan);
        F4 outPeak = zero;
        for (j = 0; j < n; j += 2)
        {
            const F4 r = F4::load (outLR + 2 * j);
            const F4 in = F4::load (inLR + 2 * j);
            const F4 rs = swapPairs (r);
            const F4 side = evenLanesTwice (half * (r - rs) * width);
            const F4 lr = (half * (r + rs) + flipSigns (side, sideSigns)) * pan;
            const F4 res = limitOutput4 (in + mix * (out * lr - in));
            outPeak = maxLanes (absLanes (res), outPeak);
            res.store (outLR + 2 * j);
        }
        e.outPeak = std::max (e.outPeak, largestLane (outPeak));
        for (j = 0; j + 4 <= n; j += 4)
        {
            const F4 a = F4::load (outLR + 2 * j), b = F4::load (outLR + 2 * j + 4);
            evenLanes (a, b).store (left + j);
            oddLanes (a, b).store (right + j);
        }
        for (; j < n; ++j)
        {
            left[j] = outLR[2 * j];
            right[j] = outLR[2 * j + 1];
        }
    }

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

    inline const GritShape& cachedGrit (GritCache& c, int type, float amount) noexcept
    {
        if (! (c.type == type && c.amount == amount))
        {
            c.shape = gritShape (type, amount);
            c.type = type;
            c.amount = amount;
        }
        return c.shape;
    }

    /** Voice coefficients, worked out again only when a control moved. */
    inline const VoiceCoefs& cachedVoice (VoiceCache& c, int type, float cut, float res, float morph, float sr) noexcept
    {
        if (! (c.valid && c.type == type && c.cut == cut && c.res == res && c.morph == morph && c.sr == sr))
        {
            c.coefs = voiceCoefs (type, cut, res, morph, sr);
            c.valid = true;
            c.type = type; c.cut = cut; c.res = res; c.morph = morph; c.sr = sr;
        }
        return c.coefs;
    }

    /** True when every recursive state of the chain holds a finite number. A
        value that is not finite never leaves these states by itself, so they
        show any fault of the block. Each value times zero is a zero when it
        is finite and not a number otherwise; their sum tells. */
    bool statesAreFinite (const Engine& e) noexcept
    {
        const F4 zero = F4::fill (0.0f);
        F4 acc = zero;
        const auto add = [&acc, zero] (F4 v) noexcept { acc = acc + v * zero; };
        for (const auto& v : e.voices)
        {
            add (F4::load (v.stage));
            add (F4::of (v.fbTrack, v.ringPhase, v.ringLp, 0.0f));
            add (F4::load (&v.formant[0][0]));
            add (loadPair (&v.formant[2][0]));
        }
        for (const auto& c : e.ch)
        {
            add (F4::of (c.dcPrev, c.dcOut, c.toneLp, c.echoLow));
            add (F4::load (c.bassXover.s));
            add (F4::load (c.bassXover.s + 4));
            add (F4::load (c.splitXover.s));
            add (F4::load (c.splitXover.s + 4));
        }
        const auto& d = e.src.det;
        add (F4::of (d.kickLp1, d.kickLp2, d.kickPeak, d.kickAvg));
        add (F4::of (d.kickPeakRef, d.kickEnv, d.sinceKick, d.followEnv));
        const auto& m = e.smoothed;
        add (F4::of (m.cut1, m.cut2, m.res1, m.res2));
        add (F4::of (m.morph1, m.morph2, m.fb, m.grit));
        add (F4::of (m.dub, m.vol, m.pan, m.width));
        add (F4::of (m.mix, m.echoDelay, e.src.stepValue, 0.0f));
        const float sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
        return sum == sum && std::isfinite (e.src.lfoPhase[0]) && std::isfinite (e.src.lfoPhase[1]);
    }

    /** Puts every state back to rest after a fault, without allocating. */
    void recoverStates (Engine& e) noexcept
    {
        for (auto& v : e.voices)
            v.reset();
        for (auto& c : e.ch)
            c = ChannelState{};
        for (auto& line : e.echoLine)
            std::fill (line.begin(), line.end(), 0.0f);
        resetSources (e.src);
        for (auto& ph : e.src.lfoPhase)
            if (! std::isfinite (ph))
                ph = 0.0;
        e.smoothed = Smoothed{};
        e.snapControls = true;
        e.cache = ChunkCache{};
    }
} // namespace

int echoLength (double sampleRate) noexcept
{
    return (int) (4.2f * (float) sampleRate) + 8;
}

void prepare (Engine& e, double sampleRate)
{
    e.sampleRate = sampleRate;
    e.sampleRateF = (float) sampleRate;
    const auto len = (size_t) echoLength (sampleRate);
    for (auto& line : e.echoLine)
        line.assign (len, 0.0f);
    e.echoPos = 0;

    for (auto& v : e.voices)
        v.reset();
    for (auto& c : e.ch)
        c = ChannelState{};

    e.snapControls = true;
    resetSources (e.src);
    e.cache = ChunkCache{};
}

void renderBlock (Engine& e, const Patch& p, float* left, float* right, int numSamples)
{
    e.inPeak = e.outPeak = 0.0f;
    if (numSamples <= 0)
        return;
    if (e.echoLine[0].size() < 32 || e.echoLine[1].size() != e.echoLine[0].size())
    {
        // not prepared: the block passes as it came
        for (int i = 0; i < numSamples; ++i)
            e.inPeak = std::max ({ e.inPeak, std::abs (left[i]), std::abs (right[i]) });
        e.outPeak = e.inPeak;
        return;
    }

    NoDenormals noDenormals;

    const float sr = e.sampleRateF;
    const float bpmF = (float) e.bpm;
    const double ppqPerSample = ((double) bpmF / 60.0) / e.sampleRate;
    const float echoBpm = std::max (bpmF, 40.0f);
    const float lineLen = (float) e.echoLine[0].size();

    ChunkControls k;
    k.f1On = p.f[0].on;
    k.f2On = p.f[1].on;
    const int route = (p.route >= 1 && p.route <= 3) ? p.route : 0;
    k.frys = p.frys;
    k.out = p.out;
    auto& cache = e.cache;
    if (! (cache.rateKey == sr))
    {
        cache.rateKey = sr;
        cache.lowB = 1.0f - std::exp (-kTwoPi * 180.0f / sr);
        cache.c16 = 1.0f - std::exp (-16.0f / (0.004f * sr));
        cache.ce16 = 1.0f - std::exp (-16.0f / (0.08f * sr));
        cache.toneKey = NAN;
        cache.bassKey = NAN;
        cache.splitKey = NAN;
    }
    if (! (cache.toneKey == p.dubTone))
    {
        cache.toneKey = p.dubTone;
        cache.toneA = std::exp (-kTwoPi * (900.0f + 9000.0f * p.dubTone) / sr);
    }
    k.toneA = cache.toneA;
    k.lowB = cache.lowB;
    const float dubBeats = kDubBeats[clampTo (p.dubTime, 0, 5)];
    const float c16 = cache.c16;
    const float ce16 = cache.ce16;

    if (p.basLas > 0.0f)
    {
        if (! (cache.bassKey == p.basLas))
        {
            cache.bassKey = p.basLas;
            cache.bassG = std::tan (kPi * clampTo (p.basLas, 20.0f, 400.0f) / sr);
        }
        e.bassG = cache.bassG;
    }
    else
    {
        e.bassG = 0.0f;
    }
    k.bassOn = e.bassG > 0.0f;
    if (k.bassOn)
        k.bass = svfGains (e.bassG, kSqrt2);
    if (route == 3)
    {
        if (! (cache.splitKey == p.splitHz))
        {
            cache.splitKey = p.splitHz;
            cache.splitG = std::tan (kPi * clampTo (p.splitHz, 60.0f, 8000.0f) / sr);
        }
        e.splitG = cache.splitG;
        k.split = svfGains (e.splitG, kSqrt2);
    }

    // Without a working slot the targets are the same for every chunk of the block.
    bool anyModulation = false;
    unsigned used = 0; // sources that some working slot reads
    for (const auto& m : p.mod)
    {
        if (m.amt != 0.0f && m.src >= 0 && m.src < numSources && m.dst >= 0 && m.dst < numTargets)
        {
            anyModulation = true;
            used |= 1u << m.src;
        }
    }
    Targets t;
    if (! anyModulation)
    {
        const float none[numTargets] = {};
        t = matrixTargets (p, none);
    }

    for (int s = 0; s < numSamples; s += 16)
    {
        const int n = std::min (16, numSamples - s);
        const double ppqChunk = e.ppqBlock + s * ppqPerSample;

        // The sources no slot reads are needed only for the values published
        // after the block, those of its last chunk.
        const bool lastChunk = s + 16 >= numSamples;
        sourcesChunk (e.src, p, ppqChunk, n, bpmF, sr, e.sources, lastChunk ? ~0u : used);

        if (anyModulation)
        {
            float offsets[numTargets];
            matrixOffsets (p, e.sources, offsets);
            t = matrixTargets (p, offsets);
        }

        auto& sm = e.smoothed;
        const bool snap = e.snapControls;
        const float c = n == 16 ? c16 : 1.0f - std::exp (-(float) n / (0.004f * sr));
        float D = dubBeats * 60.0f / echoBpm * sr;
        D = ! (D >= 16.0f) ? 16.0f : std::min (D, lineLen - 8.0f);
        const float ce = n == 16 ? ce16 : 1.0f - std::exp (-(float) n / (0.08f * sr));
        {
            // The fourteen glides in lanes, in the order of Smoothed: the
            // targets in the same order (cutoffs as log2 Hz), then the echo delay.
            alignas (16) float v[16] = {}, target[16] = {};
            std::memcpy (v, &sm, sizeof sm);
            std::memcpy (target, &t, sizeof t);
            target[0] = cachedLog2 (e.cache.log2In[0], e.cache.log2Out[0], t.cut1);
            target[1] = cachedLog2 (e.cache.log2In[1], e.cache.log2Out[1], t.cut2);
            target[13] = D;
            const F4 cc = F4::fill (c);
            for (int g = 0; g < 16; g += 4)
                smooth4 (v + g, F4::load (target + g), g < 12 ? cc : F4::of (c, ce, c, c), snap);
            std::memcpy (&sm, v, sizeof sm);
        }
        e.snapControls = false;

        if (sm.cut1 != cache.cut1Log)
        {
            cache.cut1Log = sm.cut1;
            cache.cut1Hz = std::exp2 (sm.cut1);
        }
        if (sm.cut2 != cache.cut2Log)
        {
            cache.cut2Log = sm.cut2;
            cache.cut2Hz = std::exp2 (sm.cut2);
        }
        const float cut1Hz = cache.cut1Hz;
        const float cut2Hz = cache.cut2Hz;
        e.cutHz[0] = cut1Hz;
        e.cutHz[1] = cut2Hz;

        if (k.f1On)
            k.filter1 = &cachedVoice (cache.voice[0], p.f[0].type, cut1Hz, sm.res1, sm.morph1, sr);
        if (k.f2On)
            k.filter2 = &cachedVoice (cache.voice[1], p.f[1].type, cut2Hz, sm.res2, sm.morph2, sr);

        k.fb = sm.fb;
        const GritShape& grit = cachedGrit (cache.grit, p.grusType, sm.grit);
        k.grit = gritLanes (grit);
        k.gritBetween = gritLanes (cachedGrit (cache.gritBetween, p.grusType, 0.6f * sm.grit));
        const bool gritOn = grit.active;
        k.fbOn = sm.fb != 0.0f || (p.grusPos == 1 && gritOn);
        k.gritBefore = p.grusPos == 0 && gritOn;
        k.gritLoop = p.grusPos == 1 && gritOn;
        k.gritMid = p.grusPos == 1 && k.gritBetween.active;
        k.gritAfter = p.grusPos == 2 && gritOn;
        k.dub = sm.dub;
        k.tapsInSum = k.frys || k.dub != 0.0f;
        k.vol = sm.vol;
        k.pan = sm.pan;
        k.width = sm.width;
        k.mix = sm.mix;
        k.echoDelay = notFinite (sm.echoDelay) ? D : sm.echoDelay; // never read outside the line

        const bool plain = ! (k.bassOn || k.gritBefore || k.gritLoop || k.gritMid || k.gritAfter || k.frys);
        switch (route * 2 + (plain ? 1 : 0))
        {
            case 2:  renderChunk<1, false> (e, k, left + s, right + s, n); break;
            case 3:  renderChunk<1, true> (e, k, left + s, right + s, n); break;
            case 4:  renderChunk<2, false> (e, k, left + s, right + s, n); break;
            case 5:  renderChunk<2, true> (e, k, left + s, right + s, n); break;
            case 6:  renderChunk<3, false> (e, k, left + s, right + s, n); break;
            case 7:  renderChunk<3, true> (e, k, left + s, right + s, n); break;
            case 1:  renderChunk<0, true> (e, k, left + s, right + s, n); break;
            default: renderChunk<0, false> (e, k, left + s, right + s, n); break;
        }
    }

    // A state that turned non-finite is reset here, so the next block is clean;
    // this block keeps its finite samples and silence for the others.
    if (! statesAreFinite (e))
    {
        recoverStates (e);
        for (int i = 0; i < numSamples; ++i)
        {
            if (notFinite (left[i]))
                left[i] = 0.0f;
            if (notFinite (right[i]))
                right[i] = 0.0f;
        }
    }
}

} // namespace kv
