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
    struct Case { double bpm, ppq, expectedBpm; };
    const Case cases[] = {
        { 0.0, 0.0, kv::kMinBpm }, { -5.0, 1.0, kv::kMinBpm }, { kNaN, 2.0, 120.0 }, { kInf, 3.0, 120.0 },
        { 1e20, 1e300, kv::kMaxBpm }, { 1e20, -1e300, kv::kMaxBpm }, { 128.0, kNaN, 128.0 },
        { 1e-300, -kInf, kv::kMinBpm }, { 999.5, 9.2e18, kv::kMaxBpm },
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

    for (const auto& c : cases)
    {
        auto e = std::make_unique<kv::Engine>();
        kv::prepare (*e, 48000.0);
        auto t = playing (c.bpm);
        t.hasPpq = true;
        t.ppq = c.ppq;
        std::vector<float> l (512, 0.1f), r (512, -0.1f);
        for (int b = 0; b < 4; ++b)
        {
            const double ppq = kv::startBlock (*e, t, 128);
            EXPECT_TRUE (std::isfinite (ppq) && std::abs (ppq) <= kv::kMaxPpq) << c.bpm << " " << c.ppq;
            kv::renderBlock (*e, p, l.data() + 128 * b, r.data() + 128 * b, 128);
        }
        EXPECT_EQ (e->bpm, c.expectedBpm) << c.bpm;
        EXPECT_TRUE (std::abs (e->clockPpq) <= kv::kMaxPpq);
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << c.bpm << " " << c.ppq << " at " << i;
    }
}

} // namespace
