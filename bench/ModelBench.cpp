// Preset generation and the pure dice steps: each runs once per user click.

#include <benchmark/benchmark.h>
#include "model/Factory.h"
#include "model/Randomise.h"

static void BM_GenerateAllFactoryPresets (benchmark::State& state)
{
    // Each iteration generates every factory entry; the items counter turns the time into presets
    // per second.
    const auto& list = kv::factoryList();
    for (auto _ : state)
        for (const auto& e : list)
            benchmark::DoNotOptimize (kv::generate (e.cat, e.seed));
    state.SetItemsProcessed (state.iterations() * (int64_t) list.size());
}
BENCHMARK (BM_GenerateAllFactoryPresets);

static void BM_GenerateOne (benchmark::State& state)
{
    // The seed rises every iteration, so each call builds a different category-5 patch.
    std::uint32_t seed = 9000;
    for (auto _ : state)
        benchmark::DoNotOptimize (kv::generate (5, seed++));
}
BENCHMARK (BM_GenerateOne);

static void BM_DiceSectionPure (benchmark::State& state)
{
    // A fixed seed makes every run draw the same dice sequence.
    juce::Random rng (1);
    kv::Patch p = kv::generate (0, 11);
    for (auto _ : state)
    {
        const auto d = kv::drawDice (rng, kv::diceSparka, 0);
        // p carries over between iterations, so each section taken lands on the result of the
        // previous one.
        kv::takeSection (p, kv::generate (d.cat, d.seed), kv::diceSparka);
        benchmark::DoNotOptimize (p);
    }
}
BENCHMARK (BM_DiceSectionPure);
