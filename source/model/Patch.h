#pragma once

// One complete sound setting in engine form, and the two passes that move it
// between the plug-in parameters and the record.

#include <juce_core/juce_core.h>
#include <cmath>

namespace kv
{

struct FilterSet
{
    bool on = false;
    int type = 0;      // 0..6, see filterNames
    float cut = 0.0f;  // Hz
    float res = 0.0f;
    float morph = 0.0f;
};

struct LfoSet
{
    int shape = 0;     // 0..5
    bool sync = false;
    int beats = 0;     // 0..7
    float rate = 0.0f; // Hz
};

struct EuSet
{
    bool on = false;
    int steps = 1;
    int hits = 0;
    int rot = 0;
    int rate = 0;       // 0..4
    float decay = 0.0f; // seconds
};

struct ModSlot
{
    int src = -1;   // -1 none, 0..8 the sources LFO 1 .. Slump
    int dst = 0;    // 0..13
    float amt = 0.0f;
};

struct Patch
{
    FilterSet f[2];
    int route = 0;
    float splitHz = 0.0f;
    float fb = 0.0f;
    float basLas = 0.0f;
    float grus = 0.0f;
    int grusPos = 0;
    int grusType = 0;
    float dub = 0.0f;
    int dubTime = 0;
    float dubTone = 0.0f;
    bool frys = false;
    LfoSet lfo[2];
    EuSet eu[3];
    float magi = 0.0f;
    float kickDecay = 0.0f; // seconds
    float folAtt = 0.0f;    // seconds
    float folRel = 0.0f;    // seconds
    float steg[16] = {};
    int stegLen = 1;
    int stegRate = 0;
    float stegGlide = 0.0f;
    ModSlot mod[12];
    float djup = 0.0f;
    float mix = 0.0f;
    float width = 0.0f;
    float out = 0.0f;
};

/** Nearest integer, ties to the even neighbour (the current rounding mode). */
inline int nearestInt (float v) noexcept { return (int) std::nearbyint (v); }

juce::String fId (int index, const char* suffix);
juce::String slotId (int slot, const char* suffix);

/** Fills every field of p through get(id) -> plain float value. */
template <typename Getter>
void readPatch (Patch& p, Getter&& get)
{
    const auto on = [] (float v) { return v > 0.5f; };

    for (int n = 0; n < 2; ++n)
    {
        auto& f = p.f[n];
        f.on = on (get (fId (n, "On")));
        f.type = nearestInt (get (fId (n, "Type")));
        f.cut = get (fId (n, "Cut"));
        f.res = get (fId (n, "Res"));
        f.morph = get (fId (n, "Morph"));
    }

    p.route = nearestInt (get ("route"));
    p.splitHz = get ("splitHz");
    p.fb = get ("fb");
    p.basLas = get ("basLas");
    p.grus = get ("grus");
    p.grusPos = nearestInt (get ("grusPos"));
    p.grusType = nearestInt (get ("grusType"));
    p.dub = get ("dub");
    p.dubTime = nearestInt (get ("dubTime"));
    p.dubTone = get ("dubTone");
    p.frys = on (get ("frys"));

    for (int k = 0; k < 2; ++k)
    {
        const juce::String pre = "lfo" + juce::String (k + 1);
        auto& l = p.lfo[k];
        l.shape = nearestInt (get (pre + "Shape"));
        l.sync = on (get (pre + "Sync"));
        l.beats = nearestInt (get (pre + "Beats"));
        l.rate = get (pre + "Rate");
    }

    for (int j = 0; j < 3; ++j)
    {
        const juce::String pre = "eu" + juce::String (j + 1);
        auto& e = p.eu[j];
        e.on = on (get (pre + "On"));
        e.steps = juce::jmax (1, nearestInt (get (pre + "Steps")));
        e.hits = nearestInt (get (pre + "Hits"));
        e.rot = nearestInt (get (pre + "Rot"));
        e.rate = nearestInt (get (pre + "Rate"));
        e.decay = get (pre + "Decay") / 1000.0f;
    }

    p.magi = get ("magi");
    p.kickDecay = get ("kickDecay") / 1000.0f;
    p.folAtt = get ("folAtt") / 1000.0f;
    p.folRel = get ("folRel") / 1000.0f;

    for (int i = 0; i < 16; ++i)
        p.steg[i] = get ("steg" + juce::String (i + 1));
    p.stegLen = nearestInt (get ("stegLen"));
    p.stegRate = nearestInt (get ("stegRate"));
    p.stegGlide = get ("stegGlide");

    for (int s = 0; s < 12; ++s)
    {
        const int c = nearestInt (get (slotId (s, "Src")));
        const int d = nearestInt (get (slotId (s, "Dst")));
        if (c <= 0)
            p.mod[s] = { -1, d, 0.0f };
        else
            p.mod[s] = { c - 1, d, get (slotId (s, "Amt")) };
    }

    p.djup = get ("djup");
    p.mix = get ("mix");
    p.width = get ("width");
    p.out = get ("out");
}

/** Writes every field except frys and djup through set(id, plainValue). */
template <typename Setter>
void writePatch (const Patch& p, Setter&& set)
{
    const auto b = [] (bool v) { return v ? 1.0f : 0.0f; };
    const auto i = [] (int v) { return (float) v; };

    for (int n = 0; n < 2; ++n)
    {
        const auto& f = p.f[n];
        set (fId (n, "On"), b (f.on));
        set (fId (n, "Type"), i (f.type));
        set (fId (n, "Cut"), f.cut);
        set (fId (n, "Res"), f.res);
        set (fId (n, "Morph"), f.morph);
    }

    set ("route", i (p.route));
    set ("splitHz", p.splitHz);
    set ("fb", p.fb);
    set ("basLas", p.basLas);
    set ("grus", p.grus);
    set ("grusPos", i (p.grusPos));
    set ("grusType", i (p.grusType));
    set ("dub", p.dub);
    set ("dubTime", i (p.dubTime));
    set ("dubTone", p.dubTone);

    for (int k = 0; k < 2; ++k)
    {
        const juce::String pre = "lfo" + juce::String (k + 1);
        const auto& l = p.lfo[k];
        set (pre + "Shape", i (l.shape));
        set (pre + "Sync", b (l.sync));
        set (pre + "Beats", i (l.beats));
        set (pre + "Rate", l.rate);
    }

    for (int j = 0; j < 3; ++j)
    {
        const juce::String pre = "eu" + juce::String (j + 1);
        const auto& e = p.eu[j];
        set (pre + "On", b (e.on));
        set (pre + "Steps", i (e.steps));
        set (pre + "Hits", i (e.hits));
        set (pre + "Rot", i (e.rot));
        set (pre + "Rate", i (e.rate));
        set (pre + "Decay", e.decay * 1000.0f);
    }

    set ("magi", p.magi);
    set ("kickDecay", p.kickDecay * 1000.0f);
    set ("folAtt", p.folAtt * 1000.0f);
    set ("folRel", p.folRel * 1000.0f);

    for (int s = 0; s < 16; ++s)
        set ("steg" + juce::String (s + 1), p.steg[s]);
    set ("stegLen", i (p.stegLen));
    set ("stegRate", i (p.stegRate));
    set ("stegGlide", p.stegGlide);

    for (int s = 0; s < 12; ++s)
    {
        const auto& m = p.mod[s];
        const bool used = m.amt != 0.0f;
        set (slotId (s, "Src"), used ? i (m.src + 1) : 0.0f);
        set (slotId (s, "Dst"), i (m.dst));
        set (slotId (s, "Amt"), used ? m.amt : 0.0f);
    }

    set ("mix", p.mix);
    set ("width", p.width);
    set ("out", p.out);
}

} // namespace kv
