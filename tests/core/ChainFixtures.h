#pragma once

// Helpers shared by the engine tests and the benchmark: the default setting
// of the parameters as a patch, and small signal generators.

#include "engine/Engine.h"
#include "model/Patch.h"
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace kvtest
{

/** The patch that the parameter defaults give. */
inline kv::Patch defaultPatch()
{
    std::map<juce::String, float> d {
        { "f1On", 1 }, { "f1Type", 0 }, { "f1Cut", 1200 }, { "f1Res", 0.3f }, { "f1Morph", 0 },
        { "f2On", 1 }, { "f2Type", 3 }, { "f2Cut", 2400 }, { "f2Res", 0.3f }, { "f2Morph", 0.5f },
        { "route", 0 }, { "splitHz", 600 }, { "fb", 0 }, { "basLas", 0 }, { "grus", 0 },
        { "grusPos", 1 }, { "grusType", 0 }, { "dub", 0 }, { "dubTime", 2 }, { "dubTone", 0.5f },
        { "frys", 0 }, { "magi", 0 }, { "kickDecay", 180 }, { "folAtt", 10 }, { "folRel", 150 },
        { "stegLen", 16 }, { "stegRate", 0 }, { "stegGlide", 0.2f },
        { "djup", 1 }, { "glid", 0 }, { "mix", 1 }, { "width", 1 }, { "out", 1 },
    };
    for (int k = 1; k <= 2; ++k)
    {
        const juce::String pre = "lfo" + juce::String (k);
        d[pre + "Shape"] = 0; d[pre + "Sync"] = 1; d[pre + "Beats"] = 4; d[pre + "Rate"] = 1;
    }
    for (int j = 1; j <= 3; ++j)
    {
        const juce::String pre = "eu" + juce::String (j);
        d[pre + "On"] = 1; d[pre + "Steps"] = 16; d[pre + "Hits"] = 4; d[pre + "Rot"] = 0;
        d[pre + "Rate"] = 0; d[pre + "Decay"] = 150;
    }
    for (int i = 1; i <= 16; ++i)
        d["steg" + juce::String (i)] = 0.5f;
    for (int s = 0; s < 12; ++s)
    {
        d[kv::slotId (s, "Src")] = 0; d[kv::slotId (s, "Dst")] = 0; d[kv::slotId (s, "Amt")] = 0;
    }

    kv::Patch p;
    kv::readPatch (p, [&] (const juce::String& id) { auto it = d.find (id); return it == d.end() ? 0.0f : it->second; });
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
