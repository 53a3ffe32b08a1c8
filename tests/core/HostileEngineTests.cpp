// The engine under values it should never see: huge input samples, controls
// that are not numbers, states that turned non-finite. It must stay finite and
// bounded, and be clean again by the next block.

#include <gtest/gtest.h>
#include "engine/Engine.h"
#include "engine/Matrix.h"
#include "ChainFixtures.h"
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
constexpr float kBound = 1.0011696f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Rig
{
    std::unique_ptr<kv::Engine> e = std::make_unique<kv::Engine>();
    kv::Patch p = kvtest::defaultPatch();
    kv::Transport t;
    kvtest::Noise noise;
    std::vector<float> l = std::vector<float> (512), r = std::vector<float> (512);

    Rig() { kv::prepare (*e, 48000.0); }

    /** One block of noise (with an optional hook on the input), processed. */
    void block (int n = 512, const std::function<void (float*, float*)>& input = {})
    {
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = noise.next (0.5f);
            r[(size_t) i] = noise.next (0.5f);
        }
        if (input)
            input (l.data(), r.data());
        kv::startBlock (*e, t, n);
        kv::renderBlock (*e, p, l.data(), r.data(), n);
    }

    /** True when the last block's n samples are all finite and within the limiter's bound. */
    bool clean (int n = 512) const
    {
        for (int i = 0; i < n; ++i)
            if (! (std::abs (l[(size_t) i]) <= kBound && std::abs (r[(size_t) i]) <= kBound))
                return false;
        return true;
    }

    float peak (int n = 512) const
    {
        float m = 0.0f;
        for (int i = 0; i < n; ++i)
            m = std::max ({ m, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
        return m;
    }
};

/** A setting that drives every state hard: feedback, echo, grit in the loop, bass lock, movement. */
kv::Patch busyPatch (int route, int type, int gritType, int gritPos)
{
    auto p = kvtest::defaultPatch();
    p.route = route;
    p.f[0].type = type;
    p.f[1].type = (type + 3) % 7;
    p.f[0].res = p.f[1].res = 0.9f;
    p.fb = 0.8f;
    p.dub = 0.7f;
    p.grus = 0.9f;
    p.grusType = gritType;
    p.grusPos = gritPos;
    p.basLas = 90.0f;
    p.mod[0] = { kv::srcFoljare, kv::dstCut1, 0.8f };
    p.mod[1] = { kv::srcKick, kv::dstDub, 0.5f };
    return p;
}

// One huge input sample (measured: -6e37 turned the output into NaN until the
// next prepare) on every route, filter type and grit place.
TEST (HostileEngine, HugeInputSamplesLeaveTheOutputFiniteAndBounded)
{
    const float samples[] = { -6.0e37f, 6.0e37f, 3.4e38f, -1.0e20f, 1.0e5f, kInf, -kInf, kNaN };
    for (float x : samples)
    {
        for (int variant = 0; variant < 28; ++variant)
        {
            Rig rig;
            rig.p = busyPatch (variant % 4, variant % 7, (variant / 7) % 4, variant % 3);
            rig.block();
            rig.block (512, [x] (float* l, float* r) { l[100] = x; r[101] = x; l[300] = r[300] = x; });
            SCOPED_TRACE (testing::Message() << "input " << x << " variant " << variant);
            EXPECT_TRUE (rig.clean());
            for (int b = 0; b < 8; ++b)
            {
                rig.block();
                ASSERT_TRUE (rig.clean()) << "block " << b;
            }
            EXPECT_GT (rig.peak(), 0.001f); // still sounding
        }
    }
}

// Controls that are not numbers reach the engine for one block (the processor
// never lets that happen; this is the engine's own last line). Measured before:
// NaN for ever, and with the vowel voice a read far outside its table.
TEST (HostileEngine, NonFiniteControlsForOneBlockRecoverByTheNextBlock)
{
    struct Case { const char* what; std::function<void (kv::Patch&, float)> set; };
    const Case cases[] = {
        { "cutoff 1", [] (kv::Patch& p, float v) { p.f[0].cut = v; } },
        { "resonance 1", [] (kv::Patch& p, float v) { p.f[0].res = v; } },
        { "vowel morph", [] (kv::Patch& p, float v) { p.f[0].type = 5; p.f[0].morph = v; } },
        { "vowel cutoff", [] (kv::Patch& p, float v) { p.f[1].type = 5; p.f[1].cut = v; } },
        { "feedback", [] (kv::Patch& p, float v) { p.fb = v; } },
        { "dub", [] (kv::Patch& p, float v) { p.dub = v; } },
        { "dub tone", [] (kv::Patch& p, float v) { p.dubTone = v; } },
        { "grit", [] (kv::Patch& p, float v) { p.grus = v; } },
        { "mix", [] (kv::Patch& p, float v) { p.mix = v; } },
        { "width", [] (kv::Patch& p, float v) { p.width = v; } },
        { "depth", [] (kv::Patch& p, float v) { p.djup = v; p.mod[2] = { kv::srcLfo1, kv::dstMorph2, 0.4f }; } },
        { "slot amount", [] (kv::Patch& p, float v) { p.mod[3] = { kv::srcLfo2, kv::dstRes1, v }; } },
        { "lfo rate", [] (kv::Patch& p, float v) { p.lfo[0].sync = false; p.lfo[0].rate = v; p.mod[4] = { kv::srcLfo1, kv::dstPan, 1.0f }; } },
        { "follower attack", [] (kv::Patch& p, float v) { p.folAtt = v; } },
        { "kick decay", [] (kv::Patch& p, float v) { p.kickDecay = v; } },
        { "step glide", [] (kv::Patch& p, float v) { p.stegGlide = v; p.mod[5] = { kv::srcSteg, kv::dstVol, 1.0f }; } },
        { "split", [] (kv::Patch& p, float v) { p.route = 3; p.splitHz = v; } },
        { "bass lock", [] (kv::Patch& p, float v) { p.basLas = v; } },
    };
    for (const auto& c : cases)
    {
        for (float bad : { kNaN, kInf, -kInf })
        {
            for (int route = 0; route < 4; ++route)
            {
                SCOPED_TRACE (testing::Message() << c.what << " = " << bad << ", route " << route);
                Rig rig;
                rig.p = busyPatch (route, 2, 2, 1);
                const auto good = rig.p;
                rig.block();
                c.set (rig.p, bad);
                rig.block();
                EXPECT_TRUE (rig.clean()); // the faulty block: finite samples kept, the rest silent
                rig.p = good;
                c.set (rig.p, 0.5f);
                for (int b = 0; b < 4; ++b)
                {
                    rig.block();
                    ASSERT_TRUE (rig.clean()) << "block " << b;
                }
            }
        }
    }
}

// A state that turned non-finite anyway (whatever the cause) is found at the
// end of its block and reset, echo line and comb buffers included.
TEST (HostileEngine, NonFiniteStatesAreResetWithinTheBlock)
{
    struct Case { const char* what; std::function<void (kv::Engine&, float)> poison; };
    const Case cases[] = {
        { "ladder stage", [] (kv::Engine& e, float v) { e.voices[0].stage[2] = v; } },
        { "formant", [] (kv::Engine& e, float v) { e.voices[2].formant[1][0] = v; } },
        { "comb buffer", [] (kv::Engine& e, float v) { for (auto& s : e.voices[1].combBuf) s = v; } },
        { "ring phase", [] (kv::Engine& e, float v) { e.voices[3].ringPhase = v; } },
        { "dc blocker", [] (kv::Engine& e, float v) { e.ch[0].dcOut = v; } },
        { "echo tone", [] (kv::Engine& e, float v) { e.ch[1].toneLp = v; } },
        { "echo line", [] (kv::Engine& e, float v) { for (auto& s : e.echoLine[0]) s = v; } },
        { "bass crossover", [] (kv::Engine& e, float v) { e.ch[1].bassXover.s[5] = v; } },
        { "split crossover", [] (kv::Engine& e, float v) { e.ch[0].splitXover.s[1] = v; } },
        { "kick detector", [] (kv::Engine& e, float v) { e.src.det.kickLp2 = v; } },
        { "follower", [] (kv::Engine& e, float v) { e.src.det.followEnv = v; } },
        { "smoothed cutoff", [] (kv::Engine& e, float v) { e.smoothed.cut2 = v; } },
        { "smoothed echo time", [] (kv::Engine& e, float v) { e.smoothed.echoDelay = v; } },
        { "step value", [] (kv::Engine& e, float v) { e.src.stepValue = v; } },
        { "lfo phase", [] (kv::Engine& e, float v) { e.src.lfoPhase[1] = v; } },
    };
    for (const auto& c : cases)
    {
        for (float bad : { kNaN, kInf })
        {
            for (int variant = 0; variant < 8; ++variant)
            {
                SCOPED_TRACE (testing::Message() << c.what << " = " << bad << ", variant " << variant);
                Rig rig;
                rig.p = busyPatch (variant % 4, variant % 2 ? 4 : 5, variant % 4, 1);
                rig.p.f[1].type = 4 + variant % 3;
                rig.p.lfo[1].sync = false;
                rig.p.mod[6] = { kv::srcLfo2, kv::dstWidth, 0.5f };
                rig.p.mod[7] = { kv::srcSteg, kv::dstMix, 0.2f };
                rig.p.frys = variant >= 4;
                rig.block();
                c.poison (*rig.e, bad);
                rig.block();
                EXPECT_TRUE (rig.clean());
                for (int b = 0; b < 4; ++b)
                {
                    rig.block();
                    ASSERT_TRUE (rig.clean()) << "block " << b;
                }
            }
        }
    }
}

} // namespace
