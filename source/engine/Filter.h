#pragma once

// One mono filter voice with seven characters: "Stege", "Diod", "Skrik",
// "Svep", "Kam", "Vokal", "Ring".

#include "Svf.h"
#include "Tables.h"
#include <cmath>
#include <cstdint>

namespace kv
{

/** Control values of a voice that stay fixed over a chunk, worked out once. */
struct VoiceCoefs
{
    int type = -1;
    float morph = 0.0f;
    float G[4] = {};      // one-pole coefficients of the ladder stages
    float k = 0.0f;       // ladder feedback, or the Diod feedback amount
    float gain = 1.0f;    // ladder make-up gain
    float track = 0.0f;   // Diod tracker speed
    SvfGains svf;         // Skrik, Svep
    SvfGains form[3];     // Vokal
    float combD = 2.0f;   // Kam delay in samples
    float combFb = 0.4f;  // Kam feedback
    float ringInc = 0.0f; // Ring phase increment
    float ringA = 0.0f;   // Ring tone coefficient
};

struct Filter
{
    float stage[4] = {};
    float fbTrack = 0.0f;
    float ringPhase = 0.0f;
    float ringLp = 0.0f;
    float combBuf[4096] = {};
    int32_t combPos = 0;
    float formant[3][2] = {}; // (band, low) per formant

    void reset() noexcept;

    /** One sample with the chunk's coefficients from voiceCoefs(). */
    float tick (const VoiceCoefs& c, float input) noexcept;
};

/** Works out the per-chunk coefficients for tick (const VoiceCoefs&, float). */
VoiceCoefs voiceCoefs (int type, float cutoffHz, float resonance, float morph, float sampleRate) noexcept;

/** One one-pole stage of the ladders: state s, coefficient G = g / (1 + g). */
inline float voiceOnePole (float& s, float x, float G) noexcept
{
    const float v = (x - s) * G;
    const float y = s + v;
    s = y + v;
    return y;
}

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline float Filter::tick (const VoiceCoefs& c, float input) noexcept
{
    switch (c.type)
    {
        case 0:
        {
            const float u = softSat (input - c.k * stage[3]);
            const float G = c.G[0];
            const float y1 = voiceOnePole (stage[0], u, G);
            const float y2 = voiceOnePole (stage[1], y1, G);
            const float y3 = voiceOnePole (stage[2], y2, G);
            const float y4 = voiceOnePole (stage[3], y3, G);
            return (y4 + c.morph * (y2 - y4)) * c.gain;
        }
        case 1:
        {
            fbTrack = fbTrack + c.track * (stage[3] - fbTrack);
            const float u = softSat (1.3f * (input - c.k * (stage[3] - fbTrack)));
            const float y1 = voiceOnePole (stage[0], u, c.G[0]);
            const float y2 = voiceOnePole (stage[1], y1, c.G[1]);
            const float y3 = voiceOnePole (stage[2], y2, c.G[2]);
            const float y4 = voiceOnePole (stage[3], y3, c.G[3]);
            return y4 * c.gain;
        }
        case 2:
        {
            float band, low;
            svfStep (c.svf, stage[0], stage[1], input, band, low);
            stage[1] = 2.0f * low - stage[1];
            stage[0] = 2.0f * softSat (band) - stage[0];
            return softSat (1.2f * (low + c.morph * (band - low)));
        }
        case 3:
        {
            float band, low;
            svfStep (c.svf, stage[0], stage[1], input, band, low);
            stage[1] = 2.0f * low - stage[1];
            stage[0] = 2.0f * band - stage[0];
            const float high = input - c.svf.k * band - low;
            const float notch = low + high;
            if (c.morph < 0.5f)
                return low + 2.0f * c.morph * (notch - low);
            return notch + 2.0f * (c.morph - 0.5f) * (high - notch);
        }
        case 4:
        {
            const float p = (float) combPos - c.combD;
            const int i = floorToInt (p);
            const float f = p - (float) i;
            float r = combBuf[i & 4095] * (1.0f - f) + combBuf[(i + 1) & 4095] * f;
            if (c.morph >= 0.5f)
                r = -r;
            combBuf[combPos] = softSat (input + c.combFb * r);
            combPos = (combPos + 1) & 4095;
            return 0.6f * (input + r);
        }
        case 5:
        {
            float b0, b1, b2;
            svfTick (c.form[0], formant[0][0], formant[0][1], input, b0);
            svfTick (c.form[1], formant[1][0], formant[1][1], input, b1);
            svfTick (c.form[2], formant[2][0], formant[2][1], input, b2);
            const float k = c.k;
            return 1.8f * (k * b0 + 0.6f * k * b1 + 0.35f * k * b2);
        }
        case 6:
        {
            ringPhase = ringPhase + c.ringInc;
            if (ringPhase >= 1.0f)
                ringPhase -= 1.0f;
            const float s = std::sin (kTwoPi * ringPhase);
            const float y = input + c.morph * (s * input - input);
            ringLp = y + c.ringA * (ringLp - y);
            return ringLp;
        }
        default:
            return input;
    }
}

} // namespace kv
