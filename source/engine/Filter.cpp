#include "Filter.h"
#include "Tables.h"
#include <algorithm>
#include <cmath>

namespace kv
{

namespace
{
    constexpr const auto& kVowels = kVowelFormants;

    inline float limitCutoff (float cutoffHz, float sampleRate) noexcept
    {
        return cutoffHz < 20.0f ? 20.0f : std::min (cutoffHz, 0.45f * sampleRate);
    }

    inline float poleCoef (float gamma) noexcept { return gamma / (1.0f + gamma); }

    inline float combDelay (float fc, float sampleRate) noexcept
    {
        return clampTo (sampleRate / std::max (fc, 30.0f), 2.0f, 4000.0f);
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
            const float p = 4.0f * morph;
            const int i = (int) p;
            if (i <= 2) { lo = i; hi = i + 1; frac = p - (float) i; }
            else        { lo = 3; hi = 4; frac = p - 3.0f; }
        }
    }

    inline float formantGain (int j, int lo, int hi, float frac, float scale, float sampleRate) noexcept
    {
        float f = (kVowels[lo][j] + frac * (kVowels[hi][j] - kVowels[lo][j])) * scale;
        if (f < 40.0f)
            f = 40.0f;
        if (f > 0.45f * sampleRate)
            f = 0.45f * sampleRate;
        return std::tan (kPi * f / sampleRate);
    }

    inline float ringCoef (float resonance, float sampleRate) noexcept
    {
        return std::exp (-kTwoPi * 18000.0f * std::exp2 (-5.0f * resonance) / sampleRate);
    }
} // namespace

void Filter::reset() noexcept
{
    *this = Filter{};
}

// The straightforward voice: every control is worked out for this one sample.
float Filter::tick (int type, float input, float cutoffHz, float resonance, float morph, float sampleRate) noexcept
{
    const float fc = limitCutoff (cutoffHz, sampleRate);
    const float g = std::tan (kPi * fc / sampleRate);

    switch (type)
    {
        case 0: // Stege
        {
            const float k = 4.0f * resonance;
            const float u = softSat (input - k * stage[3]);
            const float G = poleCoef (g);
            const float y1 = voiceOnePole (stage[0], u, G);
            const float y2 = voiceOnePole (stage[1], y1, G);
            const float y3 = voiceOnePole (stage[2], y2, G);
            const float y4 = voiceOnePole (stage[3], y3, G);
            return (y4 + morph * (y2 - y4)) * (1.0f + 0.5f * k);
        }
        case 1: // Diod
        {
            fbTrack = fbTrack + (0.002f + 0.03f * morph) * (stage[3] - fbTrack);
            const float u = softSat (1.3f * (input - (3.6f * resonance) * (stage[3] - fbTrack)));
            const float y1 = voiceOnePole (stage[0], u, poleCoef (g));
            const float y2 = voiceOnePole (stage[1], y1, poleCoef (0.98f * g));
            const float y3 = voiceOnePole (stage[2], y2, poleCoef (0.9f * g));
            const float y4 = voiceOnePole (stage[3], y3, poleCoef (0.82f * g));
            return y4 * (1.0f + 0.35f * (3.6f * resonance));
        }
        case 2: // Skrik
        case 3: // Svep
        {
            const float k = 2.0f - 1.97f * resonance;
            const SvfGains c = svfGains (g, k);
            float band, low;
            svfStep (c, stage[0], stage[1], input, band, low);
            stage[1] = 2.0f * low - stage[1];
            if (type == 2)
            {
                stage[0] = 2.0f * softSat (band) - stage[0];
                return softSat (1.2f * (low + morph * (band - low)));
            }
            stage[0] = 2.0f * band - stage[0];
            const float high = input - k * band - low;
            const float notch = low + high;
            if (morph < 0.5f)
                return low + 2.0f * morph * (notch - low);
            return notch + 2.0f * (morph - 0.5f) * (high - notch);
        }
        case 4: // Kam
        {
            const float d = combDelay (fc, sampleRate);
            const float p = (float) combPos - d;
            const float fl = std::floor (p);
            const int i = (int) fl;
            const float f = p - fl;
            float r = combBuf[i & 4095] * (1.0f - f) + combBuf[(i + 1) & 4095] * f;
            if (morph >= 0.5f)
                r = -r;
            combBuf[combPos] = softSat (input + (0.4f + 0.58f * resonance) * r);
            combPos = (combPos + 1) & 4095;
            return 0.6f * (input + r);
        }
        case 5: // Vokal
        {
            int lo, hi;
            float frac;
            vowelRows (morph, lo, hi, frac);
            const float scale = fc / 1000.0f;
            const float c = 1.0f / (2.0f + 14.0f * resonance);
            const float k = 2.0f * c;
            float b[3];
            for (int j = 0; j < 3; ++j)
            {
                const SvfGains sc = svfGains (formantGain (j, lo, hi, frac, scale, sampleRate), k);
                svfTick (sc, formant[j][0], formant[j][1], input, b[j]);
            }
            return 1.8f * (k * b[0] + 0.6f * k * b[1] + 0.35f * k * b[2]);
        }
        case 6: // Ring
        {
            ringPhase = ringPhase + fc / sampleRate;
            if (ringPhase >= 1.0f)
                ringPhase -= 1.0f;
            const float s = std::sin (kTwoPi * ringPhase);
            const float y = input + morph * (s * input - input);
            const float a = ringCoef (resonance, sampleRate);
            ringLp = y + a * (ringLp - y);
            return ringLp;
        }
        default:
            return input;
    }
}

VoiceCoefs voiceCoefs (int type, float cutoffHz, float resonance, float morph, float sampleRate) noexcept
{
    VoiceCoefs c;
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
            c.G[1] = poleCoef (0.98f * g);
            c.G[2] = poleCoef (0.9f * g);
            c.G[3] = poleCoef (0.82f * g);
            c.gain = 1.0f + 0.35f * c.k;
            break;
        }
        case 2:
        case 3:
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
            const float k = 2.0f * (1.0f / (2.0f + 14.0f * resonance));
            for (int j = 0; j < 3; ++j)
                c.form[j] = svfGains (formantGain (j, lo, hi, frac, scale, sampleRate), k);
            c.k = k;
            break;
        }
        case 6:
            c.ringInc = fc / sampleRate;
            c.ringA = ringCoef (resonance, sampleRate);
            break;
        default:
            break;
    }
    return c;
}

} // namespace kv
