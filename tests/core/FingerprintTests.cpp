// The sound of every factory preset, pinned down byte for byte. Each preset is
// rendered at two block sizes with one preset switch and one routing switch on
// the way, and the hash of the output is compared with the recorded list in
// FingerprintData.h. Any change to the engine's arithmetic shows up here.
//
// To record the list again after a deliberate change of the sound:
//   KV_FINGERPRINT_WRITE=/tmp/fp.h ./kv_core_tests --gtest_filter='Fingerprint*'
// and copy the file over tests/core/FingerprintData.h (only after listening).

#include <gtest/gtest.h>
#include "engine/Engine.h"
#include "model/Factory.h"
#include "ChainFixtures.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct FingerprintEntry
{
    int preset;
    int block;
    uint64_t hash;
};

const FingerprintEntry kFingerprint[] = {
#include "FingerprintData.h"
    { -1, 0, 0 }, // end of the list
};

constexpr int kFrames = 12000;
constexpr int kBlocks[2] = { 256, 37 };
constexpr double kRate = 48000.0;
constexpr double kBpm = 174.0;

/** FNV-1a over the bytes of the samples. */
uint64_t hashFloats (uint64_t h, const float* v, int n)
{
    const auto* b = reinterpret_cast<const unsigned char*> (v);
    for (size_t i = 0; i < sizeof (float) * (size_t) n; ++i)
    {
        h ^= b[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

kv::Patch factoryPatch (int i)
{
    const auto& entry = kv::factoryList()[(size_t) i];
    auto p = kv::generate (entry.cat, entry.seed);
    p.out = entry.gain;
    return p;
}

/** Renders preset i: a switch to another category's preset at a third of the
    way, and to the next routing at two thirds. Returns the hash of the output. */
uint64_t renderPreset (int i, int blockSize, const std::vector<float>& srcL, const std::vector<float>& srcR)
{
    auto e = std::make_unique<kv::Engine>();
    kv::prepare (*e, kRate);
    kv::Patch p = factoryPatch (i);

    kv::Transport t;
    t.valid = t.playing = t.hasBpm = t.hasPpq = true;
    t.bpm = kBpm;

    std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
    uint64_t h = 0xcbf29ce484222325ull;
    bool switchedPreset = false, switchedRoute = false;
    for (int pos = 0; pos < kFrames; pos += blockSize)
    {
        if (! switchedPreset && pos >= kFrames / 3)
        {
            p = factoryPatch ((i + 151) % kv::kNumFactory);
            switchedPreset = true;
        }
        if (! switchedRoute && pos >= 2 * kFrames / 3)
        {
            p.route = (p.route + 1) % 4;
            switchedRoute = true;
        }
        const int n = std::min (blockSize, kFrames - pos);
        std::memcpy (l.data(), srcL.data() + pos, sizeof (float) * (size_t) n);
        std::memcpy (r.data(), srcR.data() + pos, sizeof (float) * (size_t) n);
        t.ppq = (double) pos * kBpm / 60.0 / kRate;
        kv::startBlock (*e, t, n);
        kv::renderBlock (*e, p, l.data(), r.data(), n);
        h = hashFloats (h, l.data(), n);
        h = hashFloats (h, r.data(), n);
    }
    return h;
}

/** One category of 50 presets per test, so that the categories can run side by side. */
class Fingerprint : public ::testing::TestWithParam<int>
{
};

TEST_P (Fingerprint, RendersAreByteIdenticalToTheRecordedList)
{
    const int cat = GetParam();
    std::vector<float> srcL, srcR;
    kvtest::demoLoop (srcL, srcR, kFrames, kRate);

    const char* writePath = std::getenv ("KV_FINGERPRINT_WRITE");
    FILE* out = nullptr;
    if (writePath != nullptr)
    {
        // Categories are appended in order when run one after another.
        out = std::fopen (writePath, cat == 0 ? "w" : "a");
        ASSERT_NE (nullptr, out) << writePath;
    }

    for (int i = cat * 50; i < cat * 50 + 50; ++i)
    {
        for (int block : kBlocks)
        {
            const uint64_t h = renderPreset (i, block, srcL, srcR);
            if (out != nullptr)
            {
                std::fprintf (out, "{ %3d, %3d, 0x%016llxull },\n", i, block, (unsigned long long) h);
                continue;
            }
            const FingerprintEntry* want = nullptr;
            for (const auto& f : kFingerprint)
                if (f.preset == i && f.block == block)
                    want = &f;
            ASSERT_NE (nullptr, want) << "no recorded hash for preset " << i << " block " << block;
            EXPECT_EQ (want->hash, h) << "preset " << i << " (" << kv::factoryList()[(size_t) i].entryName
                                      << ") at block " << block << " sounds different";
        }
    }
    if (out != nullptr)
        std::fclose (out);
}

INSTANTIATE_TEST_SUITE_P (Category, Fingerprint, ::testing::Range (0, kv::kNumCategories));
} // namespace
