#pragma once

// The same filter voice of both channels, side by side in lanes: lane 0 is the
// left channel's voice, lane 1 the right one's. Each character does exactly
// the arithmetic of Filter::tick (const VoiceCoefs&, float), lane by lane, so
// the result is the same bit for bit. The comb ("Kam") and ring ("Ring")
// voices keep their state in the Filter records and tick there; the ring
// voices share one sine when their phases agree, which they do whenever both
// have run every sample since the last reset.

#include "Filter.h"
#include "Lanes.h"
#include <cmath>

namespace kv
{

struct VoicePair
{
    Filter* a = nullptr;
    Filter* b = nullptr;
    F4 st[4];
    F4 fbTrack;
    F4 formA[2]; // (band, low) of formants 1 and 2: lanes (left 1, right 1, left 2, right 2)
    F4 formB[2]; // formant 3: lanes (left, right, -, -)
    bool sharedRing = false;

    void load (Filter& left, Filter& right, const VoiceCoefs& c) noexcept
    {
        a = &left;
        b = &right;
        for (int j = 0; j < 4; ++j)
            st[j] = F4::of (a->stage[j], b->stage[j], 0.0f, 0.0f);
        fbTrack = F4::of (a->fbTrack, b->fbTrack, 0.0f, 0.0f);
        for (int j = 0; j < 2; ++j)
        {
            formA[j] = F4::of (a->formant[0][j], b->formant[0][j], a->formant[1][j], b->formant[1][j]);
            formB[j] = F4::of (a->formant[2][j], b->formant[2][j], 0.0f, 0.0f);
        }
        sharedRing = c.type == 6 && a->ringPhase == b->ringPhase;
    }

    void store() const noexcept
    {
        for (int j = 0; j < 4; ++j)
        {
            a->stage[j] = st[j][0];
            b->stage[j] = st[j][1];
        }
        a->fbTrack = fbTrack[0];
        b->fbTrack = fbTrack[1];
        for (int j = 0; j < 2; ++j)
        {
            a->formant[0][j] = formA[j][0];
            b->formant[0][j] = formA[j][1];
            a->formant[1][j] = formA[j][2];
            b->formant[1][j] = formA[j][3];
            a->formant[2][j] = formB[j][0];
            b->formant[2][j] = formB[j][1];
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
                const F4 u = softSat4 (in - F4::fill (c.k) * st[3]);
                const F4 G = F4::fill (c.G[0]);
                const F4 y1 = onePole4 (st[0], u, G);
                const F4 y2 = onePole4 (st[1], y1, G);
                const F4 y3 = onePole4 (st[2], y2, G);
                const F4 y4 = onePole4 (st[3], y3, G);
                return (y4 + F4::fill (c.morph) * (y2 - y4)) * F4::fill (c.gain);
            }
            case 1:
            {
                fbTrack = fbTrack + F4::fill (c.track) * (st[3] - fbTrack);
                const F4 u = softSat4 (F4::fill (1.3f) * (in - F4::fill (c.k) * (st[3] - fbTrack)));
                const F4 y1 = onePole4 (st[0], u, F4::fill (c.G[0]));
                const F4 y2 = onePole4 (st[1], y1, F4::fill (c.G[1]));
                const F4 y3 = onePole4 (st[2], y2, F4::fill (c.G[2]));
                const F4 y4 = onePole4 (st[3], y3, F4::fill (c.G[3]));
                return y4 * F4::fill (c.gain);
            }
            case 2:
            case 3:
            {
                const F4 two = F4::fill (2.0f);
                const F4 a2 = F4::fill (c.svf.a2);
                const F4 v3 = in - st[1];
                const F4 band = F4::fill (c.svf.a1) * st[0] + a2 * v3;
                const F4 low = st[1] + a2 * st[0] + F4::fill (c.svf.a3) * v3;
                st[1] = two * low - st[1];
                if (c.type == 2)
                {
                    st[0] = two * softSat4 (band) - st[0];
                    return softSat4 (F4::fill (1.2f) * (low + F4::fill (c.morph) * (band - low)));
                }
                st[0] = two * band - st[0];
                const F4 high = in - F4::fill (c.svf.k) * band - low;
                const F4 notch = low + high;
                if (c.morph < 0.5f)
                    return low + F4::fill (2.0f * c.morph) * (notch - low);
                return notch + F4::fill (2.0f * (c.morph - 0.5f)) * (high - notch);
            }
            case 5:
            {
                // Formants 1 and 2 of both channels in one step, formant 3 in another.
                const F4 two = F4::fill (2.0f);
                const F4 in2 = lowHalves (in, in);
                const F4 a1 = F4::of (c.form[0].a1, c.form[0].a1, c.form[1].a1, c.form[1].a1);
                const F4 a2 = F4::of (c.form[0].a2, c.form[0].a2, c.form[1].a2, c.form[1].a2);
                const F4 a3 = F4::of (c.form[0].a3, c.form[0].a3, c.form[1].a3, c.form[1].a3);
                F4 v3 = in2 - formA[1];
                const F4 bandA = a1 * formA[0] + a2 * v3;
                const F4 lowA = formA[1] + a2 * formA[0] + a3 * v3;
                formA[0] = two * bandA - formA[0];
                formA[1] = two * lowA - formA[1];

                const F4 b2 = F4::fill (c.form[2].a2);
                v3 = in - formB[1];
                const F4 bandB = F4::fill (c.form[2].a1) * formB[0] + b2 * v3;
                const F4 lowB = formB[1] + b2 * formB[0] + F4::fill (c.form[2].a3) * v3;
                formB[0] = two * bandB - formB[0];
                formB[1] = two * lowB - formB[1];

                const float k = c.k;
                const F4 b1 = highHalves (bandA, bandA);
                return F4::fill (1.8f) * (F4::fill (k) * bandA + F4::fill (0.6f * k) * b1 + F4::fill (0.35f * k) * bandB);
            }
            case 6:
                if (sharedRing)
                {
                    float ph = a->ringPhase + c.ringInc;
                    if (ph >= 1.0f)
                        ph -= 1.0f;
                    a->ringPhase = b->ringPhase = ph;
                    const float s = std::sin (kTwoPi * ph);
                    const float x0 = in[0], x1 = in[1];
                    const float y0 = x0 + c.morph * (s * x0 - x0);
                    const float y1 = x1 + c.morph * (s * x1 - x1);
                    a->ringLp = y0 + c.ringA * (a->ringLp - y0);
                    b->ringLp = y1 + c.ringA * (b->ringLp - y1);
                    return F4::of (a->ringLp, b->ringLp, 0.0f, 0.0f);
                }
                [[fallthrough]];
            case 4:
                return F4::of (a->tick (c, in[0]), b->tick (c, in[1]), 0.0f, 0.0f);
            default:
                return in;
        }
    }
};

} // namespace kv
