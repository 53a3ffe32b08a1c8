#pragma once

// KvorProcessor: one instance of the effect. Owns the parameter tree, the
// engine state, the preset identity, the undo history, the B setting and the
// live values the audio thread publishes for the editor.
//
// Threads:
//  - audio thread: prepareToPlay / processBlock. At the start of every block it
//    builds its own parameter snapshot from the parameters' atomic values (by
//    index, through the A/B glide law); B reaches it through a wait-free
//    hand-over. Writes the pub* atomics. Never waits, never touches `shared`.
//  - message thread: the editor and every own operation.
//  - host state thread: getStateInformation / setStateInformation.
// The preset's name and index, the editor's scale and the B setting are shared
// between the message and state threads: they live in `shared`, which hands
// them out only under its own lock (see SharedState.h).
// Lock order: timerLock (the B hand-over's writers) before the shared state's
// lock. Never call timerCallback() inside shared.access().

#include <juce_audio_processors/juce_audio_processors.h>
#include "../engine/Engine.h"
#include "../model/Patch.h"
#include "HostTime.h"
#include "Parameters.h"
#include "SharedState.h"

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

    /** Hands the message-thread part of the snapshot (B) to the audio thread
        now. Safe to call from the message and the state thread at the same
        time; never makes the audio thread wait. The processor runs no timer:
        the audio thread reads the parameters itself at the start of a block. */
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

    /** Held for the length of a whole-setting change (message or state
        thread): while one is held, and for a block that overlapped one, the
        audio thread keeps the snapshot it has, so a block never hears half a
        preset, dice or restore. It never waits for it. Nestable. */
    struct SettingChange
    {
        explicit SettingChange (KvorProcessor& p) noexcept;
        ~SettingChange();
        KvorProcessor& proc;
        JUCE_DECLARE_NON_COPYABLE (SettingChange)
    };

    //==========================================================================
    // Guarded access to the members shared with the state thread.
    juce::String getPresetName() const;
    int getPresetIndex() const noexcept       { return shared.index(); }
    void setPreset (const juce::String& name, int index);
    void setPresetName (const juce::String& name);

    float getUiScale() const noexcept         { return shared.scale(); }
    void setUiScale (float s)                 { shared.access ([s] (auto& f) { f.scale = s; }); }

    bool getHasB() const noexcept             { return shared.hasB(); }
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
    kv::SharedState shared;                  // name, index, scale, B: message and state threads
    std::atomic<int> changeCount { 0 };

    // Published by the audio thread while an editor is open (editorsOpen > 0):
    // nothing reads them otherwise.
    std::atomic<int> editorsOpen { 0 };
    std::atomic<double> pubPpq { 0.0 };
    std::atomic<float> pubSources[9] {};
    std::atomic<float> pubCut1 { 0.0f }, pubCut2 { 0.0f };
    std::atomic<float> pubInPeak { 0.0f }, pubOutPeak { 0.0f };

    kv::Engine engine;

    kv::Patch enginePatch;                   // audio thread: the snapshot of the current block

    juce::Random rng;                        // message thread
    std::deque<juce::ValueTree> undoStack;   // message thread only

    juce::HashMap<juce::String, int> paramIndex;   // 101 slots
    juce::Array<juce::RangedAudioParameter*> params;

    /** The position of every parameter the snapshot reads, found once by ID. */
    struct SnapshotPlan
    {
        struct Filter { int on, type, cut, res, morph; };
        struct Lfo { int shape, sync, beats, rate; };
        struct Eu { int on, steps, hits, rot, rate, decay; };
        struct Slot { int src, dst, amt; };
        Filter f[2];
        int route, splitHz, fb, basLas, grus, grusPos, grusType, dub, dubTime, dubTone, frys;
        Lfo lfo[2];
        Eu eu[3];
        int magi, kickDecay, folAtt, folRel, steg[16], stegLen, stegRate, stegGlide;
        Slot mod[12];
        int djup, mix, width, out;
    };

    /** Audio thread: builds the block's snapshot into enginePatch unless a
        whole-setting change is under way. No lock, no allocation, no string. */
    void takeSnapshot() noexcept;

    /** takeSnapshot() once something changed: reads the parameters again. */
    void readSnapshot() noexcept;

    /** Audio thread: what the host said about this block's time. */
    kv::Transport readTransport() const noexcept;

private:
    float readFor (const juce::String& id, const float* b, float g) const;
    void publishB();
    void buildPlan();

    std::vector<std::atomic<float>*> raw;    // parameter values, params order
    int glidIdx = -1, djupIdx = -1, frysIdx = -1;
    SnapshotPlan plan;
    kv::HostTimeReport* hostTime = nullptr;  // the LV2 entry's report of this instance, if any
    bool hostToldOnce = false;               // the LV2 host has been sent every value
    kv::Patch snapshotPatch;                 // audio thread: the snapshot being read

    // The message-thread part of the snapshot, handed over wait-free: three
    // slots, the writer fills its own and swaps it with the middle one, the
    // audio thread swaps its own with the middle one when that is newer.
    struct BSet
    {
        bool has = false;
        float v[kv::kNumParams] {};
    };
    BSet bSlots[3];
    static constexpr int kFreshBit = 4;
    std::atomic<int> bMiddle { 1 };          // slot index, | kFreshBit when newer than the reader's
    int bWriteSlot = 0;                      // writer side, under timerLock
    int bReadSlot = 2;                       // audio thread

    /** Counts every parameter change, on whatever thread it is made. */
    struct ChangeCounter : juce::AudioProcessorParameter::Listener
    {
        std::atomic<unsigned> count { 1 };
        void parameterValueChanged (int, float) override { count.fetch_add (1, std::memory_order_acq_rel); }
        void parameterGestureChanged (int, bool) override {}
    };
    ChangeCounter paramChanges;
    unsigned snapshotChanges = 0;            // audio thread: the count the snapshot was read at
    bool snapshotStale = true;               // audio thread: read the snapshot again in any case

    std::atomic<int> changeDepth { 0 };      // whole-setting changes under way
    std::atomic<unsigned> changeEpoch { 0 }; // counts their starts
    std::atomic<bool> snapAfterRestore { false };

    juce::CriticalSection timerLock;         // serialises the writers of the B hand-over

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvorProcessor)
};
