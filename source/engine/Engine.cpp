#include "Engine.h"
#include "Grus.h"
#include "Matrix.h"
#include "Tables.h"
#include <algorithm>
#include <cmath>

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

    inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    inline float log2Cutoff (float hz) noexcept
    {
        if (hz < 20.0f)
            return 4.321928f;
        if (hz > 20000.0f)
            return 14.287712f;
        return std::log2 (hz);
    }

    inline void smooth (float& v, float target, float c, bool snap) noexcept
    {
        v = snap ? target : v + c * (target - v);
    }

    inline float limitOutput (float v) noexcept
    {
        const float a = std::abs (v);
        if (a < 0.8f)
            return v;
        const float y = 0.8f + 0.2f * softSat (5.0f * (a - 0.8f));
        return v < 0.0f ? -y : y;
    }

    /** Everything the per-sample path needs for one chunk. */
    struct ChunkControls
    {
        VoiceCoefs filter1, filter2;
        bool f1On, f2On;
        int route, grusPos, grusType;
        bool frys;
        float fb, grit, dub, vol, pan, width, mix, out;
        float echoDelay;
        bool bassOn;
        SvfGains bass, split;
        float toneA, lowB;
    };

    inline float readEcho (const float* line, int len, int pos, float delay) noexcept
    {
        const float p = (float) pos - delay;
        const float fl = std::floor (p);
        int i = (int) fl;
        const float f = p - fl;
        if (i < 0)
            i += len;
        int j = i + 1;
        if (j >= len)
            j -= len;
        return (1.0f - f) * line[i] + f * line[j];
    }

    void renderChunk (Engine& e, const ChunkControls& k, const float* inL, const float* inR,
                      float* outL, float* outR, int n) noexcept
    {
        const int len = (int) e.echoLine[0].size();
        float* lines[2] = { e.echoLine[0].data(), e.echoLine[1].data() };

        for (int i = 0; i < n; ++i)
        {
            const float in[2] = { finiteOrZero (inL[i]), finiteOrZero (inR[i]) };
            sourcesSample (e.src, 0.5f * (in[0] + in[1]));

            float r[2];
            for (int c = 0; c < 2; ++c)
            {
                ChannelState& st = e.ch[c];
                Filter& v1 = e.voices[2 * c];
                Filter& v2 = e.voices[2 * c + 1];
                float x = in[c];

                float low = 0.0f;
                if (k.bassOn)
                {
                    float high;
                    crossoverSplit (st.bassXover, k.bass, x, low, high);
                    x = high;
                }

                if (k.grusPos == 0)
                    x = grusShape (k.grusType, x, k.grit);

                const float ev = readEcho (lines[c], len, e.echoPos, k.echoDelay);

                float q = st.dcOut * k.fb * 1.25f;
                if (k.grusPos == 1)
                    q = grusShape (k.grusType, q, k.grit);
                q = softSat (q);

                const float u = k.frys ? x + q : x + q + ev * k.dub;

                float y;
                switch (k.route)
                {
                    case 1:
                    {
                        const float a = k.f1On ? v1.tick (k.filter1, u) : u;
                        const float b = k.f2On ? v2.tick (k.filter2, u) : u;
                        y = 0.7f * (a + b);
                        break;
                    }
                    case 2:
                        if (c == 0)
                            y = k.f1On ? v1.tick (k.filter1, u) : u;
                        else
                            y = k.f2On ? v2.tick (k.filter2, u) : u;
                        break;
                    case 3:
                    {
                        float lo, hi;
                        crossoverSplit (st.splitXover, k.split, u, lo, hi);
                        const float a = k.f1On ? v1.tick (k.filter1, lo) : lo;
                        const float b = k.f2On ? v2.tick (k.filter2, hi) : hi;
                        y = a + b;
                        break;
                    }
                    default:
                        y = k.f1On ? v1.tick (k.filter1, u) : u;
                        if (k.grusPos == 1)
                            y = grusShape (k.grusType, y, 0.6f * k.grit);
                        y = k.f2On ? v2.tick (k.filter2, y) : y;
                        break;
                }

                const float d = (y - st.dcPrev) + 0.995f * st.dcOut;
                st.dcPrev = y;
                st.dcOut = d;

                float o;
                if (! k.frys)
                {
                    st.toneLp = d + k.toneA * (st.toneLp - d);
                    st.echoLow += k.lowB * (st.toneLp - st.echoLow);
                    lines[c][e.echoPos] = softSat (st.toneLp - st.echoLow);
                    o = d;
                }
                else
                {
                    st.toneLp = ev + k.toneA * (st.toneLp - ev);
                    st.echoLow += k.lowB * (st.toneLp - st.echoLow);
                    lines[c][e.echoPos] = ev;
                    o = d + 0.8f * ev;
                }

                if (k.grusPos == 2)
                    o = grusShape (k.grusType, o, k.grit);

                r[c] = o * k.vol + low;
            }

            if (++e.echoPos >= len)
                e.echoPos = 0;

            const float M = 0.5f * (r[0] + r[1]);
            const float S = 0.5f * (r[0] - r[1]) * k.width;
            float left = M + S;
            float right = M - S;
            if (k.pan > 0.0f)
                left *= 1.0f - k.pan;
            else
                right *= 1.0f + k.pan;

            outL[i] = limitOutput (in[0] + k.mix * (k.out * left - in[0]));
            outR[i] = limitOutput (in[1] + k.mix * (k.out * right - in[1]));
        }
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
}

double startBlock (Engine& e, const Transport& t, int numSamples)
{
    // A tempo or position that is not a number counts as not reported.
    const bool hasBpm = t.valid && t.hasBpm && std::isfinite (t.bpm);
    const bool hasPpq = t.hasPpq && std::isfinite (t.ppq);
    const double bpm = hasBpm ? t.bpm : 120.0;
    e.bpm = bpm;

    if (t.valid && t.playing)
    {
        e.ppqBlock = hasPpq ? t.ppq : e.clockPpq;
        e.clockPpq = e.ppqBlock;
    }
    else
    {
        e.ppqBlock = e.clockPpq;
        e.clockPpq += numSamples * bpm / 60.0 / e.sampleRate;
    }
    return e.ppqBlock;
}

void renderBlock (Engine& e, const Patch& p, float* left, float* right, int numSamples)
{
    if (numSamples <= 0 || e.echoLine[0].size() < 32 || e.echoLine[1].size() != e.echoLine[0].size())
        return;

    NoDenormals noDenormals;

    const float sr = e.sampleRateF;
    const float bpmF = (float) e.bpm;
    const double ppqPerSample = ((double) bpmF / 60.0) / e.sampleRate;
    const float echoBpm = std::max (bpmF, 40.0f);
    const float lineLen = (float) e.echoLine[0].size();

    ChunkControls k;
    k.f1On = p.f[0].on;
    k.f2On = p.f[1].on;
    k.route = (p.route >= 1 && p.route <= 3) ? p.route : 0;
    k.grusPos = p.grusPos;
    k.grusType = p.grusType;
    k.frys = p.frys;
    k.out = p.out;
    k.toneA = std::exp (-kTwoPi * (900.0f + 9000.0f * p.dubTone) / sr);
    k.lowB = 1.0f - std::exp (-kTwoPi * 180.0f / sr);
    const float dubBeats = kDubBeats[clampTo (p.dubTime, 0, 5)];

    for (int s = 0; s < numSamples; s += 16)
    {
        const int n = std::min (16, numSamples - s);
        const double ppqChunk = e.ppqBlock + s * ppqPerSample;

        sourcesChunk (e.src, p, ppqChunk, n, bpmF, sr, e.sources);

        float offsets[numTargets];
        matrixOffsets (p, e.sources, offsets);
        const Targets t = matrixTargets (p, offsets);

        auto& sm = e.smoothed;
        const bool snap = e.snapControls;
        const float c = 1.0f - std::exp (-(float) n / (0.004f * sr));
        smooth (sm.cut1, log2Cutoff (t.cut1), c, snap);
        smooth (sm.cut2, log2Cutoff (t.cut2), c, snap);
        smooth (sm.res1, t.res1, c, snap);
        smooth (sm.res2, t.res2, c, snap);
        smooth (sm.morph1, t.morph1, c, snap);
        smooth (sm.morph2, t.morph2, c, snap);
        smooth (sm.fb, t.fb, c, snap);
        smooth (sm.grit, t.grit, c, snap);
        smooth (sm.dub, t.dub, c, snap);
        smooth (sm.vol, t.vol, c, snap);
        smooth (sm.pan, t.pan, c, snap);
        smooth (sm.width, t.width, c, snap);
        smooth (sm.mix, t.mix, c, snap);

        float D = dubBeats * 60.0f / echoBpm * sr;
        D = D < 16.0f ? 16.0f : std::min (D, lineLen - 8.0f);
        const float ce = 1.0f - std::exp (-(float) n / (0.08f * sr));
        smooth (sm.echoDelay, D, ce, snap);
        e.snapControls = false;

        const float cut1Hz = std::exp2 (sm.cut1);
        const float cut2Hz = std::exp2 (sm.cut2);
        e.cutHz[0] = cut1Hz;
        e.cutHz[1] = cut2Hz;

        e.bassG = p.basLas > 0.0f ? std::tan (kPi * clampTo (p.basLas, 20.0f, 400.0f) / sr) : 0.0f;
        e.splitG = std::tan (kPi * clampTo (p.splitHz, 60.0f, 8000.0f) / sr);
        k.bassOn = e.bassG > 0.0f;
        if (k.bassOn)
            k.bass = svfGains (e.bassG, kSqrt2);
        if (k.route == 3)
            k.split = svfGains (e.splitG, kSqrt2);

        if (k.f1On)
            k.filter1 = voiceCoefs (p.f[0].type, cut1Hz, sm.res1, sm.morph1, sr);
        if (k.f2On)
            k.filter2 = voiceCoefs (p.f[1].type, cut2Hz, sm.res2, sm.morph2, sr);

        k.fb = sm.fb;
        k.grit = sm.grit;
        k.dub = sm.dub;
        k.vol = sm.vol;
        k.pan = sm.pan;
        k.width = sm.width;
        k.mix = sm.mix;
        k.echoDelay = sm.echoDelay;

        renderChunk (e, k, left + s, right + s, left + s, right + s, n);
    }
}

} // namespace kv
