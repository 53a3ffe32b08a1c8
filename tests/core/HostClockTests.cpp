// The musical clock from what hosts send: an absolute position, bar and beat
// within the bar, or only the sample frame; the last tempo and playing state
// carry over blocks without a report; extreme values are limited where they
// enter, so the sources' step and cycle counts stay defined.

#include <gtest/gtest.h>
#include "engine/Engine.h"
#include "ChainFixtures.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct PositionCase
{
    const char* what;
    kv::Transport t;
    double expected; // quarter notes; NaN: no position
};

kv::Transport playing (double bpm)
{
    kv::Transport t;
    t.valid = true;
    t.playing = true;
    t.hasBpm = true;
    t.bpm = bpm;
    return t;
}

TEST (HostClock, PositionFromWhatTheHostSends)
{
    std::vector<PositionCase> cases;
    const auto add = [&cases] (const char* what, double expected, auto&& edit)
    {
        auto t = playing (120.0);
        edit (t);
        cases.push_back ({ what, t, expected });
    };
    add ("absolute position", 17.25, [] (auto& t) { t.hasPpq = true; t.ppq = 17.25; });
    add ("absolute position wins over bar and frame", 3.0, [] (auto& t) {
        t.hasPpq = true; t.ppq = 3.0; t.hasBar = true; t.bar = 9; t.hasFrame = true; t.frame = 480000; });
    add ("bar 2 beat 1.5 in 4/4", 9.5, [] (auto& t) { t.hasBar = true; t.bar = 2; t.barBeat = 1.5; });
    add ("bar 3 beat 2 in 6/8: eighths", 10.0, [] (auto& t) {
        t.hasBar = true; t.bar = 3; t.barBeat = 2; t.beatsPerBar = 6; t.beatUnit = 8; });
    add ("bar 1 in 3/2: halves", 6.0, [] (auto& t) {
        t.hasBar = true; t.bar = 1; t.barBeat = 0; t.beatsPerBar = 3; t.beatUnit = 2; });
    add ("frame at 120 bpm", 4.0, [] (auto& t) { t.hasFrame = true; t.frame = 96000; });
    add ("bar with a broken signature falls back to the frame", 2.0, [] (auto& t) {
        t.hasBar = true; t.bar = 5; t.beatUnit = 0; t.hasFrame = true; t.frame = 48000; });
    add ("not-a-number position falls back to the frame", 2.0, [] (auto& t) {
        t.hasPpq = true; t.ppq = kNaN; t.hasFrame = true; t.frame = 48000; });
    add ("nothing but the tempo", kNaN, [] (auto&) {});
    add ("huge position is limited", kv::kMaxPpq, [] (auto& t) { t.hasPpq = true; t.ppq = 1e300; });
    add ("huge negative position is limited", -kv::kMaxPpq, [] (auto& t) { t.hasPpq = true; t.ppq = -1e300; });
    add ("huge bar is limited", kv::kMaxPpq, [] (auto& t) { t.hasBar = true; t.bar = 1e300; t.beatsPerBar = 1000; });
    add ("infinite bar falls back to nothing", kNaN, [] (auto& t) { t.hasBar = true; t.bar = kInf; });

    for (const auto& c : cases)
    {
        double ppq = kNaN;
        const bool got = kv::hostPosition (c.t, 120.0, 48000.0, ppq);
        if (std::isnan (c.expected))
            EXPECT_FALSE (got) << c.what;
        else
        {
            EXPECT_TRUE (got) << c.what;
            EXPECT_DOUBLE_EQ (ppq, c.expected) << c.what;
        }
    }
}

TEST (HostClock, BlocksWithoutAReportGoOnFromTheLastOne)
{
    auto e = std::make_unique<kv::Engine>();
    kv::prepare (*e, 48000.0);
    const double perBlock = 480 * 128.0 / 60.0 / 48000.0;

    auto t = playing (128.0);
    t.hasBar = true;
    t.bar = 4;
    EXPECT_EQ (kv::startBlock (*e, t, 480), 16.0);

    const kv::Transport none; // no report with these blocks
    EXPECT_DOUBLE_EQ (kv::startBlock (*e, none, 480), 16.0 + perBlock);
    EXPECT_DOUBLE_EQ (kv::startBlock (*e, none, 480), 16.0 + 2 * perBlock);
    EXPECT_EQ (e->bpm, 128.0);

    // Playing with a report that brings neither tempo nor position.
    kv::Transport bare;
    bare.valid = true;
    bare.playing = true;
    EXPECT_DOUBLE_EQ (kv::startBlock (*e, bare, 480), 16.0 + 3 * perBlock);
    EXPECT_EQ (e->bpm, 128.0);

    // Stopped: the host's position is not followed, the clock runs on at the last tempo.
    auto stopped = playing (90.0);
    stopped.playing = false;
    stopped.hasPpq = true;
    stopped.ppq = 100.0;
    EXPECT_DOUBLE_EQ (kv::startBlock (*e, stopped, 480), 16.0 + 4 * perBlock);
    EXPECT_DOUBLE_EQ (kv::startBlock (*e, none, 480), 16.0 + 4 * perBlock + 480 * 90.0 / 60.0 / 48000.0);
}

TEST (HostClock, ExtremeTempoAndPositionStayDefined)
{
    // Every tempo with every kind of position a host may send, each at its
    // extremes: the clock stays finite and inside its limits, the output
    // finite, and (in the sanitizer build) no conversion overflows.
    struct Tempo { double bpm, expectedBpm; };
    const Tempo tempos[] = {
        { 0.0, kv::kMinBpm }, { -5.0, kv::kMinBpm }, { kNaN, 120.0 }, { kInf, 120.0 }, { -kInf, 120.0 },
        { 1e20, kv::kMaxBpm }, { 1e300, kv::kMaxBpm }, { 1e-300, kv::kMinBpm }, { 999.5, kv::kMaxBpm }, { 128.0, 128.0 },
    };
    struct Position { const char* what; void (*set) (kv::Transport&); };
    const Position positions[] = {
        { "ppq 1e300", [] (kv::Transport& t) { t.hasPpq = true; t.ppq = 1e300; } },
        { "ppq -1e300", [] (kv::Transport& t) { t.hasPpq = true; t.ppq = -1e300; } },
        { "ppq 9.2e18", [] (kv::Transport& t) { t.hasPpq = true; t.ppq = 9.2e18; } },
        { "ppq -9.3e18", [] (kv::Transport& t) { t.hasPpq = true; t.ppq = -9.3e18; } },
        { "ppq not a number", [] (kv::Transport& t) { t.hasPpq = true; t.ppq = kNaN; } },
        { "ppq -inf", [] (kv::Transport& t) { t.hasPpq = true; t.ppq = -kInf; } },
        { "ppq just below zero", [] (kv::Transport& t) { t.hasPpq = true; t.ppq = -1e-300; } },
        { "bar 1e300", [] (kv::Transport& t) { t.hasBar = true; t.bar = 1e300; t.barBeat = 3.0; } },
        { "bar -1e300", [] (kv::Transport& t) { t.hasBar = true; t.bar = -1e300; } },
        { "bar -9.2e18, beat 1e30 of 1024/1", [] (kv::Transport& t) {
              t.hasBar = true; t.bar = -9.2e18; t.barBeat = 1e30; t.beatsPerBar = 1024.0; t.beatUnit = 1.0; } },
        { "bar 5, beat -1e300", [] (kv::Transport& t) { t.hasBar = true; t.bar = 5.0; t.barBeat = -1e300; } },
        { "frame 1e300", [] (kv::Transport& t) { t.hasFrame = true; t.frame = 1e300; } },
        { "frame -1e300", [] (kv::Transport& t) { t.hasFrame = true; t.frame = -1e300; } },
        { "frame int64 max", [] (kv::Transport& t) { t.hasFrame = true; t.frame = 9.223372036854775807e18; } },
        { "frame int64 min", [] (kv::Transport& t) { t.hasFrame = true; t.frame = -9.223372036854775808e18; } },
        { "frame -1", [] (kv::Transport& t) { t.hasFrame = true; t.frame = -1.0; } },
    };

    // Every clocked source on, so that every step, bar and cycle count is worked out.
    auto p = kvtest::defaultPatch();
    for (auto& l : p.lfo)
        l.sync = true;
    p.lfo[0].shape = 4;
    p.lfo[1].shape = 5;
    for (auto& eu : p.eu)
        eu.on = true;
    p.magi = 1.0f;

    auto e = std::make_unique<kv::Engine>();
    kv::prepare (*e, 48000.0);
    std::vector<float> l (512), r (512);
    for (const auto& tempo : tempos)
    {
        for (const auto& pos : positions)
        {
            e->hostBpm = 120.0;
            e->clockPpq = 0.0;
            auto t = playing (tempo.bpm);
            pos.set (t);
            std::fill (l.begin(), l.end(), 0.1f);
            std::fill (r.begin(), r.end(), -0.1f);
            for (int b = 0; b < 4; ++b)
            {
                // The report comes with the first two blocks; the clock runs on from it after that.
                const double ppq = kv::startBlock (*e, b < 2 ? t : kv::Transport {}, 128);
                EXPECT_TRUE (std::isfinite (ppq) && std::abs (ppq) <= kv::kMaxPpq) << tempo.bpm << " " << pos.what;
                kv::renderBlock (*e, p, l.data() + 128 * b, r.data() + 128 * b, 128);
            }
            EXPECT_EQ (e->bpm, tempo.expectedBpm) << tempo.bpm << " " << pos.what;
            EXPECT_TRUE (std::abs (e->clockPpq) <= kv::kMaxPpq) << tempo.bpm << " " << pos.what;
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << tempo.bpm << " " << pos.what << " at " << i;
        }
    }
}

} // namespace
