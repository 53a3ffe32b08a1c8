/*
 * The rows of one X-macro list are expanded twice: once into the enum P, which names each
 * parameter by its host index, and once into the constexpr array kParams of ParamInfo records, so
 * P::x always indexes the row of x. makeParam sets each choice parameter's end from the item count
 * of its list, so the end written in those rows is not used. Fixed strides per group, pinned by
 * static_asserts, let nthParam reach the same field of the n-th filter, LFO, rhythm, step or
 * modulation slot by index arithmetic. paramIndex maps an ID string back to its index, and
 * everything here is usable at compile time.
 */
#pragma once

// The plug-in's 111 parameters, in host order: the one place where each is
// defined (ID, name, kind, range, interval, skew, default, unit kind and
// choice list). The parameter layout, the patch reader and writer, the
// editor's menus and the tests all read this table. Saved projects name the
// parameters by ID and store plain values: IDs, order, ranges and defaults
// never change.
//
// Headless: no framework header, usable at compile time.

#include <cstddef>
#include <string_view>

namespace kv
{

// Float rows use start, end, interval and skew as written; Choice rows range over the item indices
// of their list; every Switch row is 0..1 with interval 1.
enum class ParamKind : unsigned char { Float, Choice, Switch };

/** Unit kinds of the float parameters: each names one value-to-text rule
    (None for choices and switches, whose texts are their items). */
enum class U : unsigned char { Pct, Hz, Ms, Int, SignedPct, HzOff, Db, None };

/** The choice lists; a choice parameter's range is 0 .. items - 1. */
enum class Choices : unsigned char { None, Filter, Route, GrusPos, GrusType, DubTime, LfoShape, Beat, EuRate, Source, Target };

/** The items of a choice list in UTF-8, separated by '|'. */
constexpr const char* choiceTexts (Choices c) noexcept
{
    // Each named list returns its own text; None, and any value the switch does not name, reach
    // the final return.
    switch (c)
    {
        // Seven items, so both filter type parameters range 0..6, matching FilterSet::type.
        case Choices::Filter:   return "Stege|Diod|Skrik|Svep|Kam|Vokal|Ring";
        // Four items, so route ranges 0..3.
        case Choices::Route:    return "Serie|Parallell|Stereo|Delad";
        case Choices::GrusPos:  return "Före|Slinga|Efter";
        case Choices::GrusType: return "Varm|Hård|Vik|Bit";
        // Six items, so dubTime ranges 0..5.
        case Choices::DubTime:  return "1/16|1/8|3/16|1/4|3/8|1/2";
        // Six items, the 0..5 range of LfoSet::shape.
        case Choices::LfoShape: return "Sinus|Triangel|Såg|Fyrkant|S&H|Mjuk";
        // Eight items, the 0..7 range of LfoSet::beats.
        case Choices::Beat:     return "1/16|1/8|1/4|1/2|1 takt|2 takter|4 takter|8 takter";
        // Five items (0..4), shared by the three rhythm rates and stegRate.
        case Choices::EuRate:   return "1/16|1/8|1/16T|1/32|1/8T";
        // Ten items; item 0 '-' means no source, and readPatch shifts the rest down by one, so
        // 'LFO 1' becomes source 0 and 'Slump' source 8.
        case Choices::Source:   return "-|LFO 1|LFO 2|Rytm 1|Rytm 2|Rytm 3|Kick|Följare|Steg|Slump";
        // Fourteen items, the 0..13 range of ModSlot::dst.
        case Choices::Target:   return "Cutoff 1|Cutoff 2|Cutoff båda|Resonans 1|Resonans 2|Morf 1|Morf 2|Återkoppling|Grus|Dub|Volym|Panorering|Bredd|Mix";
        case Choices::None:     break;
    }
    return "";
}

/** Number of items of a choice list (0 for None). */
constexpr int choiceCount (Choices c) noexcept
{
    // Returned early so that None counts as zero items; the counting loop alone would give 1.
    if (c == Choices::None)
        return 0;
    // Items are one more than separators: Route's text has three '|' and so four items. The scan
    // is byte by byte, which is enough for UTF-8 text because the byte of '|' never occurs inside
    // a multi-byte sequence.
    int n = 1;
    for (const char* s = choiceTexts (c); *s != 0; ++s)
        n += *s == '|' ? 1 : 0;
    return n;
}

// One row of the table as makeParam builds it; every value is a plain value, in the units that the
// getter and setter of readPatch and writePatch exchange.
struct ParamInfo
{
    const char* id;     // ASCII; the host's parameter ID and URI suffix
    const char* name;   // UTF-8
    ParamKind kind;
    // In choice rows start is always 0, and end is replaced by the last item index of the list.
    float start, end;   // plain range
    float interval;     // 0: continuous
    float skew;
    float def;          // plain default (choices: item index; switches: 0 or 1)
    // Selects the value-to-text rule; None in every choice and switch row.
    U unit;
    // None in every float and switch row; it also decides a choice row's end through makeParam.
    Choices choices;
};

/** Skew factors: each puts the named plain value at the middle of the control. */
namespace skew
{
    // Only float rows with wide ranges use these: cut for both filter cutoffs, split for splitHz,
    // lfo for both LFO rates, decay for the three rhythm decays, kick for kickDecay, and att and
    // rel for the follower times. Every other row uses 1. Because saved projects store plain
    // values, changing a factor moves the control position of a saved value, not the value itself.
    constexpr float cut = 0.22090782f, split = 0.2578577f, lfo = 0.26631957f, decay = 0.29309925f,
                    kick = 0.42374748f, att = 0.2950987f, rel = 0.3543584f;
}

// One row per parameter, in host order:
// X (id, name, kind, start, end, interval, skew, default, unit, choices)
// (a choice's end comes from its list).
#define KV_PARAMETERS(X) \
    X (f1On,      "Filter 1 på", Switch, 0, 1, 1, 1, 1, None, None) \
    X (f1Type,    "Filter 1 typ", Choice, 0, 0, 1, 1, 0, None, Filter) \
    X (f1Cut,     "Filter 1 cutoff", Float, 20.0f, 18000.0f, 0.0f, skew::cut, 1200.0f, Hz, None) \
    X (f1Res,     "Filter 1 resonans", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.3f, Pct, None) \
    X (f1Morph,   "Filter 1 morf", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, Pct, None) \
    X (f2On,      "Filter 2 på", Switch, 0, 1, 1, 1, 1, None, None) \
    X (f2Type,    "Filter 2 typ", Choice, 0, 0, 1, 1, 3, None, Filter) \
    X (f2Cut,     "Filter 2 cutoff", Float, 20.0f, 18000.0f, 0.0f, skew::cut, 2400.0f, Hz, None) \
    X (f2Res,     "Filter 2 resonans", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.3f, Pct, None) \
    X (f2Morph,   "Filter 2 morf", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (route,     "Koppling", Choice, 0, 0, 1, 1, 0, None, Route) \
    X (splitHz,   "Delningsfrekvens", Float, 60.0f, 8000.0f, 0.0f, skew::split, 600.0f, Hz, None) \
    X (fb,        "Återkoppling", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, Pct, None) \
    X (basLas,    "Bas-lås", Float, 0.0f, 250.0f, 1.0f, 1.0f, 0.0f, HzOff, None) \
    X (grus,      "Grus", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, Pct, None) \
    X (grusPos,   "Grus-plats", Choice, 0, 0, 1, 1, 1, None, GrusPos) \
    X (grusType,  "Grus-typ", Choice, 0, 0, 1, 1, 0, None, GrusType) \
    X (dub,       "Dub", Float, 0.0f, 0.9f, 0.0f, 1.0f, 0.0f, Pct, None) \
    X (dubTime,   "Dub-tid", Choice, 0, 0, 1, 1, 2, None, DubTime) \
    X (dubTone,   "Dub-ton", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (frys,      "Frys", Switch, 0, 1, 1, 1, 0, None, None) \
    X (lfo1Shape, "LFO 1 form", Choice, 0, 0, 1, 1, 0, None, LfoShape) \
    X (lfo1Sync,  "LFO 1 synk", Switch, 0, 1, 1, 1, 1, None, None) \
    X (lfo1Beats, "LFO 1 takt", Choice, 0, 0, 1, 1, 4, None, Beat) \
    X (lfo1Rate,  "LFO 1 fart", Float, 0.02f, 20.0f, 0.0f, skew::lfo, 1.0f, Hz, None) \
    X (lfo2Shape, "LFO 2 form", Choice, 0, 0, 1, 1, 0, None, LfoShape) \
    X (lfo2Sync,  "LFO 2 synk", Switch, 0, 1, 1, 1, 1, None, None) \
    X (lfo2Beats, "LFO 2 takt", Choice, 0, 0, 1, 1, 4, None, Beat) \
    X (lfo2Rate,  "LFO 2 fart", Float, 0.02f, 20.0f, 0.0f, skew::lfo, 1.0f, Hz, None) \
    X (eu1On,     "Rytm 1 på", Switch, 0, 1, 1, 1, 1, None, None) \
    X (eu1Steps,  "Rytm 1 steg", Float, 1.0f, 32.0f, 1.0f, 1.0f, 16.0f, Int, None) \
    X (eu1Hits,   "Rytm 1 slag", Float, 0.0f, 32.0f, 1.0f, 1.0f, 4.0f, Int, None) \
    X (eu1Rot,    "Rytm 1 rotation", Float, 0.0f, 31.0f, 1.0f, 1.0f, 0.0f, Int, None) \
    X (eu1Rate,   "Rytm 1 takt", Choice, 0, 0, 1, 1, 0, None, EuRate) \
    X (eu1Decay,  "Rytm 1 decay", Float, 10.0f, 1500.0f, 0.0f, skew::decay, 150.0f, Ms, None) \
    X (eu2On,     "Rytm 2 på", Switch, 0, 1, 1, 1, 1, None, None) \
    X (eu2Steps,  "Rytm 2 steg", Float, 1.0f, 32.0f, 1.0f, 1.0f, 16.0f, Int, None) \
    X (eu2Hits,   "Rytm 2 slag", Float, 0.0f, 32.0f, 1.0f, 1.0f, 4.0f, Int, None) \
    X (eu2Rot,    "Rytm 2 rotation", Float, 0.0f, 31.0f, 1.0f, 1.0f, 0.0f, Int, None) \
    X (eu2Rate,   "Rytm 2 takt", Choice, 0, 0, 1, 1, 0, None, EuRate) \
    X (eu2Decay,  "Rytm 2 decay", Float, 10.0f, 1500.0f, 0.0f, skew::decay, 150.0f, Ms, None) \
    X (eu3On,     "Rytm 3 på", Switch, 0, 1, 1, 1, 1, None, None) \
    X (eu3Steps,  "Rytm 3 steg", Float, 1.0f, 32.0f, 1.0f, 1.0f, 16.0f, Int, None) \
    X (eu3Hits,   "Rytm 3 slag", Float, 0.0f, 32.0f, 1.0f, 1.0f, 4.0f, Int, None) \
    X (eu3Rot,    "Rytm 3 rotation", Float, 0.0f, 31.0f, 1.0f, 1.0f, 0.0f, Int, None) \
    X (eu3Rate,   "Rytm 3 takt", Choice, 0, 0, 1, 1, 0, None, EuRate) \
    X (eu3Decay,  "Rytm 3 decay", Float, 10.0f, 1500.0f, 0.0f, skew::decay, 150.0f, Ms, None) \
    X (magi,      "Magi", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, Pct, None) \
    X (kickDecay, "Kick-decay", Float, 30.0f, 800.0f, 0.0f, skew::kick, 180.0f, Ms, None) \
    X (folAtt,    "Följare attack", Float, 0.5f, 100.0f, 0.0f, skew::att, 10.0f, Ms, None) \
    X (folRel,    "Följare release", Float, 10.0f, 1000.0f, 0.0f, skew::rel, 150.0f, Ms, None) \
    X (steg1,     "Steg 1", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg2,     "Steg 2", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg3,     "Steg 3", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg4,     "Steg 4", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg5,     "Steg 5", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg6,     "Steg 6", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg7,     "Steg 7", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg8,     "Steg 8", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg9,     "Steg 9", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg10,    "Steg 10", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg11,    "Steg 11", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg12,    "Steg 12", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg13,    "Steg 13", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg14,    "Steg 14", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg15,    "Steg 15", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (steg16,    "Steg 16", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, Pct, None) \
    X (stegLen,   "Steg längd", Float, 1.0f, 16.0f, 1.0f, 1.0f, 16.0f, Int, None) \
    X (stegRate,  "Steg takt", Choice, 0, 0, 1, 1, 0, None, EuRate) \
    X (stegGlide, "Steg glid", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.2f, Pct, None) \
    X (m1Src,     "Mod 1 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m1Dst,     "Mod 1 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m1Amt,     "Mod 1 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m2Src,     "Mod 2 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m2Dst,     "Mod 2 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m2Amt,     "Mod 2 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m3Src,     "Mod 3 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m3Dst,     "Mod 3 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m3Amt,     "Mod 3 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m4Src,     "Mod 4 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m4Dst,     "Mod 4 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m4Amt,     "Mod 4 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m5Src,     "Mod 5 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m5Dst,     "Mod 5 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m5Amt,     "Mod 5 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m6Src,     "Mod 6 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m6Dst,     "Mod 6 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m6Amt,     "Mod 6 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m7Src,     "Mod 7 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m7Dst,     "Mod 7 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m7Amt,     "Mod 7 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m8Src,     "Mod 8 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m8Dst,     "Mod 8 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m8Amt,     "Mod 8 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m9Src,     "Mod 9 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m9Dst,     "Mod 9 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m9Amt,     "Mod 9 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m10Src,    "Mod 10 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m10Dst,    "Mod 10 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m10Amt,    "Mod 10 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m11Src,    "Mod 11 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m11Dst,    "Mod 11 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m11Amt,    "Mod 11 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (m12Src,    "Mod 12 källa", Choice, 0, 0, 1, 1, 0, None, Source) \
    X (m12Dst,    "Mod 12 mål", Choice, 0, 0, 1, 1, 0, None, Target) \
    X (m12Amt,    "Mod 12 mängd", Float, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, SignedPct, None) \
    X (djup,      "Djup", Float, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, Pct, None) \
    X (glid,      "Glid", Float, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, Pct, None) \
    X (mix,       "Mix", Float, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, Pct, None) \
    X (width,     "Bredd", Float, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, Pct, None) \
    X (out,       "Ut", Float, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, Db, None)

/** The parameters by name: P::f1Cut is the index of "f1Cut" in host order. */
enum class P : int
{
// Each row expands to its id alone, so the enumerators count up from 0 in row order: f1On is 0,
// f2On 5, route 10, lfo1Shape 21, eu1On 29, steg1 51, m1Src 70, out 110.
#define KV_PARAM_ENUM(id, ...) id,
    KV_PARAMETERS (KV_PARAM_ENUM)
#undef KV_PARAM_ENUM
};

// Passes a row through unchanged, except that a Choice row's end becomes its list's last item
// index. For example, f1Type's row gives end 0, and choiceCount (Filter) of 7 turns it into 6.
// Because this is evaluated in a constant expression, choiceCount runs at compile time here.
constexpr ParamInfo makeParam (const char* id, const char* name, ParamKind kind, float start, float end,
                               float interval, float skew, float def, U unit, Choices choices) noexcept
{
    if (kind == ParamKind::Choice)
        end = (float) (choiceCount (choices) - 1);
    return { id, name, kind, start, end, interval, skew, def, unit, choices };
}

// inline constexpr gives one array shared by every translation unit. #id stringises the row's
// name, so the ID text and the P enumerator of a row always match.
inline constexpr ParamInfo kParams[] = {
#define KV_PARAM_ROW(id, name, kind, start, end, interval, skew, def, unit, choices) \
    makeParam (#id, name, ParamKind::kind, start, end, interval, skew, def, U::unit, Choices::choices),
    KV_PARAMETERS (KV_PARAM_ROW)
#undef KV_PARAM_ROW
};

/** Number of parameters, in host order. */
constexpr int kNumParams = (int) (sizeof (kParams) / sizeof (kParams[0]));
// Adding or removing a row makes compilation fail here.
static_assert (kNumParams == 111, "saved projects and hosts count on 111 parameters");

// Indexes kParams directly by the enumerator's value; P holds exactly the 111 row indices.
constexpr const ParamInfo& param (P p) noexcept { return kParams[(int) p]; }

/** The parameter n places after first: the same field of the n-th filter,
    LFO, rhythm, step or modulation slot, given the size of one group. */
constexpr P nthParam (P first, int n, int groupSize) noexcept { return (P) ((int) first + n * groupSize); }

// Strides of the repeated groups. nthParam (P::f1Cut, 1, kFilterParams) is 2 + 5 = 7, which is
// f2Cut; the sixteen steps use stride 1.
constexpr int kFilterParams = 5, kLfoParams = 4, kRhythmParams = 6, kSlotParams = 3;
// These checks tie the strides to the rows: inserting a row inside a group, or between repeated
// groups, breaks compilation instead of shifting nthParam onto the wrong parameter.
static_assert ((int) P::f2On == (int) P::f1On + kFilterParams && (int) P::f2Morph == (int) P::f1Morph + kFilterParams, "");
static_assert ((int) P::lfo2Shape == (int) P::lfo1Shape + kLfoParams && (int) P::lfo2Rate == (int) P::lfo1Rate + kLfoParams, "");
// Rhythm 3 lies two strides after rhythm 1: eu1On 29 + 12 gives eu3On 41.
static_assert ((int) P::eu3On == (int) P::eu1On + 2 * kRhythmParams && (int) P::eu3Decay == (int) P::eu1Decay + 2 * kRhythmParams, "");
// The step values must be contiguous, because readPatch and writePatch reach them with stride 1.
static_assert ((int) P::steg16 == (int) P::steg1 + 15, "");
// m1Src 70 + 33 gives m12Src 103, and m12Amt is 105.
static_assert ((int) P::m12Src == (int) P::m1Src + 11 * kSlotParams && (int) P::m12Amt == (int) P::m1Amt + 11 * kSlotParams, "");

/** Index of the parameter with this ID in host order, or -1. */
constexpr int paramIndex (std::string_view id) noexcept
{
    // A linear scan in host order that can run in constant expressions; IDs are compared exactly,
    // case included, and the first match wins.
    for (int i = 0; i < kNumParams; ++i)
        if (id == kParams[i].id)
            return i;
    // Any ID that is not in the table gives -1.
    return -1;
}

} // namespace kv
