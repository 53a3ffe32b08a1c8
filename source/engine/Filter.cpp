/*
 * Turns a voice's type, cutoff, resonance, morph and sample rate into the coefficients that
 * Filter::tick reads on every sample, so that tan, exp and the vowel-table lookups run once per
 * chunk and not once per sample. Each character fills only its own fields of VoiceCoefs; the rest
 * keep their defaults. reset returns a voice to its default-initialised state.
 */
#include "Filter.h"
#include "Tables.h"
#include <algorithm>
#include <cmath>

namespace kv
{

namespace
{
    constexpr const auto& kVowels = kVowelFormants;

    // Holds the cutoff between 20 Hz and 0.45 of the rate; at 48000 Hz, a 30000 Hz request becomes
    // 21600.
    inline float limitCutoff (float cutoffHz, float sampleRate) noexcept
    {
        return cutoffHz < 20.0f ? 20.0f : std::min (cutoffHz, 0.45f * sampleRate);
    }

    // Turns a prewarped gain into the one-pole coefficient G = g / (1 + g); g = 1 gives 0.5.
    inline float poleCoef (float gamma) noexcept { return gamma / (1.0f + gamma); }

    inline float combDelay (float fc, float sampleRate) noexcept
    {
        // A cutoff that is not a number (a state that turned non-finite) gives
        // the longest delay, never a position the comb cannot read.
        return clampTo (sampleRate / (fc > 30.0f ? fc : 30.0f), 2.0f, 4000.0f);
    }

    /** Rows and fraction of the vowel table for a morph position. */
    inline void vowelRows (float morph, int& lo, int& hi, float& frac) noexcept
    {
        if (! (morph >= 0.0f)) // below the table, or not a number
        {
            lo = 0; hi = 1; frac = 0.0f;
        }
        else if (morph > 1.0f)
        {
            lo = 3; hi = 4; frac = 1.0f;
        }
        else
        {
            // morph 0.6 gives p = 2.4, so rows 2 and 3 with fraction 0.4; morph 1.0 gives p = 4,
            // so rows 3 and 4 with fraction 1.
            const float p = 4.0f * morph;
            const int i = (int) p;
            if (i <= 2) { lo = i; hi = i + 1; frac = p - (float) i; }
            else        { lo = 3; hi = 4; frac = p - 3.0f; }
        }
    }

    inline float formantGain (int j, int lo, int hi, float frac, float scale, float sampleRate) noexcept
    {
        // Blends the two vowel rows, then scales the result by cutoff / 1000, so a 2000 Hz cutoff
        // doubles every formant.
        float f = (kVowels[lo][j] + frac * (kVowels[hi][j] - kVowels[lo][j])) * scale;
        if (f < 40.0f)
            f = 40.0f;
        if (f > 0.45f * sampleRate)
            f = 0.45f * sampleRate;
        return std::tan (kPi * f / sampleRate);
    }

    inline float ringCoef (float resonance, float sampleRate) noexcept
    {
        // At resonance 0 the tone corner sits at 18000 Hz, and each 0.2 of resonance halves it; at
        // resonance 1 it is 562.5 Hz.
        return std::exp (-kTwoPi * 18000.0f * std::exp2 (-5.0f * resonance) / sampleRate);
    }
} // namespace

void Filter::reset() noexcept
{
    *this = Filter{};
}

VoiceCoefs voiceCoefs (int type, float cutoffHz, float resonance, float morph, float sampleRate) noexcept
{
    VoiceCoefs c;
    // Any type outside 0..6 becomes -1, which tick passes through unchanged.
    c.type = (type >= 0 && type <= 6) ? type : -1;
    c.morph = morph;
    const float fc = limitCutoff (cutoffHz, sampleRate);

    switch (c.type)
    {
        case 0:
        {
            const float g = std::tan (kPi * fc / sampleRate);
            c.k = 4.0f * resonance;
            c.G[0] = c.G[1] = c.G[2] = c.G[3] = poleCoef (g);
            c.gain = 1.0f + 0.5f * c.k;
            break;
        }
        case 1:
        {
            const float g = std::tan (kPi * fc / sampleRate);
            c.track = 0.002f + 0.03f * morph;
            c.k = 3.6f * resonance;
            c.G[0] = poleCoef (g);
            // The Diod stages get coefficients that fall from stage to stage.
            c.G[1] = poleCoef (0.98f * g);
            c.G[2] = poleCoef (0.9f * g);
            c.G[3] = poleCoef (0.82f * g);
            c.gain = 1.0f + 0.35f * c.k;
            break;
        }
        case 2:
        case 3:
            // The damping falls from 2 at resonance 0 to 0.03 at resonance 1.
            c.svf = svfGains (std::tan (kPi * fc / sampleRate), 2.0f - 1.97f * resonance);
            break;
        case 4:
            c.combD = combDelay (fc, sampleRate);
            c.combFb = 0.4f + 0.58f * resonance;
            break;
        case 5:
        {
            int lo, hi;
            float frac;
            vowelRows (morph, lo, hi, frac);
            const float scale = fc / 1000.0f;
            // k runs from 1 at resonance 0 to 0.125 at resonance 1, and tick also uses it to scale
            // the formant outputs.
            const float k = 2.0f * (1.0f / (2.0f + 14.0f * resonance));
            for (int j = 0; j < 3; ++j)
                c.form[j] = svfGains (formantGain (j, lo, hi, frac, scale, sampleRate), k);
            c.k = k;
            break;
        }
        case 6:
            // The ring carrier runs at the limited cutoff, given here in cycles per sample.
            c.ringInc = fc / sampleRate;
            c.ringA = ringCoef (resonance, sampleRate);
            break;
        default:
            break;
    }
    return c;
}

} // namespace kv
