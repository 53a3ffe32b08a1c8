#pragma once

// The factory presets. A preset is stored as a category and a seed only; its
// sound is computed by generate() whenever it is loaded. The random sequence,
// the order of the draws and the single-precision arithmetic of generate() are
// therefore part of the preset data and must never change.

#include "Patch.h"
#include <cstdint>
#include <vector>

namespace kv
{

struct FactoryEntry
{
    int cat;                // category 0..5
    std::uint32_t seed;     // generator seed
    const char* entryName;  // UTF-8
    float gain;             // output level written to out (linear)
};

constexpr int kNumFactory = 300;
constexpr int kNumCategories = 6;

/** The 300 factory presets: entry i has category i / 50 and seed 11 + 37 * (i % 50). */
const std::vector<FactoryEntry>& factoryList();

/** Category name, "DJ-SVEP" .. "KAOS"; c must be 0..5. */
const char* catName (int c);

/** The deterministic patch of a category and seed. Pure, allocation-free, any thread.
    A category outside 0..5 gives the common part only. */
Patch generate (int cat, std::uint32_t seed);

/** The generator's random sequence, exposed for tests: seeding, four warm-up steps,
    and draws u in [0, 1) with 24 bits. */
struct PresetRng
{
    std::uint32_t x;

    PresetRng (int cat, std::uint32_t seed) noexcept;
    void step() noexcept;
    float draw() noexcept;
};

} // namespace kv
