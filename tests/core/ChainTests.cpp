/*
 * Exercises the kv engine end to end through startBlock and renderBlock: clock handling from the
 * transport, block chunking, echo timing and frys, routing gains, the output limiter, bass lock,
 * recovery from non-finite input, published values, float-mode restore and exact agreement with
 * kvtest::referenceBlock. Each test builds one or more Rig objects, each owning a prepared Engine,
 * a Patch and a Transport. Rig::block always calls startBlock before renderBlock, and the
 * reference tests repeat that order by hand. Rigs being compared get identical patches, transports
 * and input, so their outputs can be compared byte for byte with memcmp.
 */
#include <gtest/gtest.h>
#include "engine/Engine.h"
#include "engine/Matrix.h"
#include "engine/Tables.h"
#include "ChainFixtures.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// Largest magnitude any output sample may reach. The limiter test expects inputs far above it to
// land within 1e-7 of it, and the robustness test asserts that every sample stays at or below it.
constexpr float kBound = 1.0011696f;

// Owns one prepared engine plus the patch and transport passed to it on every block. State
// persists across calls, so a Rig reused for several blocks carries filters, smoothers and echo
// lines forward from one block to the next.
struct Rig
{
    std::unique_ptr<kv::Engine> e = std::make_unique<kv::Engine>();
    kv::Patch p = kvtest::defaultPatch();
    kv::Transport t; // no play head

    // Prepares at the given rate straight away, so sampleRateF and the echo lines are set before
    // the first block. The constructor is explicit, so a bare double does not convert to a Rig.
    explicit Rig (double sr = 48000.0) { kv::prepare (*e, sr); }

    void block (float* l, float* r, int n)
    {
        // startBlock must run first: it advances the clock from t for n frames, and then
        // renderBlock processes l and r in place with patch p.
        kv::startBlock (*e, t, n);
        kv::renderBlock (*e, p, l, r, n);
    }

    /** Runs a sine through in blocks of 256 and returns the output RMS over the second half. */
    float sineRms (float hz, float amp, int frames = 48000)
    {
        // Both channels get the same sine, and the output overwrites the buffers in place. The
        // phase uses the engine's float sample rate, so a Rig built at another rate still gets the
        // requested frequency.
        std::vector<float> l ((size_t) frames), r ((size_t) frames);
        for (int i = 0; i < frames; ++i)
            l[(size_t) i] = r[(size_t) i] = amp * std::sin (kv::kTwoPi * hz * (float) i / e->sampleRateF);
        // Runs blocks of 256, with a shorter last block when frames is not a multiple of 256:
        // 48000 frames give 187 full blocks and one block of 128.
        for (int s = 0; s < frames; s += 256)
            block (l.data() + s, r.data() + s, std::min (256, frames - s));
        double sum = 0;
        // Only the second half of the left channel counts, which skips the start-up transient.
        // With 48000 frames the mean runs over samples 24000 to 47999.
        for (int i = frames / 2; i < frames; ++i)
            sum += (double) l[(size_t) i] * l[(size_t) i];
        return (float) std::sqrt (sum / (frames - frames / 2));
    }
};

// Returns the default patch with the on flag cleared on both f slots and on every eu entry, giving
// a plain path on which routing, echo and limiter effects can be measured on their own.
kv::Patch quietPatch()
{
    auto p = kvtest::defaultPatch();
    p.f[0].on = p.f[1].on = false;
    for (auto& e : p.eu)
        e.on = false;
    return p;
}
} // namespace

TEST (ChainClock, WithoutPlayHead)
{
    Rig r;
    // With the default transport, startBlock returns the block's start position in beats and
    // leaves clockPpq at the position after the block, running at 120 bpm. 480 frames × 120 / 60 /
    // 48000 = 0.02 beats, which the second call returns as its start.
    EXPECT_EQ (kv::startBlock (*r.e, r.t, 480), 0.0);
    EXPECT_EQ (r.e->clockPpq, 480 * 120.0 / 60.0 / 48000.0);
    EXPECT_EQ (r.e->bpm, 120.0);
    EXPECT_EQ (kv::startBlock (*r.e, r.t, 480), 0.02);
}

TEST (ChainClock, HostStoppedAndPlaying)
{
    Rig r;
    r.t.valid = true;
    r.t.hasBpm = true;
    r.t.bpm = 100.0;
    // A valid transport that reports only a tempo makes the clock free-run at that tempo: 4800
    // frames at 100 bpm is 1/6 beat.
    kv::startBlock (*r.e, r.t, 4800);
    EXPECT_DOUBLE_EQ (r.e->clockPpq, 4800 * 100.0 / 60.0 / 48000.0);

    r.t.playing = true;
    r.t.hasPpq = true;
    r.t.ppq = 8.0;
    // Once the transport is playing with a position, the reported ppq becomes the block start, and
    // the clock lands 1/6 beat after it.
    EXPECT_EQ (kv::startBlock (*r.e, r.t, 4800), 8.0);
    EXPECT_EQ (r.e->clockPpq, 8.0 + 4800 * 100.0 / 60.0 / 48000.0);

    r.t.hasPpq = false; // playing without a position: the clock runs on
    // The free-running clock continues from 8 + 1/6, so this block starts there.
    EXPECT_DOUBLE_EQ (kv::startBlock (*r.e, r.t, 4800), 8.0 + 1.0 / 6.0);

    // a tempo or position that is not a number counts as not reported: the
    // last tempo stays, the clock runs on
    r.t.hasPpq = true;
    r.t.ppq = std::numeric_limits<double>::quiet_NaN();
    r.t.bpm = std::numeric_limits<double>::infinity();
    // Both values are ignored, so this block starts at the previous end, 8 + 2/6, and bpm keeps
    // 100.
    EXPECT_DOUBLE_EQ (kv::startBlock (*r.e, r.t, 4800), 8.0 + 2.0 / 6.0);
    EXPECT_EQ (r.e->bpm, 100.0);
}

// A block of 37 runs as chunks of 16, 16 and 5: the same as three blocks of those lengths.
TEST (ChainBlocks, ThirtySevenIsSixteenSixteenFive)
{
    auto patch = kvtest::defaultPatch();
    patch.lfo[0].sync = false;
    // LFO 1 free-running at 7 Hz on cutoff 1 and a rytm source on morph 2 make the output depend
    // on per-chunk modulation, so a chunking mismatch would show up in the bytes.
    patch.lfo[0].rate = 7.0f;
    patch.mod[0] = { kv::srcLfo1, kv::dstCut1, 0.3f };
    patch.mod[1] = { kv::srcRytm1, kv::dstMorph2, 0.5f };

    Rig one, three;
    one.p = three.p = patch;
    one.t.valid = three.t.valid = true;
    one.t.playing = three.t.playing = true;
    one.t.hasBpm = three.t.hasBpm = true;
    one.t.hasPpq = three.t.hasPpq = true;
    one.t.bpm = three.t.bpm = 133.0;

    kvtest::Noise n;
    std::vector<float> l1 (37), r1 (37);
    for (int i = 0; i < 37; ++i) { l1[(size_t) i] = n.next (0.5f); r1[(size_t) i] = n.next (0.5f); }
    auto l3 = l1, r3 = r1;

    // Gives beats per sample at 133 bpm. The split rig reports each chunk's start as rep + s ×
    // pps, the position the single rig's clock would reach at that offset.
    const double pps = ((double) 133.0f / 60.0) / 48000.0;
    for (int rep = 0; rep < 3; ++rep)
    {
        // ppq jumps to 0, 1 and 2 on the three repetitions, so every block starts from a reported
        // position rather than from the free-running clock.
        one.t.ppq = rep;
        one.block (l1.data(), r1.data(), 37);
        int s = 0;
        for (int len : { 16, 16, 5 })
        {
            three.t.ppq = rep + s * pps;
            three.block (l3.data() + s, r3.data() + s, len);
            s += len;
        }
        // memcmp demands bit-identical floats, not just values that are close.
        EXPECT_EQ (0, std::memcmp (l1.data(), l3.data(), 37 * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (r1.data(), r3.data(), 37 * sizeof (float)));
    }
    // The LFO phase grows once per chunk: by 7 × 16 / 48000 for each full chunk of 16 and by 7 × 5
    // / 48000 for the tail. Three blocks of 37 give three times that sum, and at these small
    // values the phase does not wrap.
    const float inc = 7.0f * 16.0f / 48000.0f, last = 7.0f * 5.0f / 48000.0f;
    EXPECT_EQ (one.e->src.lfoPhase[0], 3.0 * ((double) inc + inc + last));
}

TEST (ChainEcho, LengthAndDelayAtSlowTempo)
{
    // 4.2f is slightly below 4.2, so the float product for 48000 truncates to 201599, and the
    // length is 201607 rather than 201608. prepare gives each echo line this same size.
    EXPECT_EQ (kv::echoLength (48000.0), 201607);
    Rig r;
    EXPECT_EQ ((int) r.e->echoLine[0].size(), 201607);
    r.t.valid = true;
    r.t.hasBpm = true;
    r.t.bpm = 30.0; // the echo runs at 40
    r.p.dubTime = 5;
    float l[8] = {}, rr[8] = {};
    r.block (l, rr, 8);
    // dubTime 5 is two beats. At 40 bpm a beat is 1.5 s, so 2 × 1.5 × 48000 = 144000 samples.
    EXPECT_EQ (r.e->smoothed.echoDelay, 144000.0f);

    // a lower rate gives shorter, silent lines
    kv::prepare (*r.e, 22050.0);
    // Re-preparing at a new rate resizes both lines with the same 4.2f formula and zeroes their
    // contents.
    EXPECT_EQ ((int) r.e->echoLine[1].size(), (int) (4.2f * 22050.0f) + 8);
    for (float v : r.e->echoLine[0])
        ASSERT_EQ (v, 0.0f);
    r.p.dubTime = 5;
    r.t.bpm = 40.0;
    r.block (l, rr, 8);
    // The delay is again two beats at 40 bpm, now at the lower rate: 3 s × 22050 = 66150 samples.
    EXPECT_EQ (r.e->smoothed.echoDelay, 66150.0f);
}

TEST (ChainEcho, DubRepeatsAfterTheDelay)
{
    Rig r;
    r.p = quietPatch();
    r.p.dub = 0.5f;
    r.p.dubTime = 3; // 1/4 at 120: 24000 samples
    std::vector<float> l (30000, 0.0f), rr (30000, 0.0f);
    l[0] = rr[0] = 0.5f;
    r.block (l.data(), rr.data(), 30000);
    // The search starts at 1000, which skips the direct impulse at sample 0 and its immediate
    // tail, so the loudest later sample must be the first repeat.
    int peakAt = 1000;
    for (int i = 1000; i < 30000; ++i)
        if (std::abs (l[(size_t) i]) > std::abs (l[(size_t) peakAt]))
            peakAt = i;
    EXPECT_NEAR (peakAt, 24000, 3);
}

TEST (ChainLimiter, BoundAndMixZero)
{
    Rig r;
    // mix 0 still sends the signal through the output limiter. Values beyond the bound are pulled
    // to ±kBound, while smaller values come out exactly as they went in.
    r.p.mix = 0.0f;
    float l[4] = { 2.0f, -2.0f, 0.5f, -0.79f }, rr[4] = { 100.0f, 0.8f, 0.123f, 0.0f };
    r.block (l, rr, 4);
    EXPECT_NEAR (l[0], kBound, 1e-7f);
    EXPECT_NEAR (l[1], -kBound, 1e-7f);
    EXPECT_EQ (l[2], 0.5f);   // mix 0 gives the input bit for bit
    EXPECT_EQ (l[3], -0.79f);
    EXPECT_EQ (rr[2], 0.123f);
    EXPECT_NEAR (rr[0], kBound, 1e-7f);
    EXPECT_EQ (rr[1], 0.8f);  // 0.8 + 0.2 * softSat (0)
}

TEST (ChainRouting, DeladWithFiltersOffIsAllPass)
{
    for (float hz : { 1000.0f, 3000.0f, 8000.0f })
    {
        // Route 0 serves as the baseline. Route 3 with both filters off must match it within 0.2 %
        // below, near and above the default split. The baseline itself must have unity gain: the
        // RMS of a sine of amplitude 0.1 is 0.1/√2 ≈ 0.0707.
        Rig serie, delad;
        serie.p = delad.p = quietPatch();
        delad.p.route = 3;
        const float a = serie.sineRms (hz, 0.1f);
        const float b = delad.sineRms (hz, 0.1f);
        EXPECT_NEAR (b / a, 1.0f, 0.002f) << hz;
        EXPECT_NEAR (a / (0.1f / std::sqrt (2.0f)), 1.0f, 0.01f) << hz;
    }
    // the split frequency itself: bands at -6 dB each, summing to unity magnitude
    Rig d;
    d.p = quietPatch();
    d.p.route = 3;
    d.p.splitHz = 2000.0f;
    EXPECT_NEAR (d.sineRms (2000.0f, 0.1f) / (0.1f / std::sqrt (2.0f)), 1.0f, 0.01f);
}

TEST (ChainRouting, ParallellWithFiltersOffIsOnePointFour)
{
    Rig serie, par;
    serie.p = par.p = quietPatch();
    par.p.route = 1;
    const float a = serie.sineRms (2000.0f, 0.1f);
    const float b = par.sineRms (2000.0f, 0.1f);
    // With the filters off, route 1 scales a 2000 Hz tone by 1.4 relative to route 0, within 1e-4.
    EXPECT_NEAR (b / a, 1.4f, 1e-4f);
}

TEST (ChainRouting, StereoUsesOneFilterPerSide)
{
    // Route 2 gives each channel its own filter: f[0] works on the left as type 0 at 200 Hz, and
    // f[1] stays off from quietPatch, so the right passes unchanged. Both sides get a 5000 Hz tone
    // of amplitude 0.1. Peaks over the second half of 9600 frames must show the left taken below
    // 0.001 and the right kept above 0.09.
    Rig r;
    r.p = quietPatch();
    r.p.route = 2;
    r.p.f[0].on = true;
    r.p.f[0].type = 0;
    r.p.f[0].cut = 200.0f; // left: low-pass well below the tone
    const int n = 9600;
    std::vector<float> l ((size_t) n), rr ((size_t) n);
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = rr[(size_t) i] = 0.1f * std::sin (kv::kTwoPi * 5000.0f * (float) i / 48000.0f);
    r.block (l.data(), rr.data(), n);
    float pl = 0, pr = 0;
    for (int i = n / 2; i < n; ++i) { pl = std::max (pl, std::abs (l[(size_t) i])); pr = std::max (pr, std::abs (rr[(size_t) i])); }
    EXPECT_LT (pl, 0.001f);
    EXPECT_GT (pr, 0.09f);
}

TEST (ChainBassLock, LowBandBypassesVolume)
{
    Rig r;
    r.p = quietPatch();
    // basLas 150 keeps content below the split out of the volume stage, while the mod slot drives
    // the volume to zero with an instant attack.
    r.p.basLas = 150.0f;
    r.p.mod[0] = { kv::srcFoljare, kv::dstVol, -1.0f }; // follower pinned at 1 -> volume 0
    r.p.folAtt = 0.0f;
    // A 40 Hz sine of 0.3 has an RMS of about 0.212. A result above 0.15 shows that the low band
    // passes despite volume 0. The 96000 frames give the follower time to settle.
    const float low = r.sineRms (40.0f, 0.3f, 96000);
    EXPECT_GT (low, 0.15f);
    // A fresh Rig with the same patch, so the 3000 Hz run starts without state left by the 40 Hz
    // run. Above the split, the muted volume must take the tone under 0.01.
    Rig h;
    h.p = r.p;
    EXPECT_LT (h.sineRms (3000.0f, 0.3f, 96000), 0.01f);

    // bass lock 10 Hz runs the split at 20 Hz: nothing much but the sub-bass stays out
    Rig off;
    off.p = quietPatch();
    off.p.basLas = 10.0f;
    off.sineRms (1000.0f, 0.1f, 4800);
    // bassG is compared exactly with the prewarped coefficient tan(π × 20 / 48000), which shows
    // the split runs at 20 Hz even though basLas says 10.
    EXPECT_EQ (off.e->bassG, std::tan (kv::kPi * 20.0f / 48000.0f));
}

TEST (ChainFreeze, EchoHeardUnfilteredAndDubIgnored)
{
    Rig r;
    r.p = quietPatch();
    r.p.dub = 0.9f;
    r.p.dubTime = 0; // 1/16 at 120: 6000 samples
    std::vector<float> l (12000, 0.0f), rr (12000, 0.0f);
    l[0] = rr[0] = 0.5f;
    // With dub 0.9 over 12000 samples, the impulse goes around the 6000-sample line twice and
    // leaves repeats in the line before frys is set.
    r.block (l.data(), rr.data(), 12000);
    // line now holds the impulse; freeze and listen
    r.p.frys = true;
    r.p.dub = 0.0f;
    std::vector<float> a (6000, 0.0f), b (6000, 0.0f);
    // 6000 samples is one full pass of the 1/16 line, so the frozen loop plays through exactly
    // once per block.
    r.block (a.data(), b.data(), 6000);
    float peak = 0;
    for (float v : a) peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.05f); // the frozen loop keeps playing though dub is 0
    std::vector<float> a2 (6000, 0.0f), b2 (6000, 0.0f);
    r.block (a2.data(), b2.data(), 6000);
    float peak2 = 0;
    for (float v : a2) peak2 = std::max (peak2, std::abs (v));
    EXPECT_NEAR (peak2, peak, 0.02f * peak); // and does not die away
}

TEST (ChainRobustness, RatesAndBlockSizesStayFiniteAndBounded)
{
    kvtest::Noise n;
    for (double sr : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Rig r (sr);
        // The echo lines follow the same 4.2f × rate + 8 formula at every rate.
        EXPECT_EQ ((int) r.e->echoLine[0].size(), (int) (4.2f * (float) sr) + 8);
        int variant = 0;
        // One rig runs through every block size, with the patch rewritten each time, so state from
        // one extreme setup carries into the next. variant gives each block size a different mix
        // of route, filter types, shaper, echo time and frys.
        for (int bs : { 1, 2, 7, 16, 17, 37, 511, 4096, 8192 })
        {
            ++variant;
            auto& p = r.p;
            p = kvtest::defaultPatch();
            p.route = variant % 4;
            p.f[0].type = variant % 7;
            p.f[1].type = (variant * 3) % 7;
            p.f[0].res = p.f[1].res = 1.0f;
            p.fb = 1.0f;
            p.grus = 0.8f;
            p.grusPos = variant % 3;
            p.grusType = variant % 4;
            p.dub = 0.9f;
            p.dubTime = variant % 6;
            p.frys = variant % 3 == 0;
            p.basLas = variant % 2 ? 120.0f : 0.0f;
            p.width = 2.0f;
            p.out = 2.0f;
            // All twelve mod slots are filled: source (s + variant) % 9, destination s + 1, and an
            // amount alternating between +1 and −1.
            for (int s = 0; s < 12; ++s)
                p.mod[s] = { (s + variant) % 9, s + 1 < 14 ? s + 1 : 13, (s % 2 ? -1.0f : 1.0f) };
            p.djup = 2.0f;
            // Runs at least 4096 frames and at least three blocks: bs 1 runs 4096 one-frame
            // blocks, and bs 8192 runs 24576 frames.
            const int total = std::max (bs * 3, 4096);
            std::vector<float> l ((size_t) bs), rr ((size_t) bs);
            for (int done = 0; done < total; done += bs)
            {
                for (int i = 0; i < bs; ++i) { l[(size_t) i] = n.next (4.0f); rr[(size_t) i] = n.next (4.0f); }
                r.block (l.data(), rr.data(), bs);
                for (int i = 0; i < bs; ++i)
                {
                    ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (rr[(size_t) i])) << sr << " " << bs;
                    ASSERT_LE (std::abs (l[(size_t) i]), kBound) << sr << " " << bs;
                    ASSERT_LE (std::abs (rr[(size_t) i]), kBound) << sr << " " << bs;
                }
            }
        }
    }
}

TEST (ChainRobustness, RecoversFromNonFiniteInput)
{
    Rig r;
    // Feedback, dub, bass lock and a follower-driven cutoff give the non-finite values many
    // stateful places where they could stay.
    r.p.fb = 0.7f;
    r.p.dub = 0.6f;
    r.p.basLas = 80.0f;
    r.p.mod[0] = { kv::srcFoljare, kv::dstCut1, 0.5f };
    std::vector<float> l (512), rr (512);
    kvtest::Noise n;
    for (int i = 0; i < 512; ++i) { l[(size_t) i] = n.next (0.5f); rr[(size_t) i] = n.next (0.5f); }
    // Puts a NaN and infinities of both signs at separate points in one block. Every later block
    // must come out finite.
    l[10] = std::numeric_limits<float>::quiet_NaN();
    rr[11] = std::numeric_limits<float>::infinity();
    l[300] = -std::numeric_limits<float>::infinity();
    r.block (l.data(), rr.data(), 512);
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 512; ++i) { l[(size_t) i] = n.next (0.5f); rr[(size_t) i] = n.next (0.5f); }
        r.block (l.data(), rr.data(), 512);
        float peak = 0;
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (rr[(size_t) i]));
            peak = std::max (peak, std::abs (l[(size_t) i]));
        }
        // A left peak above 0.01 shows that the chain recovered without falling silent.
        EXPECT_GT (peak, 0.01f);
    }
    // The stored voice, DC, tone, crossover and detector states must be finite as well as the
    // output, since stored state feeds every later sample.
    for (const auto& v : r.e->voices)
        for (float s : v.stage)
            EXPECT_TRUE (std::isfinite (s));
    for (const auto& c : r.e->ch)
        EXPECT_TRUE (std::isfinite (c.dcOut) && std::isfinite (c.toneLp) && std::isfinite (c.bassXover.s[0]));
    EXPECT_TRUE (std::isfinite (r.e->src.det.followEnv) && std::isfinite (r.e->src.det.kickPeak));
}

TEST (ChainPublish, CutoffsAndSources)
{
    Rig r;
    float l[64] = {}, rr[64] = {};
    // After one 64-frame block of silence with the default patch, the published cutoffs must be
    // 1200 and 2400 Hz, and the two rytm sources must read the same value.
    r.block (l, rr, 64);
    EXPECT_NEAR (r.e->cutHz[0], 1200.0f, 0.01f);
    EXPECT_NEAR (r.e->cutHz[1], 2400.0f, 0.01f);
    EXPECT_EQ (r.e->sources[kv::srcRytm1], r.e->sources[kv::srcRytm2]);

    // smoothing: a jump of the cutoff moves over about 4 ms in the log domain
    r.p.f[0].cut = 4800.0f;
    r.block (l, rr, 16);
    // Models a one-pole glide with a 4 ms time constant (192 samples at 48 kHz), stepped once for
    // the 16-frame block: c = 1 − e^(−16/192) ≈ 0.080. The target is two octaves above 1200 Hz, so
    // log2 of the cutoff should have moved by about 0.16.
    const float c = 1.0f - std::exp (-16.0f / (0.004f * 48000.0f));
    EXPECT_NEAR (std::log2 (r.e->cutHz[0]), std::log2 (1200.0f) + c * 2.0f, 1e-4f);
}

TEST (ChainBlocks, EmptyBlockAndUnpreparedEngine)
{
    Rig r;
    kv::startBlock (*r.e, r.t, 0);
    // A zero-length block with null buffers must return without touching them.
    kv::renderBlock (*r.e, r.p, nullptr, nullptr, 0);
    auto raw = std::make_unique<kv::Engine>(); // never prepared: passes through
    float l[3] = { 0.1f, 0.2f, 0.3f }, rr[3] = { 0.4f, 0.5f, 0.6f };
    kv::renderBlock (*raw, r.p, l, rr, 3);
    // The unprepared engine leaves the samples as they were, so l[2] stays 0.3.
    EXPECT_EQ (l[2], 0.3f);
}

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
TEST (ChainBlocks, FloatModeRestoredAfterTheBlock)
{
    Rig r;
    // MXCSR is read and written with its own intrinsics. The value in before is put back at the
    // end, so later tests run under the mode they started with.
    const unsigned int before = _mm_getcsr();
    _mm_setcsr (before & ~0x8040u); // flush-to-zero and denormals-are-zero off
    const unsigned int plain = _mm_getcsr();
    float l[40] = {}, rr[40] = {};
    l[3] = 1e-40f; // a denormal input
    r.block (l, rr, 40);
    // The block may change the float mode while it runs, but it must leave MXCSR exactly as it
    // found it, here with flush-to-zero and denormals-are-zero cleared.
    EXPECT_EQ (_mm_getcsr(), plain);
    _mm_setcsr (before);
}
#endif

#include "ChainReference.h"

// The engine's shortcuts (per-chunk coefficients, kept values, skipped idle
// stages) against the formulas worked out where they stand.
TEST (ChainReference, EngineMatchesStraightforwardChainBitForBit)
{
    kvtest::Noise n;
    std::vector<float> srcL, srcR;
    kvtest::demoLoop (srcL, srcR, 48000, 48000.0);

    // Runs 84 patch variants. The moduli on variant cycle at different rates, so the combinations
    // of route, filter types, on flags, shaper, feedback, dub, bass lock, LFO and mod slots change
    // from one variant to the next. Every fifth variant runs at 44.1 kHz.
    for (int variant = 0; variant < 84; ++variant)
    {
        const double sr = variant % 5 == 0 ? 44100.0 : 48000.0;
        Rig fast (sr), ref (sr);
        auto& p = fast.p;
        p.route = variant % 4;
        p.f[0].type = variant % 7;
        p.f[1].type = (variant / 4) % 7;
        p.f[0].on = variant % 11 != 3;
        p.f[1].on = variant % 13 != 5;
        p.grus = (float) (variant % 5) * 0.2f;
        p.grusPos = variant % 3;
        p.grusType = (variant / 3) % 4;
        p.fb = (float) (variant % 4) * 0.3f;
        p.dub = (float) (variant % 3) * 0.4f;
        p.basLas = variant % 2 ? 90.0f : 0.0f;
        p.magi = 0.3f;
        p.lfo[0].sync = variant % 2 == 0;
        p.lfo[0].shape = variant % 6;
        // variant % 13 slots each get a source, a destination and an amount of −0.3, 0 or 0.3,
        // chosen by s % 3. The remaining slots keep the default patch.
        for (int s = 0; s < variant % 13; ++s)
            p.mod[s] = { (s + variant) % 9, (s * 5 + variant) % 14, 0.3f * (float) ((s % 3) - 1) };

        for (auto* rig : { &fast, &ref })
        {
            rig->t.valid = rig->t.hasBpm = rig->t.hasPpq = true;
            rig->t.playing = variant % 2 == 1;
            rig->t.bpm = 124.0;
        }
        // ref takes the finished patch, so both engines start from identical settings.
        ref.p = p;

        std::vector<float> l1 (800), r1 (800), l2 (800), r2 (800);
        double ppq = 0.0;
        int pos = 0;
        for (int b = 0; b < 40; ++b)
        {
            // Block sizes run from 1 to 700 frames and vary with both block and variant, which
            // covers odd sizes and partial chunks.
            const int bs = 1 + (b * 37 + variant * 11) % 700;
            // Wraps to the start of the 48000-frame loop when the next block would run past its
            // end.
            if (pos + bs > 48000)
                pos = 0;
            // Halfway through, both patches change in the same way, so the smoothers glide and
            // frys may switch on mid-run.
            if (b == 20)
            {
                for (auto* pp : { &fast.p, &ref.p })
                {
                    pp->f[0].cut *= 1.7f;
                    pp->f[1].res = 0.9f;
                    pp->grus += 0.1f;
                    pp->frys = variant % 3 == 1;
                }
            }
            for (int i = 0; i < bs; ++i)
            {
                // Noise is added to the left only. It is drawn once and copied into both buffers,
                // so fast and ref get identical input.
                l1[(size_t) i] = l2[(size_t) i] = srcL[(size_t) (pos + i)] + n.next (0.01f);
                r1[(size_t) i] = r2[(size_t) i] = srcR[(size_t) (pos + i)];
            }
            pos += bs;
            fast.t.ppq = ref.t.ppq = ppq;
            // The reported position advances by the block length at 124 bpm, as for a host that
            // plays continuously.
            ppq += bs * 124.0 / 60.0 / sr;

            fast.block (l1.data(), r1.data(), bs);
            // ref repeats Rig::block by hand, with referenceBlock in place of renderBlock, and
            // keeps the startBlock-first order.
            kv::startBlock (*ref.e, ref.t, bs);
            kvtest::referenceBlock (*ref.e, ref.p, l2.data(), r2.data(), bs);

            ASSERT_EQ (0, std::memcmp (l1.data(), l2.data(), sizeof (float) * (size_t) bs)) << "variant " << variant << " block " << b;
            ASSERT_EQ (0, std::memcmp (r1.data(), r2.data(), sizeof (float) * (size_t) bs)) << "variant " << variant << " block " << b;
            // The published sources and cutoffs must match bitwise, as well as the audio.
            ASSERT_EQ (0, std::memcmp (fast.e->sources, ref.e->sources, sizeof (fast.e->sources)));
            ASSERT_EQ (0, std::memcmp (fast.e->cutHz, ref.e->cutHz, sizeof (fast.e->cutHz)));
        }
    }
}

// Without dub the echo taps only decide the sign of a sum that is exactly
// zero, so the engine reads them for such sums alone. Silence of both signs
// after a burst, once every state has died away to zero while the line still
// holds taps of both signs, must still give what the straightforward chain
// gives, bit for bit: the output, the chain's states and the echo lines.
TEST (ChainReference, ZeroSumsWithoutDubMatchTheChain)
{
    // One routing setup: the route number, whether both filters are on, whether bass lock is set
    // at 90 Hz, and the feedback and dub amounts.
    struct Case
    {
        const char* name;
        int route;
        bool filters, bass;
        float fb, dub;
    };
    const Case cases[] = {
        { "filters off", 0, false, false, 0.0f, 0.0f },
        { "filters on", 0, true, false, 0.0f, 0.0f },
        { "feedback", 1, true, false, 0.6f, 0.0f },
        { "stereo", 2, true, false, 0.0f, 0.0f },
        { "split, bass lock", 3, true, true, 0.0f, 0.0f },
        { "with dub", 0, false, false, 0.0f, 0.4f },
    };
    kvtest::Noise n;
    for (const auto& c : cases)
    {
        Rig fast, ref;
        auto& p = fast.p;
        p = quietPatch();
        p.route = c.route;
        p.f[0].on = p.f[1].on = c.filters;
        p.basLas = c.bass ? 90.0f : 0.0f;
        p.fb = c.fb;
        p.dub = c.dub;
        p.dubTime = 5; // two beats: taps from before the states died away to zero
        ref.p = p;

        std::vector<float> l1 (700), r1 (700), l2 (700), r2 (700);
        int at = 0;
        // Runs until at least 90000 samples, past the second burst and its decay.
        for (int b = 0; at < 90000; ++b)
        {
            const int bs = 1 + (b * 53) % 700;
            for (int i = 0; i < bs; ++i, ++at)
            {
                // Noise bursts over the first 3000 samples and again from 70000 to 71000. At the
                // default 120 bpm two beats are 48000 samples, so taps from the first burst come
                // back between 48000 and 51000 while the input is zero.
                const bool burst = at < 3000 || (at >= 70000 && at < 71000);
                // Outside the bursts the input is a zero whose sign flips every 7 samples, with
                // the right channel always opposite the left.
                const float zero = (at / 7) % 2 ? -0.0f : 0.0f;
                l1[(size_t) i] = l2[(size_t) i] = burst ? n.next (0.5f) : zero;
                r1[(size_t) i] = r2[(size_t) i] = burst ? n.next (0.5f) : -zero;
            }
            fast.block (l1.data(), r1.data(), bs);
            kv::startBlock (*ref.e, ref.t, bs);
            kvtest::referenceBlock (*ref.e, ref.p, l2.data(), r2.data(), bs);
            ASSERT_EQ (0, std::memcmp (l1.data(), l2.data(), sizeof (float) * (size_t) bs)) << c.name << ", block " << b;
            ASSERT_EQ (0, std::memcmp (r1.data(), r2.data(), sizeof (float) * (size_t) bs)) << c.name << ", block " << b;
            // The signs of zeros stay inside the chain: its states and echo
            // lines must be the same too.
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto &f = fast.e->ch[ch], &r = ref.e->ch[ch];
                const float a[] = { f.dcPrev, f.dcOut, f.toneLp, f.echoLow }, e[] = { r.dcPrev, r.dcOut, r.toneLp, r.echoLow };
                ASSERT_EQ (0, std::memcmp (a, e, sizeof a)) << c.name << ", block " << b << ", channel " << ch;
                // Whole echo lines are compared, so a zero written with the other sign anywhere in
                // a line fails the test.
                ASSERT_EQ (0, std::memcmp (fast.e->echoLine[ch].data(), ref.e->echoLine[ch].data(), sizeof (float) * fast.e->echoLine[ch].size()))
                    << c.name << ", block " << b << ", channel " << ch;
            }
        }
    }
}

// Under flush-to-zero a smoothed value gliding to zero used to stop at about
// 1.4e-37, where its step c * (target - v) rounds to nothing: the feedback
// shaper then ran for ever after fb went to 0. Every smoother must reach its
// target exactly.
TEST (ChainSmoothing, EverySmootherSettlesExactlyOnZero)
{
    // Names one smoother, sets its patch field through set, and reads the engine's smoothed value
    // through the member pointer.
    struct Case
    {
        const char* name;
        void (*set) (kv::Patch&, float);
        float kv::Smoothed::*value;
    };
    const Case cases[] = {
        { "fb", [] (kv::Patch& p, float v) { p.fb = v; }, &kv::Smoothed::fb },
        { "grit", [] (kv::Patch& p, float v) { p.grus = v; }, &kv::Smoothed::grit },
        { "dub", [] (kv::Patch& p, float v) { p.dub = v; }, &kv::Smoothed::dub },
        { "res1", [] (kv::Patch& p, float v) { p.f[0].res = v; }, &kv::Smoothed::res1 },
        { "res2", [] (kv::Patch& p, float v) { p.f[1].res = v; }, &kv::Smoothed::res2 },
        { "morph1", [] (kv::Patch& p, float v) { p.f[0].morph = v; }, &kv::Smoothed::morph1 },
        { "morph2", [] (kv::Patch& p, float v) { p.f[1].morph = v; }, &kv::Smoothed::morph2 },
        { "width", [] (kv::Patch& p, float v) { p.width = v; }, &kv::Smoothed::width },
        { "mix", [] (kv::Patch& p, float v) { p.mix = v; }, &kv::Smoothed::mix },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.p = quietPatch();
        // Gliding up to 0.9 first gives the smoother a non-zero value to fall from.
        c.set (rig.p, 0.9f);
        std::vector<float> l (256, 0.0f), r (256, 0.0f);
        rig.block (l.data(), r.data(), 256);
        c.set (rig.p, 0.0f);
        for (int b = 0; b < 200; ++b) // about 1.1 s: far more than the glide down to the smallest floats takes
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            rig.block (l.data(), r.data(), 256);
        }
        // The value is read through the member pointer and compared exactly, so a value stuck at a
        // tiny non-zero float fails.
        const float v = rig.e->smoothed.*(c.value);
        EXPECT_EQ (0.0f, v) << c.name << " stays at " << v;
    }
}
