#pragma once

// The pure parts of dice and of the random B: which seed and category a dice
// uses, and which fields of a generated patch replace the current ones.
// The processor wraps them with its parameters, undo history and B state.

#include "Patch.h"
#include <cstdint>

namespace kv
{

/** Dice sections, in the order of KvorProcessor::Section. */
enum DiceSection
{
    diceAllt,
    diceFilter1,
    diceFilter2,
    diceGrus,
    diceDub,
    diceRytm,
    diceRorelse,
    diceMod,
    diceSparka,
    numDiceSections
};

/** Generator seeds of dice and of the random B lie in base .. base + 2^30 - 1. */
constexpr std::uint32_t kDiceSeedBase = 9000u;
constexpr std::uint32_t kDiceBSeedBase = 77000u;

/** The lowest dub amount a dub dice leaves. */
constexpr float kDiceDubFloor = 0.25f;

/** Whole-setting dice keep the current output level, limited to this range. */
constexpr float kDiceOutMin = 0.4f, kDiceOutMax = 1.2f;

/** The highest filter 1 resonance of a random B. */
constexpr float kDiceBResMax = 0.9f;

/** The category and seed one dice uses. */
struct DiceDraw
{
    int cat;
    std::uint32_t seed;
};

/** Draws category and seed for a dice of the given section from rng. A
    whole-setting dice moves to a random category with probability 0.4 (one
    nextFloat, then nextInt (6) if it moves); every section then takes one
    nextInt for the seed. */
DiceDraw drawDice (juce::Random& rng, int section, int presetCat);

/** base + (the next nextInt() as unsigned 32 bits) / 4. */
std::uint32_t drawSeed (juce::Random& rng, std::uint32_t base);

/** The setting after a whole-setting dice: g, keeping the current output level
    limited to 0.4 .. 1.2. */
Patch diceWhole (const Patch& current, const Patch& g);

/** Copies the fields of one section (not Allt) from g into p; for Dub the
    amount is at least 0.25. */
void takeSection (Patch& p, const Patch& g, int section);

/** A random B around p: the cutoffs, morphs, filter 1 resonance (at most 0.9),
    feedback, grit, dub, magic and all modulation slots of g; everything else of p. */
Patch variationForB (const Patch& p, const Patch& g);

/** The name after a section dice: a trailing "*" marks an edited preset. */
juce::String editedName (const juce::String& name);

/** The name after a whole-setting dice: "Slumpat " and the category name. */
juce::String randomName (int cat);

} // namespace kv
