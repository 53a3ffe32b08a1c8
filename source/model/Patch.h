/*
 * Patch keeps values in engine form: booleans for switches, rounded ints for choices and counts,
 * seconds for the millisecond parameters, and -1 for an empty modulation source. readPatch and
 * writePatch walk the parameters through nthParam with the ParamTable strides and convert between
 * these forms and plain values, so they depend on the table's row order and not only on its IDs.
 * Each takes a caller-supplied callable keyed by the parameter ID as a juce::String, and neither
 * keeps state between calls.
 */
#pragma once

// One complete sound setting in engine form, and the two passes that move it
// between the plug-in parameters and the record.

#include "ParamTable.h"
#include <juce_core/juce_core.h>
#include <cmath>

namespace kv
{

// Patch::f[0] is filled from the f1 rows and f[1] from the f2 rows.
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
    // readPatch never stores less than 1 here.
    int steps = 1;
    int hits = 0;
    int rot = 0;
    int rate = 0;       // 0..4
    // The rows' 10..1500 ms become 0.01..1.5 here.
    float decay = 0.0f; // seconds
};

struct ModSlot
{
    int src = -1;   // -1 none, 0..8 the sources LFO 1 .. Slump
    int dst = 0;    // 0..13
    // Always 0 when readPatch leaves src at -1.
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
    // steg[i] pairs with the row steg(i + 1); zero until a patch is read.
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

/** The ID of a parameter, as the getters and setters below take it. */
inline juce::String paramId (P p) { return juce::String (param (p).id); }

/** Fills every field of p through get(id) -> plain float value. */
template <typename Getter>
void readPatch (Patch& p, Getter&& get)
{
    // v asks get for the parameter n groups after first: v (P::f1Cut, 1, kFilterParams) reads
    // "f2Cut", and with the default n = 0 it reads first itself.
    const auto v = [&get] (P first, int n = 0, int groupSize = 0) { return (float) get (paramId (nthParam (first, n, groupSize))); };
    // A switch is on only above 0.5, so 1 reads as true, while 0 and exactly 0.5 read as false.
    const auto on = [] (float x) { return x > 0.5f; };

    for (int n = 0; n < 2; ++n)
    {
        auto& f = p.f[n];
        f.on = on (v (P::f1On, n, kFilterParams));
        // Choices are rounded rather than truncated, so a plain value of 2.9999 still selects item
        // 3.
        f.type = nearestInt (v (P::f1Type, n, kFilterParams));
        f.cut = v (P::f1Cut, n, kFilterParams);
        f.res = v (P::f1Res, n, kFilterParams);
        f.morph = v (P::f1Morph, n, kFilterParams);
    }

    p.route = nearestInt (v (P::route));
    p.splitHz = v (P::splitHz);
    p.fb = v (P::fb);
    p.basLas = v (P::basLas);
    p.grus = v (P::grus);
    p.grusPos = nearestInt (v (P::grusPos));
    p.grusType = nearestInt (v (P::grusType));
    p.dub = v (P::dub);
    p.dubTime = nearestInt (v (P::dubTime));
    p.dubTone = v (P::dubTone);
    p.frys = on (v (P::frys));

    for (int k = 0; k < 2; ++k)
    {
        auto& l = p.lfo[k];
        l.shape = nearestInt (v (P::lfo1Shape, k, kLfoParams));
        l.sync = on (v (P::lfo1Sync, k, kLfoParams));
        l.beats = nearestInt (v (P::lfo1Beats, k, kLfoParams));
        l.rate = v (P::lfo1Rate, k, kLfoParams);
    }

    for (int j = 0; j < 3; ++j)
    {
        auto& e = p.eu[j];
        e.on = on (v (P::eu1On, j, kRhythmParams));
        // Clamped so that a value rounding to 0 or below still gives one step.
        e.steps = juce::jmax (1, nearestInt (v (P::eu1Steps, j, kRhythmParams)));
        e.hits = nearestInt (v (P::eu1Hits, j, kRhythmParams));
        e.rot = nearestInt (v (P::eu1Rot, j, kRhythmParams));
        e.rate = nearestInt (v (P::eu1Rate, j, kRhythmParams));
        // Milliseconds to seconds: the default 150 ms becomes 0.15.
        e.decay = v (P::eu1Decay, j, kRhythmParams) / 1000.0f;
    }

    p.magi = v (P::magi);
    p.kickDecay = v (P::kickDecay) / 1000.0f;
    p.folAtt = v (P::folAtt) / 1000.0f;
    p.folRel = v (P::folRel) / 1000.0f;

    // The sixteen step rows are contiguous and are read with stride 1.
    for (int i = 0; i < 16; ++i)
        p.steg[i] = v (P::steg1, i, 1);
    p.stegLen = nearestInt (v (P::stegLen));
    p.stegRate = nearestInt (v (P::stegRate));
    p.stegGlide = v (P::stegGlide);

    for (int s = 0; s < 12; ++s)
    {
        // Item 0 ('-'), or anything that rounds to 0 or below, leaves the slot empty with amount
        // 0, whatever amount is stored. Item k otherwise becomes source k - 1, so 'LFO 1' (1) is 0
        // and 'Slump' (9) is 8. The target is kept in both cases.
        const int c = nearestInt (v (P::m1Src, s, kSlotParams));
        const int d = nearestInt (v (P::m1Dst, s, kSlotParams));
        if (c <= 0)
            p.mod[s] = { -1, d, 0.0f };
        else
            p.mod[s] = { c - 1, d, v (P::m1Amt, s, kSlotParams) };
    }

    p.djup = v (P::djup);
    p.mix = v (P::mix);
    p.width = v (P::width);
    p.out = v (P::out);
}

/** Writes every field except frys and djup through set(id, plainValue). */
template <typename Setter>
void writePatch (const Patch& p, Setter&& set)
{
    // put writes value to the parameter n groups after first, addressed the same way as v in
    // readPatch.
    const auto put = [&set] (P first, float value, int n = 0, int groupSize = 0) { set (paramId (nthParam (first, n, groupSize)), value); };
    const auto b = [] (bool x) { return x ? 1.0f : 0.0f; };
    // Ints go out as exact floats, which nearestInt in readPatch maps back to the same index.
    const auto i = [] (int x) { return (float) x; };

    for (int n = 0; n < 2; ++n)
    {
        const auto& f = p.f[n];
        put (P::f1On, b (f.on), n, kFilterParams);
        put (P::f1Type, i (f.type), n, kFilterParams);
        put (P::f1Cut, f.cut, n, kFilterParams);
        put (P::f1Res, f.res, n, kFilterParams);
        put (P::f1Morph, f.morph, n, kFilterParams);
    }

    put (P::route, i (p.route));
    put (P::splitHz, p.splitHz);
    put (P::fb, p.fb);
    put (P::basLas, p.basLas);
    put (P::grus, p.grus);
    put (P::grusPos, i (p.grusPos));
    put (P::grusType, i (p.grusType));
    put (P::dub, p.dub);
    put (P::dubTime, i (p.dubTime));
    put (P::dubTone, p.dubTone);

    for (int k = 0; k < 2; ++k)
    {
        const auto& l = p.lfo[k];
        put (P::lfo1Shape, i (l.shape), k, kLfoParams);
        put (P::lfo1Sync, b (l.sync), k, kLfoParams);
        put (P::lfo1Beats, i (l.beats), k, kLfoParams);
        put (P::lfo1Rate, l.rate, k, kLfoParams);
    }

    for (int j = 0; j < 3; ++j)
    {
        const auto& e = p.eu[j];
        put (P::eu1On, b (e.on), j, kRhythmParams);
        put (P::eu1Steps, i (e.steps), j, kRhythmParams);
        put (P::eu1Hits, i (e.hits), j, kRhythmParams);
        put (P::eu1Rot, i (e.rot), j, kRhythmParams);
        put (P::eu1Rate, i (e.rate), j, kRhythmParams);
        // Seconds back to milliseconds: 0.15 gives 150.
        put (P::eu1Decay, e.decay * 1000.0f, j, kRhythmParams);
    }

    put (P::magi, p.magi);
    put (P::kickDecay, p.kickDecay * 1000.0f);
    put (P::folAtt, p.folAtt * 1000.0f);
    put (P::folRel, p.folRel * 1000.0f);

    for (int s = 0; s < 16; ++s)
        put (P::steg1, p.steg[s], s, 1);
    put (P::stegLen, i (p.stegLen));
    put (P::stegRate, i (p.stegRate));
    put (P::stegGlide, p.stegGlide);

    for (int s = 0; s < 12; ++s)
    {
        const auto& m = p.mod[s];
        // A slot is written as used only when its amount is nonzero. Otherwise source item 0 and
        // amount 0 are written, and reading that back gives src -1 and amt 0. The target is
        // written in both cases.
        const bool used = m.amt != 0.0f;
        // m.src + 1 undoes readPatch's shift, so source 0 goes out as item 1.
        put (P::m1Src, used ? i (m.src + 1) : 0.0f, s, kSlotParams);
        put (P::m1Dst, i (m.dst), s, kSlotParams);
        put (P::m1Amt, used ? m.amt : 0.0f, s, kSlotParams);
    }

    put (P::mix, p.mix);
    put (P::width, p.width);
    put (P::out, p.out);
}

} // namespace kv
