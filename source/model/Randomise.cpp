/*
 * Dice helpers built around generate(). drawDice picks the category and seed to generate from. The
 * patch functions then merge the generated patch g: diceWhole takes g whole, takeSection copies
 * one section of g into the current patch, and variationForB copies a fixed set of sound fields
 * into a copy. The name helpers mark an edited preset or name a random one by its category.
 */
#include "Randomise.h"
#include "Factory.h"

namespace kv
{

std::uint32_t drawSeed (juce::Random& rng, std::uint32_t base)
{
    // The int from nextInt is taken as unsigned and shifted right by 2, so -1 gives 0x3FFFFFFF;
    // the sum with base wraps modulo 2^32.
    return base + ((std::uint32_t) rng.nextInt() >> 2);
}

DiceDraw drawDice (juce::Random& rng, int section, int presetCat)
{
    int cat = presetCat;
    // Only the diceAllt section can change the category, with probability 0.4. For other sections
    // nextFloat is never called, so the seed comes from an earlier draw of rng.
    if (section == diceAllt && rng.nextFloat() < 0.4f)
        cat = rng.nextInt (kNumCategories);
    return { cat, drawSeed (rng, kDiceSeedBase) };
}

Patch diceWhole (const Patch& current, const Patch& g)
{
    Patch p = g;
    // Everything comes from g except the output level, which keeps current.out clamped into
    // kDiceOutMin..kDiceOutMax.
    p.out = juce::jlimit (kDiceOutMin, kDiceOutMax, current.out);
    return p;
}

namespace
{
    void takeRytm (Patch& p, const Patch& g)
    {
        for (int j = 0; j < 3; ++j)
            p.eu[j] = g.eu[j];
        p.magi = g.magi;
    }

    void takeMovement (Patch& p, const Patch& g, bool withGlide)
    {
        for (int k = 0; k < 2; ++k)
            p.lfo[k] = g.lfo[k];
        for (int i = 0; i < 16; ++i)
            p.steg[i] = g.steg[i];
        p.stegLen = g.stegLen;
        p.stegRate = g.stegRate;
        if (withGlide)
            p.stegGlide = g.stegGlide;
    }

    void takeMod (Patch& p, const Patch& g)
    {
        for (int s = 0; s < 12; ++s)
            p.mod[s] = g.mod[s];
    }
} // namespace

void takeSection (Patch& p, const Patch& g, int section)
{
    // Any section value not listed leaves p unchanged.
    switch (section)
    {
        case diceFilter1:
            p.f[0] = g.f[0];
            break;
        // Filter 2 also brings the route and the split frequency.
        case diceFilter2:
            p.f[1] = g.f[1];
            p.route = g.route;
            p.splitHz = g.splitHz;
            break;
        case diceGrus:
            p.fb = g.fb;
            p.grus = g.grus;
            p.grusPos = g.grusPos;
            p.grusType = g.grusType;
            break;
        case diceDub:
            // The dub level is raised to at least kDiceDubFloor.
            p.dub = g.dub > kDiceDubFloor ? g.dub : kDiceDubFloor;
            p.dubTime = g.dubTime;
            p.dubTone = g.dubTone;
            break;
        case diceRytm:
            takeRytm (p, g);
            break;
        case diceRorelse:
            takeMovement (p, g, true);
            break;
        case diceMod:
            takeMod (p, g);
            break;
        // Takes rhythm, modulation and movement together but keeps p's step glide.
        case diceSparka:
            takeRytm (p, g);
            takeMod (p, g);
            takeMovement (p, g, false);
            break;
        default:
            break;
    }
}

Patch variationForB (const Patch& p, const Patch& g)
{
    // Takes from g the filter cutoffs and morphs, filter 1 resonance capped at kDiceBResMax, fb,
    // grus, dub (with no floor), magi and every modulation slot; filter 2 resonance and all other
    // fields stay as in p.
    Patch b = p;
    b.f[0].cut = g.f[0].cut;
    b.f[0].res = juce::jmin (g.f[0].res, kDiceBResMax);
    b.f[0].morph = g.f[0].morph;
    b.f[1].cut = g.f[1].cut;
    b.f[1].morph = g.f[1].morph;
    b.fb = g.fb;
    b.grus = g.grus;
    b.dub = g.dub;
    b.magi = g.magi;
    takeMod (b, g);
    return b;
}

juce::String editedName (const juce::String& name)
{
    // Appends at most one '*': "Bas" becomes "Bas*", and "Bas*" is returned unchanged.
    return name.endsWithChar ('*') ? name : name + "*";
}

juce::String randomName (int cat)
{
    // catName needs cat in 0..5.
    return "Slumpat " + juce::String::fromUTF8 (catName (cat));
}

} // namespace kv
