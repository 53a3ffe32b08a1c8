#include "PluginProcessor.h"

// Whole-setting operations: factory presets, dice, the B setting, undo and
// the modulation drop. Minimal forms; the preset generator and the dice
// rules replace them.

namespace
{
    constexpr int kUndoDepth = 30;
}

void KvorProcessor::pushUndo()
{
    auto snap = apvts.copyState();
    snap.setProperty ("name", getPresetName(), nullptr);
    snap.setProperty ("index", getPresetIndex(), nullptr);
    undoStack.push_back (snap);
    while ((int) undoStack.size() > kUndoDepth)
        undoStack.pop_front();
}

void KvorProcessor::undo()
{
    if (undoStack.empty())
        return;
    auto snap = undoStack.back();
    undoStack.pop_back();
    apvts.replaceState (snap.createCopy());
    setPreset (snap.getProperty ("name").toString(), (int) snap.getProperty ("index", 0));
    wholeStateChanged();
}

void KvorProcessor::applyFactory (int index)
{
    pushUndo();
    for (auto* p : params)
        p->setValueNotifyingHost (p->getDefaultValue());
    setParam ("glid", 0.0f);
    clearB();
    juce::ignoreUnused (index);
    setPreset (juce::String::fromUTF8 ("Ångande Våg"), 0);
    wholeStateChanged();
}

void KvorProcessor::dice (Section)
{
    pushUndo();
    wholeStateChanged();
}

void KvorProcessor::storeB()
{
    std::vector<float> values ((size_t) params.size());
    for (int i = 0; i < params.size(); ++i)
        values[(size_t) i] = getParam (params[i]->paramID);
    setB (values);
    wholeStateChanged();
}

void KvorProcessor::diceB()
{
    storeB();
}

void KvorProcessor::swapAB()
{
    std::vector<float> b;
    if (! getB (b))
    {
        storeB();
        return;
    }
    pushUndo();
    std::vector<float> oldA ((size_t) params.size());
    for (int i = 0; i < params.size(); ++i)
        oldA[(size_t) i] = getParam (params[i]->paramID);
    const float g = getParam ("glid");
    for (int i = 0; i < params.size(); ++i)
    {
        const auto& id = params[i]->paramID;
        if (id != "glid" && id != "djup" && id != "frys")
            setParam (id, b[(size_t) i]);
    }
    setB (oldA);
    setParam ("glid", 1.0f - g);
    wholeStateChanged();
}

void KvorProcessor::addModulation (int sourceIndex, int target)
{
    for (int s = 0; s < 12; ++s)
        if ((int) getParam (kv::slotId (s, "Src")) == sourceIndex + 1 && (int) getParam (kv::slotId (s, "Dst")) == target)
            return;
    for (int s = 0; s < 12; ++s)
    {
        if (getParam (kv::slotId (s, "Src")) < 0.5f)
        {
            pushUndo();
            setParam (kv::slotId (s, "Src"), (float) (sourceIndex + 1));
            setParam (kv::slotId (s, "Dst"), (float) target);
            setParam (kv::slotId (s, "Amt"), 0.35f);
            wholeStateChanged();
            return;
        }
    }
}
