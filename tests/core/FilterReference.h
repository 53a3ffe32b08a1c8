/*
 * Computes one sample of each of kv::Filter's voice types straight from cutoff, resonance and
 * morph, and updates the filter's state fields in place. The tests require the engine's prepared
 * path to give the same bits for both output and state. Each expression therefore fixes an order
 * of float operations.
 */
#pragma once

// The straightforward form of the filter voice for the tests: every control is
// worked out for the one sample at hand, where the formulas put it. The
// engine's voice (kv::voiceCoefs once per chunk, then kv::Filter::tick) must
// match it bit for bit, state included.

#include "engine/Filter.h"
#include "engine/Svf.h"
#include "engine/Tables.h"
#include <algorithm>
#include <cmath>

namespace kvtest
{

/** One sample of voice f of the given type (anything outside 0..6 passes the input). */
inline float referenceTick (kv::Filter& f, int type, float input, float cutoffHz, float resonance, float morph, float sampleRate)
{
    using namespace kv;
    // Cutoff is held to 20 Hz .. 0.45·sampleRate (21600 Hz at 48 kHz), which stays below Nyquist,
    // so the tangent below stays finite.
    const float fc = cutoffHz < 20.0f ? 20.0f : std::min (cutoffHz, 0.45f * sampleRate);
    const float g = std::tan (kPi * fc / sampleRate);
    const auto pole = [] (float gamma) { return gamma / (1.0f + gamma); };
    auto& stage = f.stage;

    switch (type)
    {
        case 0: // Stege
        {
            // k runs 0..4 and feeds back stage[3] before its update, so it is the previous
            // fourth-pole output.
            const float k = 4.0f * resonance;
            const float u = softSat (input - k * stage[3]);
            const float G = pole (g);
            const float y1 = voiceOnePole (stage[0], u, G);
            const float y2 = voiceOnePole (stage[1], y1, G);
            const float y3 = voiceOnePole (stage[2], y2, G);
            const float y4 = voiceOnePole (stage[3], y3, G);
            // Morph fades the fourth-pole output toward the second. The factor 1 + k/2 makes up
            // level: resonance 0.25 gives k 1 and gain 1.5.
            return (y4 + morph * (y2 - y4)) * (1.0f + 0.5f * k);
        }
        case 1: // Diod
        {
            // Only stage[3] minus its slow follower fbTrack is fed back, and a larger morph makes
            // the follower faster.
            f.fbTrack = f.fbTrack + (0.002f + 0.03f * morph) * (stage[3] - f.fbTrack);
            const float u = softSat (1.3f * (input - (3.6f * resonance) * (stage[3] - f.fbTrack)));
            const float y1 = voiceOnePole (stage[0], u, pole (g));
            const float y2 = voiceOnePole (stage[1], y1, pole (0.98f * g));
            const float y3 = voiceOnePole (stage[2], y2, pole (0.9f * g));
            const float y4 = voiceOnePole (stage[3], y3, pole (0.82f * g));
            return y4 * (1.0f + 0.35f * (3.6f * resonance));
        }
        case 2: // Skrik
        case 3: // Svep
        {
            const float k = 2.0f - 1.97f * resonance;
            const SvfGains c = svfGains (g, k);
            float band, low;
            svfStep (c, stage[0], stage[1], input, band, low);
            // States advance as 2·v − s. Skrik stores a saturated band value, while Svep stores
            // the plain one.
            stage[1] = 2.0f * low - stage[1];
            if (type == 2)
            {
                stage[0] = 2.0f * softSat (band) - stage[0];
                return softSat (1.2f * (low + morph * (band - low)));
            }
            stage[0] = 2.0f * band - stage[0];
            const float high = input - k * band - low;
            const float notch = low + high;
            // Morph 0..0.5 fades low-pass into notch (low + high), and 0.5..1 fades notch into
            // high-pass. Exactly 0.5 is the notch, and morph outside 0..1 extrapolates.
            if (morph < 0.5f)
                return low + 2.0f * morph * (notch - low);
            return notch + 2.0f * (morph - 0.5f) * (high - notch);
        }
        case 4: // Kam
        {
            // At 48 kHz and 20 Hz, fc is raised to 30 and the delay is 1600. At 192 kHz and 30 Hz
            // it is 6400, held to 4000. At 48 kHz and 4800 Hz it is 10.
            const float d = std::clamp (sampleRate / std::max (fc, 30.0f), 2.0f, 4000.0f);
            const float p = (float) f.combPos - d;
            const float fl = std::floor (p);
            const int i = (int) fl;
            const float frac = p - fl;
            // Masking with 4095 wraps a negative or overrunning index around the 4096-slot ring,
            // and frac interpolates between neighbours.
            float r = f.combBuf[i & 4095] * (1.0f - frac) + f.combBuf[(i + 1) & 4095] * frac;
            if (morph >= 0.5f)
                r = -r;
            // Stored values pass through softSat, so the line stays within the saturation ceiling
            // even with feedback up to 0.98.
            f.combBuf[f.combPos] = softSat (input + (0.4f + 0.58f * resonance) * r);
            f.combPos = (f.combPos + 1) & 4095;
            return 0.6f * (input + r);
        }
        case 5: // Vokal
        {
            // rows of the vowel table and the fraction between them
            int lo = 0, hi = 1;
            float frac = 0.0f;
            // Morph above 1 uses row 4, and negative morph uses row 0. Morph 0.25 gives p 1, which
            // is row 1 exactly, and morph 1 gives rows 3 and 4 with frac 1.
            if (morph > 1.0f)
            {
                lo = 3; hi = 4; frac = 1.0f;
            }
            else if (morph >= 0.0f)
            {
                const float p = 4.0f * morph;
                const int i = std::min ((int) p, 3);
                lo = i; hi = i + 1; frac = p - (float) i;
            }
            // Table frequencies apply as stored at cutoff 1000 Hz and scale in proportion
            // otherwise. Each formant is then held to 40 Hz .. 0.45·sampleRate.
            const float scale = fc / 1000.0f;
            const float k = 2.0f * (1.0f / (2.0f + 14.0f * resonance));
            float b[3];
            for (int j = 0; j < 3; ++j)
            {
                const auto& v = kVowelFormants;
                const float hz = std::clamp ((v[lo][j] + frac * (v[hi][j] - v[lo][j])) * scale, 40.0f, 0.45f * sampleRate);
                const SvfGains sc = svfGains (std::tan (kPi * hz / sampleRate), k);
                svfTick (sc, f.formant[j][0], f.formant[j][1], input, b[j]);
            }
            return 1.8f * (k * b[0] + 0.6f * k * b[1] + 0.35f * k * b[2]);
        }
        case 6: // Ring
        {
            // The step fc/sampleRate is under 0.45, so one subtraction keeps a phase that started
            // in 0..1 inside 0..1.
            f.ringPhase = f.ringPhase + fc / sampleRate;
            if (f.ringPhase >= 1.0f)
                f.ringPhase -= 1.0f;
            const float s = std::sin (kTwoPi * f.ringPhase);
            const float y = input + morph * (s * input - input);
            // The one-pole corner is 18000·2^(−5·resonance): 18000 Hz at resonance 0 and 562.5 Hz
            // at resonance 1.
            const float a = std::exp (-kTwoPi * 18000.0f * std::exp2 (-5.0f * resonance) / sampleRate);
            f.ringLp = y + a * (f.ringLp - y);
            return f.ringLp;
        }
        default:
            // Unknown types return the input and touch no state.
            return input;
    }
}

} // namespace kvtest
