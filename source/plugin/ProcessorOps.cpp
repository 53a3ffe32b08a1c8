#include "PluginProcessor.h"
#include "../engine/Glide.h"
#include "../model/Factory.h"
#include "../model/Randomise.h"

// Whole-setting operations: factory presets, dice, the B setting, the A/B
// swap, undo and the modulation drop. All run on the message thread. Each one
// that replaces a setting records exactly one undo snapshot before it changes
// anything, and each ends with wholeStateChanged() (B handed to the audio
// thread, then changeCount) once every change is made. Each holds a
// SettingChange for its whole length, so the audio thread hears either the
// setting before or the finished result, from the next block on.

namespace
{
    constexpr int kUndoDepth = 30;
    constexpr float kModStart = 0.35f, kModStep = 0.175f;
    constexpr int kNumSources = 9, kNumTargets = 14, kNumSlots = 12;

    const juce::Identifier kUndoName ("name");

    static_assert ((int) KvorProcessor::Allt == kv::diceAllt && (int) KvorProcessor::Filter1 == kv::diceFilter1
                       && (int) KvorProcessor::Filter2 == kv::diceFilter2 && (int) KvorProcessor::Grus == kv::diceGrus
                       && (int) KvorProcessor::Dub == kv::diceDub && (int) KvorProcessor::Rytm == kv::diceRytm
                       && (int) KvorProcessor::Rorelse == kv::diceRorelse && (int) KvorProcessor::Mod == kv::diceMod
                       && (int) KvorProcessor::Sparka == kv::diceSparka,
                   "dice sections in the same order");

    int categoryOf (int presetIndex)
    {
        const auto& list = kv::factoryList();
        return list[(size_t) juce::jlimit (0, (int) list.size() - 1, presetIndex)].cat;
    }
} // namespace

//==============================================================================
// Undo history: at most 30 snapshots of the parameter tree, newest at the back.

void KvorProcessor::pushUndo()
{
    auto snap = apvts.copyState(); // flushes the values into the tree and copies under the tree's lock
    snap.setProperty (kUndoName, getPresetName(), nullptr);
    undoStack.push_back (std::move (snap));
    while ((int) undoStack.size() > kUndoDepth)
        undoStack.pop_front();
}

void KvorProcessor::undo()
{
    const SettingChange change (*this);
    if (undoStack.empty())
        return;

    auto snap = std::move (undoStack.back());
    undoStack.pop_back();

    // The preset index and the B state are deliberately not part of the step.
    const auto name = snap.getProperty (kUndoName).toString();
    apvts.replaceState (snap);
    setPresetName (name);
    wholeStateChanged();
}

//==============================================================================
// Factory presets.

void KvorProcessor::applyFactory (int index)
{
    const SettingChange change (*this);
    const auto& list = kv::factoryList();
    index = juce::jlimit (0, (int) list.size() - 1, index);
    const auto& entry = list[(size_t) index];

    pushUndo();

    auto p = kv::generate (entry.cat, entry.seed);
    p.out = entry.gain;
    writeAll (p); // leaves frys, djup and glid alone

    setParam ("glid", 0.0f);
    clearB();
    setPreset (juce::String::fromUTF8 (entry.entryName), index);
    wholeStateChanged();
}

//==============================================================================
// Dice.

void KvorProcessor::dice (Section section)
{
    const SettingChange change (*this);
    const int s = (int) section;
    if (s < kv::diceAllt || s >= kv::numDiceSections)
        return;

    pushUndo();

    const auto draw = kv::drawDice (rng, s, categoryOf (getPresetIndex()));
    const auto g = kv::generate (draw.cat, draw.seed);
    auto p = currentPatch();

    if (s == kv::diceAllt)
    {
        writeAll (kv::diceWhole (p, g));
        setPresetName (kv::randomName (draw.cat)); // the preset index stays
    }
    else
    {
        kv::takeSection (p, g, s);
        writeAll (p);
        shared.access ([] (auto& f) { f.name = kv::editedName (f.name); });
    }

    wholeStateChanged();
}

//==============================================================================
// The B setting.

namespace
{
    // The current plain value of every parameter, in parameter order.
    std::vector<float> plainValues (const KvorProcessor& proc)
    {
        std::vector<float> v ((size_t) proc.params.size());
        for (int i = 0; i < proc.params.size(); ++i)
            v[(size_t) i] = proc.getParam (proc.params[i]->paramID);
        return v;
    }
} // namespace

void KvorProcessor::storeB()
{
    const SettingChange change (*this);
    setB (plainValues (*this));
    wholeStateChanged();
}

void KvorProcessor::diceB()
{
    const SettingChange change (*this);
    const auto p = currentPatch();
    const auto seed = kv::drawSeed (rng, kv::kDiceBSeedBase);
    const auto b = kv::variationForB (p, kv::generate (categoryOf (getPresetIndex()), seed));

    // Start from the current values: glid, djup and frys, which the writer
    // leaves out, keep them; everything else is written from b, made legal
    // as setParam would.
    auto values = plainValues (*this);
    kv::writePatch (b, [&] (const juce::String& id, float v) {
        const int i = indexOf (id);
        if (i >= 0)
            values[(size_t) i] = legalValue (i, v);
    });

    setB (values);
    wholeStateChanged();
}

void KvorProcessor::swapAB()
{
    const SettingChange change (*this);
    std::vector<float> b;
    if (! getB (b))
    {
        storeB();
        return;
    }

    pushUndo();

    const auto oldA = plainValues (*this);
    const float g = getParam ("glid");

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& id = params[i]->paramID;
        if (! kv::glideKeepsOwnValue (id))
            setParam (id, b[(size_t) i]);
    }

    setB (oldA);
    setParam ("glid", 1.0f - g);
    wholeStateChanged();
}

//==============================================================================
// Dropping a modulation source onto a target.

void KvorProcessor::addModulation (int sourceIndex, int target)
{
    const SettingChange change (*this);
    // Only drops that name a real source and target (a damaged drag description gives neither).
    if (sourceIndex < 0 || sourceIndex >= kNumSources || target < 0 || target >= kNumTargets)
        return;

    const float src = (float) (sourceIndex + 1);

    for (int s = 0; s < kNumSlots; ++s)
    {
        if ((int) getParam (kv::slotId (s, "Src")) == sourceIndex + 1 && (int) getParam (kv::slotId (s, "Dst")) == target)
        {
            pushUndo();
            const auto amtId = kv::slotId (s, "Amt");
            setParam (amtId, juce::jlimit (-1.0f, 1.0f, getParam (amtId) + kModStep));
            wholeStateChanged();
            return;
        }
    }

    for (int s = 0; s < kNumSlots; ++s)
    {
        if ((int) getParam (kv::slotId (s, "Src")) == 0)
        {
            pushUndo();
            setParam (kv::slotId (s, "Src"), src);
            setParam (kv::slotId (s, "Dst"), (float) target);
            setParam (kv::slotId (s, "Amt"), kModStart);
            wholeStateChanged();
            return;
        }
    }
    // Every slot joins some other pair: nothing to do.
}
