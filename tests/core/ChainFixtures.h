#pragma once

// Helpers shared by the engine tests and the benchmark: the default setting
// of the parameters as a patch, and small signal generators.

#include "engine/Engine.h"
#include "model/Patch.h"
#include <cmath>
#include <cstdint>
#include <vector>

namespace kvtest
{

/** The patch that the parameter defaults give (read from the parameter table). */
inline kv::Patch defaultPatch()
{
    kv::Patch p;
    kv::readPatch (p, [] (const juce::String& id)
    {
        const int i = kv::paramIndex (id.toRawUTF8());
        jassert (i >= 0);
        return i < 0 ? 0.0f : kv::kParams[i].def;
    });
    return p;
}

/** Deterministic white noise in -amp..amp. */
struct Noise
{
    uint32_t state = 0x12345678u;
    float next (float amp = 1.0f)
    {
        state = state * 1664525u + 1013904223u;
        return amp * ((float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
};

/** A short synthetic techno loop: kick, hats and a bass line, stereo. */
inline void demoLoop (std::vector<float>& l, std::vector<float>& r, int frames, double sampleRate)
{
    l.assign ((size_t) frames, 0.0f);
    r.assign ((size_t) frames, 0.0f);
    Noise n;
    const double beat = 60.0 / 128.0 * sampleRate;
    for (int i = 0; i < frames; ++i)
    {
        const double inBeat = std::fmod ((double) i, beat);
        const double t = inBeat / sampleRate;
        const double kickPh = 2.0 * M_PI * (45.0 * t + 105.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
        const float kick = (float) (0.8 * std::sin (kickPh) * std::exp (-t / 0.15));
        const double half = std::fmod ((double) i + beat * 0.5, beat) / sampleRate;
        const float hat = n.next (0.15f) * (float) std::exp (-half / 0.02);
        const float bass = (float) (0.2 * std::sin (2.0 * M_PI * 55.0 * i / sampleRate));
        l[(size_t) i] = kick + hat + bass;
        r[(size_t) i] = kick - 0.5f * hat + bass;
    }
}

} // namespace kvtest
