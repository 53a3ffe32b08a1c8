// The audio engine, in nanoseconds per stereo frame at 48 kHz, blocks of 512.
//
// Instruction counts: run one benchmark under callgrind with collection off at
// start; only startBlock and renderBlock are collected, and KV_BENCH_ITERS fixes
// the iteration count, so Ir / (KV_BENCH_ITERS * 512) is instructions per frame:
//   KV_BENCH_ITERS=200 valgrind --tool=callgrind --collect-atstart=no \
//     ./kv_bench --benchmark_filter='^Engine/Default$'
// KV_BENCH_GRID=1 adds every routing x filter type x grit place at full load.

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>
#include "engine/Engine.h"
#include "model/Factory.h"
#include "../tests/core/ChainFixtures.h"
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace
{
// Block size in frames.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

void runEngine (benchmark::State& state, kv::Patch p)
{
    auto e = std::make_unique<kv::Engine>();
    kv::prepare (*e, kRate);

    // 48000 * 60 / 128 * 4 = 90000 frames. That is not a multiple of 512, so only 175 whole blocks
    // (89600 frames) are played before the wrap, and the last 400 frames are never used.
    const int loopFrames = (int) (kRate * 60.0 / 128.0 * 4); // one bar of the demo loop
    std::vector<float> srcL, srcR;
    kvtest::demoLoop (srcL, srcR, loopFrames, kRate);

    kv::Transport t;
    // The engine sees a playing host with a known tempo and position; the tempo matches the 128
    // used in loopFrames and the ppq step.
    t.valid = t.playing = t.hasBpm = t.hasPpq = true;
    t.bpm = 128.0;
    double ppq = 0.0;
    int pos = 0;
    std::vector<float> l (kBlock), r (kBlock);

    auto oneBlock = [&] (bool measured)
    {
        // Wraps to the start before a block would read past the loop's end.
        if (pos + kBlock > loopFrames)
            pos = 0;
        // The buffers are refilled from the loop every block, so each block starts from fresh
        // source audio whatever renderBlock leaves in them.
        std::memcpy (l.data(), srcL.data() + pos, sizeof (float) * kBlock);
        std::memcpy (r.data(), srcR.data() + pos, sizeof (float) * kBlock);
        pos += kBlock;
        t.ppq = ppq;
        // Quarter notes per block: 512 * 128 / 60 / 48000 ≈ 0.0228.
        ppq += kBlock * 128.0 / 60.0 / kRate;
        // Collection is switched on only around startBlock and renderBlock, leaving the copies and
        // the warm-up out of the instruction count. Outside valgrind the macro does nothing.
        if (measured)
            CALLGRIND_TOGGLE_COLLECT;
        kv::startBlock (*e, t, kBlock);
        kv::renderBlock (*e, p, l.data(), r.data(), kBlock);
        if (measured)
            CALLGRIND_TOGGLE_COLLECT;
        // Keeps the compiler from dropping the render as unused work.
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    };

    // 200 unmeasured blocks are 102400 frames, about 2.1 s of audio.
    for (int i = 0; i < 200; ++i) // fill the echo line, settle the smoothers
        oneBlock (false);

    for (auto _ : state)
        oneBlock (true);

    // seconds per stereo frame, printed with its SI prefix ("21.4n" = 21.4 ns)
    state.counters["frame"] = benchmark::Counter ((double) state.iterations() * kBlock,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Registers "Engine/<name>", which starts from the default patch, applies edit and runs it.
void add (const std::string& name, std::function<void (kv::Patch&)> edit)
{
    auto* b = benchmark::RegisterBenchmark (("Engine/" + name).c_str(), [edit] (benchmark::State& s)
    {
        auto p = kvtest::defaultPatch();
        edit (p);
        runEngine (s, p);
    });
    // A fixed count lets the callgrind total be divided into instructions per frame.
    if (const char* iters = std::getenv ("KV_BENCH_ITERS"))
        b->Iterations (std::atoi (iters));
}

void addPreset (int cat)
{
    // Reads entry cat * 50, so the factory list must hold more than 50 * (kNumCategories - 1)
    // entries; category 3 is entry 150 and registers "Engine/Preset150".
    const auto& entry = kv::factoryList()[(size_t) cat * 50];
    auto* b = benchmark::RegisterBenchmark ((std::string ("Engine/Preset") + std::to_string (cat * 50)).c_str(),
                                            [entry] (benchmark::State& s)
    {
        // The patch is rebuilt from the entry's category and seed, and the output level is then
        // taken from the entry.
        auto p = kv::generate (entry.cat, entry.seed);
        p.out = entry.gain;
        runEngine (s, p);
    });
    if (const char* iters = std::getenv ("KV_BENCH_ITERS"))
        b->Iterations (std::atoi (iters));
}

// Runs at static initialisation, so every benchmark is registered before the benchmark runner
// starts.
const bool registered = []
{
    // Indexed by filter type 0..6 and routing 0..3; their sizes match the loop bounds below and in
    // the grid.
    static const char* typeNames[] = { "Stege", "Diod", "Skrik", "Svep", "Kam", "Vokal", "Ring" };
    static const char* routeNames[] = { "Serie", "Parallell", "Stereo", "Delad" };

    add ("Default", [] (kv::Patch&) {});
    for (int t = 0; t < 7; ++t)
        add (std::string ("Serie") + typeNames[t], [t] (kv::Patch& p) { p.route = 0; p.f[0].type = p.f[1].type = t; });
    for (int r = 0; r < 4; ++r)
        add (std::string ("Route") + routeNames[r], [r] (kv::Patch& p) { p.route = r; });
    add ("BassLock", [] (kv::Patch& p) { p.basLas = 120.0f; });
    add ("TwelveSlots", [] (kv::Patch& p)
    {
        for (int s = 0; s < 12; ++s)
            p.mod[s] = { s % 9, s, 0.1f + 0.05f * (float) s };
        p.magi = 0.5f;
    });
    add ("Freeze", [] (kv::Patch& p) { p.dub = 0.6f; p.frys = true; });
    add ("Heavy", [] (kv::Patch& p)
    {
        p.route = 3; p.basLas = 120.0f; p.f[0].type = 5; p.f[1].type = 6;
        p.grus = 0.5f; p.grusType = 3; p.grusPos = 1; p.fb = 0.5f; p.dub = 0.5f;
        for (int s = 0; s < 12; ++s)
            p.mod[s] = { s % 9, s, 0.2f };
    });
    add ("Worst", [] (kv::Patch& p)
    {
        // Same load as Heavy but with routing 1, type 5 in both filters, the second mod value
        // cycling 0..2, and magi at 1.
        p.route = 1; p.basLas = 120.0f; p.f[0].type = 5; p.f[1].type = 5;
        p.grus = 0.5f; p.grusType = 3; p.grusPos = 1; p.fb = 0.5f; p.dub = 0.5f;
        for (int s = 0; s < 12; ++s)
            p.mod[s] = { s % 9, s % 3, 0.2f };
        p.magi = 1.0f;
    });
    add ("WorstSerie", [] (kv::Patch& p)
    {
        // Worst with serial routing.
        p.route = 0; p.basLas = 120.0f; p.f[0].type = 5; p.f[1].type = 5;
        p.grus = 0.5f; p.grusType = 3; p.grusPos = 1; p.fb = 0.5f; p.dub = 0.5f;
        for (int s = 0; s < 12; ++s)
            p.mod[s] = { s % 9, s % 3, 0.2f };
        p.magi = 1.0f;
    });
    // One preset benchmark per category.
    for (int c = 0; c < kv::kNumCategories; ++c)
        addPreset (c);

    // KV_BENCH_GRID=1: every routing with every type in both filters, everything else at full load
    if (std::getenv ("KV_BENCH_GRID") != nullptr)
        for (int r = 0; r < 4; ++r)
            for (int t = 0; t < 7; ++t)
                for (int place = 0; place < 3; ++place)
                    add ("Grid/" + std::string (routeNames[r]) + "/" + typeNames[t] + "/" + std::to_string (place), [r, t, place] (kv::Patch& p)
                    {
                        // Grid load is the same as Worst except routing, filter type and grusPos,
                        // which come from the loops: 4 * 7 * 3 = 84 benchmarks named like
                        // "Grid/Serie/Stege/0".
                        p.route = r; p.f[0].type = p.f[1].type = t; p.basLas = 120.0f;
                        p.grus = 0.5f; p.grusType = 3; p.grusPos = place; p.fb = 0.5f; p.dub = 0.5f;
                        for (int s = 0; s < 12; ++s)
                            p.mod[s] = { s % 9, s % 3, 0.2f };
                        p.magi = 1.0f;
                    });
    return true;
}();
} // namespace
