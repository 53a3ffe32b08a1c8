// Whole-setting operations through the processor: each runs once per user
// click or host save/restore and should stay well under a millisecond.

#include <benchmark/benchmark.h>
#include "plugin/PluginProcessor.h"

namespace
{
    struct Instance
    {
        // Declared before the processor, so the JUCE initialiser is built first and destroyed
        // last.
        juce::ScopedJuceInitialiser_GUI juce;
        KvorProcessor proc;

        Instance()
        {
            // Stereo in and out at 48 kHz with 512-frame blocks, set before prepareToPlay.
            proc.setPlayConfigDetails (2, 2, 48000.0, 512);
            proc.prepareToPlay (48000.0, 512);
            proc.diceB(); // chunks carry a B, as after real use
        }
    };

    KvorProcessor& processor()
    {
        // Built once, on first use, and shared by every benchmark in this file, so what one
        // benchmark leaves in the processor carries into the next.
        static Instance instance;
        return instance.proc;
    }
} // namespace

static void BM_ApplyFactory (benchmark::State& state)
{
    auto& p = processor();
    int i = 0;
    // Cycles through factory indices 0..299.
    for (auto _ : state)
        p.applyFactory (i++ % 300);
}
BENCHMARK (BM_ApplyFactory)->Unit (benchmark::kMicrosecond);

static void BM_DiceSection (benchmark::State& state)
{
    auto& p = processor();
    for (auto _ : state)
        p.dice (KvorProcessor::Sparka);
}
BENCHMARK (BM_DiceSection)->Unit (benchmark::kMicrosecond);

static void BM_DiceAll (benchmark::State& state)
{
    auto& p = processor();
    for (auto _ : state)
        p.dice (KvorProcessor::Allt);
}
BENCHMARK (BM_DiceAll)->Unit (benchmark::kMicrosecond);

static void BM_DiceB (benchmark::State& state)
{
    auto& p = processor();
    for (auto _ : state)
        p.diceB();
}
BENCHMARK (BM_DiceB)->Unit (benchmark::kMicrosecond);

static void BM_SwapAB (benchmark::State& state)
{
    auto& p = processor();
    // storeB runs once before timing, so only swapAB is measured.
    p.storeB();
    for (auto _ : state)
        p.swapAB();
}
BENCHMARK (BM_SwapAB)->Unit (benchmark::kMicrosecond);

static void BM_DiceThenUndo (benchmark::State& state)
{
    auto& p = processor();
    for (auto _ : state)
    {
        // The time covers the dice and its undo together.
        p.dice (KvorProcessor::Filter1);
        p.undo();
    }
}
BENCHMARK (BM_DiceThenUndo)->Unit (benchmark::kMicrosecond);

static void BM_StateSave (benchmark::State& state)
{
    auto& p = processor();
    p.storeB();
    juce::MemoryBlock m;
    for (auto _ : state)
    {
        // The block is reused; the bytes counter reports the size of the last saved state.
        p.getStateInformation (m);
        benchmark::DoNotOptimize (m.getData());
    }
    state.counters["bytes"] = (double) m.getSize();
}
BENCHMARK (BM_StateSave)->Unit (benchmark::kMicrosecond);

static void BM_StateRestore (benchmark::State& state)
{
    auto& p = processor();
    p.storeB();
    juce::MemoryBlock m;
    // Saved once before timing; every iteration restores the same state.
    p.getStateInformation (m);
    for (auto _ : state)
        p.setStateInformation (m.getData(), (int) m.getSize());
}
BENCHMARK (BM_StateRestore)->Unit (benchmark::kMicrosecond);
