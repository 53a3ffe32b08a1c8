// Counts every heap allocation made while the engine runs a block.

#include <gtest/gtest.h>
#include "engine/Engine.h"
#include "engine/Matrix.h"
#include "../core/ChainFixtures.h"
#include <atomic>
#include <cstdlib>
#include <new>

// The replacements below forward to these entry points, so a counting wrapper never calls itself.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
std::atomic<bool> armed { false };
std::atomic<long> allocations { 0 };

// Only allocations are counted, so a block that allocates and then frees still shows up in the
// count.
inline void note()
{
    if (armed.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

/** Counts allocations made by the calls inside its scope. */
struct Counting
{
    // Construction resets the count, and destruction disarms; an inner Counting would therefore
    // clear an outer one's total and stop it early.
    Counting() { allocations = 0; armed = true; }
    ~Counting() { armed = false; }
};
} // namespace

extern "C" void* malloc (size_t n) { note(); return __libc_malloc (n); }
extern "C" void* calloc (size_t a, size_t b) { note(); return __libc_calloc (a, b); }
extern "C" void* realloc (void* p, size_t n) { note(); return __libc_realloc (p, n); }
extern "C" void free (void* p) { __libc_free (p); }

// A zero-size request becomes 1 byte so the result is non-null; failure throws, as operator new
// must.
void* operator new (size_t n)
{
    note();
    if (void* p = __libc_malloc (n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// The array form routes through the scalar one, so each call counts once.
void* operator new[] (size_t n) { return operator new (n); }
void* operator new (size_t n, const std::nothrow_t&) noexcept { note(); return __libc_malloc (n ? n : 1); }
void* operator new[] (size_t n, const std::nothrow_t&) noexcept { note(); return __libc_malloc (n ? n : 1); }
// Releases are not counted.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }

TEST (Allocation, CounterSeesAllocations)
{
    long seen;
    {
        Counting c;
        auto* v = new std::vector<float> (100);
        delete v;
        void* m = std::malloc (10);
        std::free (m);
        seen = allocations;
    }
    // Three: the vector object, its 100-float buffer and the malloc.
    EXPECT_EQ (seen, 3);
}

TEST (Allocation, NoneInsideTheEngine)
{
    // The engine is built and prepared outside any Counting scope, so only per-block work is
    // measured.
    auto e = std::make_unique<kv::Engine>();
    kv::prepare (*e, 48000.0);

    std::vector<float> srcL, srcR;
    kvtest::demoLoop (srcL, srcR, 48000, 48000.0);
    std::vector<float> l (1024), r (1024);

    kv::Transport t;
    t.valid = t.hasBpm = t.hasPpq = true;
    t.bpm = 128.0;
    double ppq = 0.0;
    int pos = 0, blocks = 0;
    long total = 0;

    auto run = [&] (const kv::Patch& p, int frames)
    {
        // Wraps to the loop's start rather than reading past its 48000 samples; blocks are at most
        // 1015 frames, which fits the 1024-sample buffers.
        if (pos + frames > 48000)
            pos = 0;
        std::copy (srcL.begin() + pos, srcL.begin() + pos + frames, l.begin());
        std::copy (srcR.begin() + pos, srcR.begin() + pos + frames, r.begin());
        pos += frames;
        // The transport toggles between playing and stopped every 50 blocks.
        t.playing = (blocks / 50) % 2 == 0;
        t.ppq = ppq;
        // Example: 480 frames at 128 bpm and 48 kHz advance by 0.02133 beats.
        ppq += frames * 128.0 / 60.0 / 48000.0;
        {
            Counting c;
            kv::startBlock (*e, t, frames);
            kv::renderBlock (*e, p, l.data(), r.data(), frames);
            total += allocations;
        }
        ++blocks;
    };

    auto p = kvtest::defaultPatch();
    p.dub = 0.5f;
    p.fb = 0.4f;
    p.grus = 0.5f;
    p.magi = 0.7f;
    // Gives 168 times numSources combinations with two blocks each, so the 3000-block check holds
    // only when numSources is 9 or more.
    for (int route = 0; route < 4; ++route)
        for (int type = 0; type < 7; ++type)
            for (int place = 0; place < 3; ++place)
                for (int frys = 0; frys < 2; ++frys)
                    for (int source = 0; source < kv::numSources; ++source)
                    {
                        p.route = route;
                        p.f[0].type = type;
                        p.f[1].type = (type + source) % 7;
                        p.grusPos = place;
                        p.grusType = (type + place) % 4;
                        p.frys = frys == 1;
                        p.basLas = source % 2 ? 100.0f : 0.0f;
                        p.lfo[source % 2].sync = source % 3 == 0;
                        p.lfo[source % 2].shape = (source + type) % 6;
                        for (int s = 0; s < 12; ++s)
                            p.mod[s] = { source, (s + route) % kv::numTargets, 0.3f };
                        // Sizes range from 1 to 300 and from 16 to 1015, so most are not multiples
                        // of 16.
                        run (p, 1 + (blocks * 37) % 300);
                        run (p, 16 + (blocks * 53) % 1000);
                    }

    EXPECT_GE (blocks, 3000);
    EXPECT_EQ (total, 0);
}
