#pragma once

// The same filter voice of both channels, side by side in lanes: lane 0 is the
// left channel's voice, lane 1 the right one's. Each character does exactly
// the arithmetic of Filter::tick (const VoiceCoefs&, float), lane by lane, so
// the result is the same bit for bit. The comb ("Kam") voices keep their lines
// in the Filter records and run in lanes while they write at the same place of
// their lines, which holds whenever both have run every sample since the last
// reset (otherwise each ticks on its own). The ring ("Ring") voices take the
// sines of the chunk from load(), worked out once for both while their phases
// agree.

#include "Filter.h"
#include "Lanes.h"
#include <cmath>

namespace kv
{

struct VoicePair
{
    Filter* a = nullptr;
    Filter* b = nullptr;
    int type = -1;
    F4 st[4];
    F4 fbTrack;
    F4 formA[2]; // (band, low) of formants 1 and 2: lanes (left 1, right 1, left 2, right 2)
    F4 formB[2]; // formant 3: lanes (left, right, -, -)
    bool sharedComb = false; // both comb lines write at the same place
    int32_t combPos = 0;

    // The chunk's coefficients of the loaded type, in every lane.
    F4 G[4], K, gain, morph, track;   // ladders
    F4 a1, a2, a3, svfK, morphGain;   // Skrik and Svep; morphGain is 2 morph, or 2 (morph - 1/2) from 1/2 on
    F4 fA1, fA2, fA3, fB1, fB2, fB3;  // Vokal: formants 1 and 2 (lanes left 1, right 1, left 2, right 2), formant 3
    F4 w1, w2, w3;                    // Vokal: the formants' weights
    F4 combFb;
    F4 ringMorph, ringA, ringLp;      // Ring: morph, tone coefficient, tone state
    alignas (16) float ringSin[32];   // Ring: the sines of the chunk, left and right interleaved
    int ringAt = 0;

    /** Takes the states the type works on into lanes; the others stay where
        they are. The ring voices' sines of the next n samples (at most 16)
        are worked out here, away from the chain. */
    void load (Filter& left, Filter& right, const VoiceCoefs& c, int n = 16) noexcept
    {
        a = &left;
        b = &right;
        type = c.type;
        const int stages = type == 0 || type == 1 ? 4 : (type == 2 || type == 3 ? 2 : 0);
        for (int j = 0; j < stages; ++j)
            st[j] = F4::of (a->stage[j], b->stage[j], 0.0f, 0.0f);
        if (type == 1)
            fbTrack = F4::of (a->fbTrack, b->fbTrack, 0.0f, 0.0f);
        if (type == 5)
        {
            for (int j = 0; j < 2; ++j)
            {
                formA[j] = F4::of (a->formant[0][j], b->formant[0][j], a->formant[1][j], b->formant[1][j]);
                formB[j] = F4::of (a->formant[2][j], b->formant[2][j], 0.0f, 0.0f);
            }
        }
        sharedComb = type == 4 && a->combPos == b->combPos;
        combPos = a->combPos;

        switch (type)
        {
            case 0:
            case 1:
                for (int j = 0; j < 4; ++j)
                    G[j] = F4::fill (c.G[j]);
                K = F4::fill (c.k);
                gain = F4::fill (c.gain);
                morph = F4::fill (c.morph);
                track = F4::fill (c.track);
                break;
            case 2:
            case 3:
                a1 = F4::fill (c.svf.a1);
                a2 = F4::fill (c.svf.a2);
                a3 = F4::fill (c.svf.a3);
                svfK = F4::fill (c.svf.k);
                morph = F4::fill (c.morph);
                morphGain = F4::fill (c.morph < 0.5f ? 2.0f * c.morph : 2.0f * (c.morph - 0.5f));
                break;
            case 4:
                combFb = F4::fill (c.combFb);
                break;
            case 5:
                fA1 = F4::of (c.form[0].a1, c.form[0].a1, c.form[1].a1, c.form[1].a1);
                fA2 = F4::of (c.form[0].a2, c.form[0].a2, c.form[1].a2, c.form[1].a2);
                fA3 = F4::of (c.form[0].a3, c.form[0].a3, c.form[1].a3, c.form[1].a3);
                fB1 = F4::fill (c.form[2].a1);
                fB2 = F4::fill (c.form[2].a2);
                fB3 = F4::fill (c.form[2].a3);
                w1 = F4::fill (c.k);
                w2 = F4::fill (0.6f * c.k);
                w3 = F4::fill (0.35f * c.k);
                break;
            case 6:
                ringMorph = F4::fill (c.morph);
                ringA = F4::fill (c.ringA);
                ringLp = F4::of (a->ringLp, b->ringLp, 0.0f, 0.0f);
                ringAt = 0;
                ringSines (c.ringInc, n);
                break;
            default:
                break;
        }
    }

    /** The phases run on by n samples; their sines, once for both while the phases agree. */
    void ringSines (float inc, int n) noexcept
    {
        const bool shared = a->ringPhase == b->ringPhase;
        float pa = a->ringPhase, pb = b->ringPhase;
        for (int j = 0; j < n; ++j)
        {
            pa = pa + inc;
            if (pa >= 1.0f)
                pa -= 1.0f;
            ringSin[2 * j] = std::sin (kTwoPi * pa);
        }
        if (shared)
        {
            for (int j = 0; j < n; ++j)
                ringSin[2 * j + 1] = ringSin[2 * j];
            pb = pa;
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                pb = pb + inc;
                if (pb >= 1.0f)
                    pb -= 1.0f;
                ringSin[2 * j + 1] = std::sin (kTwoPi * pb);
            }
        }
        a->ringPhase = pa;
        b->ringPhase = pb;
    }

    void store() const noexcept
    {
        const int stages = type == 0 || type == 1 ? 4 : (type == 2 || type == 3 ? 2 : 0);
        for (int j = 0; j < stages; ++j)
        {
            a->stage[j] = st[j].lane0();
            b->stage[j] = st[j][1];
        }
        if (type == 1)
        {
            a->fbTrack = fbTrack.lane0();
            b->fbTrack = fbTrack[1];
        }
        if (type == 5)
        {
            for (int j = 0; j < 2; ++j)
            {
                a->formant[0][j] = formA[j].lane0();
                b->formant[0][j] = formA[j][1];
                a->formant[1][j] = formA[j][2];
                b->formant[1][j] = formA[j][3];
                a->formant[2][j] = formB[j].lane0();
                b->formant[2][j] = formB[j][1];
            }
        }
        if (sharedComb)
            a->combPos = b->combPos = combPos;
        if (type == 6)
        {
            a->ringLp = ringLp.lane0();
            b->ringLp = ringLp[1];
        }
    }

    /** Both voices for one sample: the inputs in lanes 0 and 1, the outputs likewise. */
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    inline F4 tick (const VoiceCoefs& c, F4 in) noexcept
    {
        switch (c.type)
        {
            case 0:
            {
                const F4 u = softSat4 (in - K * st[3]);
                const F4 y1 = onePole4 (st[0], u, G[0]);
                const F4 y2 = onePole4 (st[1], y1, G[0]);
                const F4 y3 = onePole4 (st[2], y2, G[0]);
                const F4 y4 = onePole4 (st[3], y3, G[0]);
                return (y4 + morph * (y2 - y4)) * gain;
            }
            case 1:
            {
                fbTrack = fbTrack + track * (st[3] - fbTrack);
                const F4 u = softSat4 (F4 (lanesK().diodDrive) * (in - K * (st[3] - fbTrack)));
                const F4 y1 = onePole4 (st[0], u, G[0]);
                const F4 y2 = onePole4 (st[1], y1, G[1]);
                const F4 y3 = onePole4 (st[2], y2, G[2]);
                const F4 y4 = onePole4 (st[3], y3, G[3]);
                return y4 * gain;
            }
            case 2:
            case 3:
            {
                const F4 two = lanesK().two;
                const F4 v3 = in - st[1];
                const F4 band = a1 * st[0] + a2 * v3;
                const F4 low = st[1] + a2 * st[0] + a3 * v3;
                st[1] = two * low - st[1];
                if (c.type == 2)
                {
                    st[0] = two * softSat4 (band) - st[0];
                    return softSat4 (F4 (lanesK().skrikDrive) * (low + morph * (band - low)));
                }
                st[0] = two * band - st[0];
                const F4 high = in - svfK * band - low;
                const F4 notch = low + high;
                if (c.morph < 0.5f)
                    return low + morphGain * (notch - low);
                return notch + morphGain * (high - notch);
            }
            case 5:
            {
                // Formants 1 and 2 of both channels in one step, formant 3 in another.
                const F4 two = lanesK().two;
                const F4 in2 = lowHalves (in, in);
                F4 v3 = in2 - formA[1];
                const F4 bandA = fA1 * formA[0] + fA2 * v3;
                const F4 lowA = formA[1] + fA2 * formA[0] + fA3 * v3;
                formA[0] = two * bandA - formA[0];
                formA[1] = two * lowA - formA[1];

                v3 = in - formB[1];
                const F4 bandB = fB1 * formB[0] + fB2 * v3;
                const F4 lowB = formB[1] + fB2 * formB[0] + fB3 * v3;
                formB[0] = two * bandB - formB[0];
                formB[1] = two * lowB - formB[1];

                const F4 b1 = highHalves (bandA, bandA);
                return F4 (lanesK().vokalGain) * (w1 * bandA + w2 * b1 + w3 * bandB);
            }
            case 6:
            {
                const F4 sn = loadPair (ringSin + 2 * ringAt++);
                const F4 y = in + ringMorph * (sn * in - in);
                ringLp = y + ringA * (ringLp - y);
                return ringLp;
            }
            case 4:
                if (sharedComb)
                {
                    const float p = (float) combPos - c.combD;
                    const int i = floorToInt (p);
                    const float f = p - (float) i;
                    const int i0 = i & 4095, i1 = (i + 1) & 4095;
                    F4 r = F4::of (a->combBuf[i0], b->combBuf[i0], 0.0f, 0.0f) * F4::fill (1.0f - f)
                         + F4::of (a->combBuf[i1], b->combBuf[i1], 0.0f, 0.0f) * F4::fill (f);
                    if (c.morph >= 0.5f)
                        r = negLanes (r);
                    const F4 w = softSat4 (in + combFb * r);
                    a->combBuf[combPos] = w.lane0();
                    b->combBuf[combPos] = w[1];
                    combPos = (combPos + 1) & 4095;
                    return F4 (lanesK().kamGain) * (in + r);
                }
                return F4::of (a->tick (c, in[0]), b->tick (c, in[1]), 0.0f, 0.0f);
            default:
                return in;
        }
    }
};

} // namespace kv
