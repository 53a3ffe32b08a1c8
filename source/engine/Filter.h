#pragma once

// One mono filter voice with seven characters: "Stege", "Diod", "Skrik",
// "Svep", "Kam", "Vokal", "Ring".

#include "Svf.h"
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

    /** One sample, everything worked out from the controls on the spot. */
    float tick (int type, float input, float cutoffHz, float resonance, float morph, float sampleRate) noexcept;

    /** One sample with coefficients from voiceCoefs(); gives exactly what tick() gives. */
    float tick (const VoiceCoefs& c, float input) noexcept;
};

/** Works out the per-chunk coefficients for tick (const VoiceCoefs&, float). */
VoiceCoefs voiceCoefs (int type, float cutoffHz, float resonance, float morph, float sampleRate) noexcept;

} // namespace kv
