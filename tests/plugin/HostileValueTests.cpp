// Values from the host that are not numbers: a bad automation point or
// patch:Set must not reach the engine, must not be saved, and the sound must
// carry on. Huge input samples must not break the chain either.

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kBound = 1.0011696f;

/** Renders one second at 48 kHz in blocks of 480 (a noise input) and returns the count of samples that are not finite or above the limiter's bound. */
int renderSecond (KvorProcessor& p, float inputSample = 0.0f, int atSample = -1)
{
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    juce::Random rnd (7);
    int bad = 0;
    for (int b = 0; b < 100; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (c, i, 0.5f * (rnd.nextFloat() * 2.0f - 1.0f));
        if (b * 480 <= atSample && atSample < (b + 1) * 480)
            buffer.setSample (0, atSample - b * 480, inputSample);
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                bad += std::abs (buffer.getSample (c, i)) <= kBound ? 0 : 1;
    }
    return bad;
}

struct HostileValueTest : ::testing::Test
{
    KvorProcessor proc;

    void SetUp() override
    {
        proc.prepareToPlay (48000.0, 480);
        proc.setParam ("f1Type", 5.0f); // Vokal: a NaN morph once read far outside its vowel table
        proc.setParam ("fb", 0.5f);
        proc.setParam ("dub", 0.5f);
        proc.setParam ("grus", 0.6f);
        proc.setParam ("m1Src", 1.0f);
        proc.setParam ("m1Amt", 0.4f);
        proc.timerCallback();
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *proc.params[proc.indexOf (id)]; }

    juce::String savedText()
    {
        juce::MemoryBlock m;
        proc.getStateInformation (m);
        return juce::String::fromUTF8 ((const char*) m.getData() + 8, (int) m.getSize() - 9);
    }
};

// Measured: one NaN patch:Set on any of these, then normal values again, gave
// NaN output for ever and a NaN in the saved project.
TEST_F (HostileValueTest, NonFiniteValueFromTheHostIsIgnored)
{
    const char* const ids[] = { "f1Cut", "f1Res", "f1Morph", "fb", "dub", "mix", "djup", "m1Amt", "out",
                                "f1Type", "route", "f1On", "frys", "lfo1Rate", "eu1Steps", "basLas" };
    // The host's two ways in: the framework's LV2 client calls setValueNotifyingHost
    // with the normalised value; the plain value arrives through setParam.
    enum Way { normalised, plain, direct };
    for (const char* id : ids)
    {
        for (float bad : { kNaN, kInf, -kInf })
        {
            for (Way way : { normalised, plain, direct })
            {
                SCOPED_TRACE (testing::Message() << id << " = " << bad << " way " << (int) way);
                auto& p = param (id);
                const float before = proc.getParam (id);
                const float beforeNormalised = p.getValue();
                if (way == normalised)
                    p.setValueNotifyingHost (bad);
                else if (way == plain)
                    proc.setParam (id, bad);
                else
                    static_cast<juce::AudioProcessorParameter&> (p).setValue (bad);

                EXPECT_TRUE (std::isfinite (p.getValue()));
                if (std::isnan (bad))
                {
                    EXPECT_EQ (proc.getParam (id), before);
                    EXPECT_EQ (p.getValue(), beforeNormalised);
                }
                proc.timerCallback();
                EXPECT_EQ (renderSecond (proc), 0);
                const auto text = savedText();
                EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;

                p.setValueNotifyingHost (beforeNormalised); // normal values again
                proc.timerCallback();
                EXPECT_EQ (renderSecond (proc), 0);
            }
        }
    }
}

TEST_F (HostileValueTest, LastGoodValueIsKeptAfterAChange)
{
    proc.setParam ("f1Cut", 444.0f);
    param ("f1Cut").setValueNotifyingHost (kNaN);
    EXPECT_NEAR (proc.getParam ("f1Cut"), 444.0f, 0.01f);
    proc.setParam ("f1Cut", 5000.0f);
    EXPECT_NEAR (proc.getParam ("f1Cut"), 5000.0f, 0.5f);
}

// Measured: one input sample around -6e37 gave NaN output until the next prepare.
TEST_F (HostileValueTest, HugeOrNonFiniteInputSampleRecovers)
{
    for (const char* type : { "0", "2" }) // Varm, Vik
    {
        proc.setParam ("grusType", juce::String (type).getFloatValue());
        proc.setParam ("grusPos", 2.0f);
        proc.timerCallback();
        for (float x : { -6.0e37f, 6.0e37f, -3.4e38f, 1.0e12f, kInf, -kInf, kNaN })
        {
            SCOPED_TRACE (testing::Message() << "grit type " << type << ", input " << x);
            EXPECT_EQ (renderSecond (proc, x, 12345), 0);
            EXPECT_EQ (renderSecond (proc), 0);
        }
    }
}

// A host's play head may report any tempo and position: they are limited
// where they enter, so the output stays finite and (in the sanitizer build)
// no conversion overflows.
TEST_F (HostileValueTest, ExtremeHostTimeFromThePlayHeadStaysDefined)
{
    struct Head : juce::AudioPlayHead
    {
        double bpm = 120.0, ppq = 0.0, barStart = 0.0;
        juce::int64 frame = 0;
        int which = 0; // 0: ppq, 1: frame only, 2: everything

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo p;
            p.setIsPlaying (true);
            p.setBpm (bpm);
            if (which != 1)
                p.setPpqPosition (ppq);
            if (which != 0)
                p.setTimeInSamples (frame);
            if (which == 2)
            {
                p.setPpqPositionOfLastBarStart (barStart);
                p.setBarCount (frame);
                p.setTimeSignature (TimeSignature { -7, 0 });
            }
            return p;
        }
    } head;

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr auto big = std::numeric_limits<juce::int64>::max(), small = std::numeric_limits<juce::int64>::min();
    proc.setParam ("lfo1Sync", 1.0f);
    proc.setParam ("eu1On", 1.0f);
    proc.setParam ("magi", 1.0f);
    proc.setParam ("m2Src", 8.0f);
    proc.setParam ("m2Amt", 0.5f);
    proc.setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (const double bpm : { 0.0, -5.0, nan, inf, 1e20, 1e300, 128.0 })
    {
        for (const double ppq : { 1e300, -1e300, nan, -inf, 9.3e18, -1.0 })
        {
            for (const juce::int64 frame : { big, small, (juce::int64) -1 })
            {
                for (const int which : { 0, 1, 2 })
                {
                    head.bpm = bpm;
                    head.ppq = ppq;
                    head.barStart = -ppq;
                    head.frame = frame;
                    head.which = which;
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 480; ++i)
                            buffer.setSample (c, i, 0.25f * std::sin (0.01f * (float) i));
                    proc.processBlock (buffer, midi);
                    const double clock = proc.pubPpq.load();
                    ASSERT_TRUE (std::isfinite (clock)) << bpm << " " << ppq << " " << frame << " " << which;
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 480; ++i)
                            ASSERT_LE (std::abs (buffer.getSample (c, i)), kBound) << bpm << " " << ppq << " " << frame << " " << which;
                }
            }
        }
    }
    proc.setPlayHead (nullptr);
}

} // namespace
