#pragma once

// KvorProcessor: one instance of the effect. Owns the parameter tree, the
// engine state, the preset identity, the undo history, the B setting and the
// live values the audio thread publishes for the editor.
//
// Threads:
//  - audio thread: prepareToPlay / processBlock. Takes patchLock with a single
//    attempt only, writes the pub* atomics. Never takes stateLock.
//  - message thread: the 16 ms timer, the editor and every own operation.
//  - host state thread: getStateInformation / setStateInformation.
// presetName, presetIndex, uiScale, hasB and bValues are shared between the
// message and state threads: touch them only under stateLock (or through the
// accessors below). presetIndex, uiScale and hasB are atomics so that a plain
// read of one of them is always safe.
// Lock order: timerLock before stateLock. Never call timerCallback() while
// holding stateLock.

#include <juce_audio_processors/juce_audio_processors.h>
#include "../engine/Engine.h"
#include "../model/Patch.h"
#include "Parameters.h"

#include <atomic>
#include <deque>
#include <vector>

class KvorProcessor : public juce::AudioProcessor,
                      public juce::Timer
{
public:
    KvorProcessor();
    ~KvorProcessor() override;

    /** The 111 parameters in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==========================================================================
    // Host-facing
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** Takes a parameter snapshot (through the A/B glide) and hands it to the
        audio thread. Safe to call from the message and the state thread at the
        same time; never makes the audio thread wait. */
    void timerCallback() override;

    //==========================================================================
    // Patch model: parameters by ID in plain units (message thread).
    float getParam (const juce::String& id) const;
    void setParam (const juce::String& id, float value);
    kv::Patch currentPatch() const;
    void writeAll (const kv::Patch& p);

    /** Position of a parameter in params, or -1. */
    int indexOf (const juce::String& id) const;

    /** Makes a plain value legal for parameter i exactly as setParam does:
        snapped to its interval and limited to its range. */
    float legalValue (int i, float value) const;

    /** The snapshot the engine would get now (the timer's reading): every
        parameter through the A/B glide law of engine/Glide.h. */
    kv::Patch glidePatch() const;

    //==========================================================================
    // Whole-setting operations (message thread). Each ends with wholeStateChanged().
    enum Section { Allt, Filter1, Filter2, Grus, Dub, Rytm, Rorelse, Mod, Sparka };

    void applyFactory (int index);
    void dice (Section section);
    void diceB();
    void storeB();
    void swapAB();
    void pushUndo();
    void undo();
    void addModulation (int sourceIndex, int target);

    /** The end of every whole-state change: timerCallback(), then ++changeCount. */
    void wholeStateChanged();

    //==========================================================================
    // Guarded access to the members shared with the state thread.
    juce::String getPresetName() const;
    int getPresetIndex() const noexcept       { return presetIndex.load(); }
    void setPreset (const juce::String& name, int index);
    void setPresetName (const juce::String& name);

    float getUiScale() const noexcept         { return uiScale.load(); }
    void setUiScale (float s) noexcept        { uiScale.store (s); }

    bool getHasB() const noexcept             { return hasB.load(); }
    /** Copies B into out (resized to the parameter count); false without a B. */
    bool getB (std::vector<float>& out) const;
    /** Stores a B (values made legal like setParam); ignored unless it has one value per parameter. */
    void setB (const std::vector<float>& values);
    void clearB();

    /** The undo history's emptiness, for the editor. */
    bool canUndo() const;

    //==========================================================================
    // Members, in this order.
    juce::AudioProcessorValueTreeState apvts;
    juce::String presetName;                 // guarded by stateLock
    std::atomic<int> presetIndex { 0 };      // written under stateLock
    std::atomic<int> changeCount { 0 };

    std::atomic<double> pubPpq { 0.0 };
    std::atomic<float> pubSources[9] {};
    std::atomic<float> pubCut1 { 0.0f }, pubCut2 { 0.0f };
    std::atomic<float> pubInPeak { 0.0f }, pubOutPeak { 0.0f };

    std::atomic<float> uiScale { 0.0f };     // <= 0: no scale set yet

    kv::Engine engine;

    kv::Patch timerPatch, pendingPatch, enginePatch;
    std::atomic<int> patchLock { 0 };        // 0 free, 1 held
    bool patchFresh = false;                 // guarded by patchLock

    juce::Random rng;                        // message thread
    std::deque<juce::ValueTree> undoStack;   // message thread only

    juce::HashMap<juce::String, int> paramIndex;   // 101 slots
    juce::Array<juce::RangedAudioParameter*> params;

    std::vector<float> bValues;              // guarded by stateLock
    std::atomic<bool> hasB { false };        // written under stateLock

    /** Guards presetName, presetIndex, uiScale, bValues and hasB against the
        state thread. The audio thread never takes it. */
    juce::CriticalSection stateLock;

private:
    float readFor (const juce::String& id, const float* b, float g) const;

    std::vector<std::atomic<float>*> raw;    // parameter values, params order
    int glidIdx = -1, djupIdx = -1, frysIdx = -1;

    juce::CriticalSection timerLock;         // serialises timerCallback callers
    std::vector<float> timerB;               // B copy used inside timerCallback
    bool timerHasB = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvorProcessor)
};
