// What a host sends is what plays: automation sent as patch:Set is heard in
// the block it arrives with, renders faster than real time are repeatable and
// equal to setting the same values through the processor block by block.
//
// A lilv host runs the built bundle as fast as it can; the reference is a
// processor in this process, given the same values the way the LV2 client
// gives them (setValueNotifyingHost with the normalised value).

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

#include "Lv2TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace kvhost;

using Values = std::vector<std::pair<std::string, float>>;

struct HostTruth : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};

/** A stereo test signal rich in overtones: a 110 Hz saw and low noise. */
void testSignal (size_t n, std::vector<float>& l, std::vector<float>& r)
{
    l.resize (n);
    r.resize (n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
        const double ph = std::fmod ((double) i * 110.0 / kRate, 1.0);
        l[i] = (float) (0.5 * (2.0 * ph - 1.0)) + 0.1f * noise;
        r[i] = (float) (0.4 * std::sin (2.0 * M_PI * 165.0 * (double) i / kRate)) + 0.1f * noise;
    }
}

/** A setting where nothing modulates the swept controls. */
Values plainSetting()
{
    Values v { { "f1On", 1.0f }, { "f1Type", 0.0f }, { "f1Res", 0.4f }, { "f2On", 0.0f }, { "route", 0.0f },
               { "fb", 0.0f }, { "grus", 0.0f }, { "dub", 0.0f }, { "basLas", 0.0f }, { "glid", 0.0f } };
    for (int s = 1; s <= 12; ++s)
        v.emplace_back ("m" + std::to_string (s) + "Src", 0.0f);
    return v;
}

/** The automation of block k: mix and f1Cut as raised cosines (period 1 s), one step per block. */
Values sweepAt (int block, int blockSize, bool withSetting)
{
    const double t = (double) block * blockSize / kRate;
    const double c = 0.5 - 0.5 * std::cos (2.0 * M_PI * t);
    Values v = withSetting ? plainSetting() : Values {};
    v.emplace_back ("mix", (float) c);
    v.emplace_back ("f1Cut", (float) (150.0 + 6000.0 * c));
    return v;
}

using Automation = std::function<Values (int block)>;

/** Renders through the bundle in a lilv host, the block's values sent as patch:Set with it. */
std::vector<float> renderLv2 (const std::vector<float>& l, const std::vector<float>& r, int blockSize, const Automation& values)
{
    Instance inst (blockSize);
    EXPECT_NE (inst.instance, nullptr);
    if (inst.instance == nullptr)
        return {};
    std::vector<float> out (2 * l.size());
    std::vector<float> ol ((size_t) blockSize), orr ((size_t) blockSize);
    for (size_t pos = 0, k = 0; pos < l.size(); pos += (size_t) blockSize, ++k)
    {
        const int n = (int) std::min ((size_t) blockSize, l.size() - pos);
        inst.setParams (values ((int) k));
        inst.run (l.data() + pos, r.data() + pos, n, ol.data(), orr.data());
        std::copy (ol.begin(), ol.begin() + n, out.begin() + (ptrdiff_t) pos);
        std::copy (orr.begin(), orr.begin() + n, out.begin() + (ptrdiff_t) (l.size() + pos));
    }
    return out;
}

/** Sets a plain value the way the LV2 client does for a patch:Set. */
void hostSet (KvorProcessor& proc, const std::string& id, float value)
{
    auto* p = proc.params[proc.indexOf (id)];
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Renders through a processor in this process, the block's values set just before it. */
std::vector<float> renderProcessor (const std::vector<float>& l, const std::vector<float>& r, int blockSize, const Automation& values)
{
    KvorProcessor proc;
    proc.setRateAndBufferSizeDetails (kRate, blockSize);
    proc.prepareToPlay (kRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out (2 * l.size());
    for (size_t pos = 0, k = 0; pos < l.size(); pos += (size_t) blockSize, ++k)
    {
        const int n = (int) std::min ((size_t) blockSize, l.size() - pos);
        for (const auto& [id, v] : values ((int) k))
            hostSet (proc, id, v);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, l.data() + pos, n);
        buffer.copyFrom (1, 0, r.data() + pos, n);
        proc.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (ptrdiff_t) pos);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, out.begin() + (ptrdiff_t) (l.size() + pos));
    }
    return out;
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto m = std::mismatch (a.begin(), a.end(), b.begin(), b.end());
    return (size_t) (m.first - a.begin());
}

//==============================================================================
TEST_F (HostTruth, AutomationSentEveryBlockIsHeardInItsBlockAndRendersRepeatably)
{
    ASSERT_NE (world().plugin, nullptr) << "no plug-in " << kUri << " under " << KV_LV2_DIR;

    constexpr int block = 256;
    const size_t n = (size_t) (4.0 * kRate);
    std::vector<float> l, r;
    testSignal (n, l, r);

    const Automation sweep = [] (int k) { return sweepAt (k, block, k == 0); };
    const auto first = renderLv2 (l, r, block, sweep);
    const auto second = renderLv2 (l, r, block, sweep);
    const auto reference = renderProcessor (l, r, block, sweep);
    ASSERT_EQ (first.size(), 2 * n);
    EXPECT_EQ (firstDifference (first, second), first.size()) << "two fast renders differ";
    EXPECT_EQ (firstDifference (first, reference), first.size()) << "the host render differs from the values set block by block";

    // The reference hears each step in its own block: the same values one
    // block late change every block whose value moved.
    const Automation late = [] (int k) { return sweepAt (std::max (0, k - 1), block, k == 0); };
    const auto lagged = renderProcessor (l, r, block, late);
    int moved = 0, heard = 0;
    for (size_t k = 1; k * block < n; ++k)
    {
        if (sweepAt ((int) k, block, false) == sweepAt ((int) k - 1, block, false))
            continue;
        ++moved;
        const size_t at = k * block;
        bool differs = false;
        for (size_t i = at; i < std::min (n, at + block) && ! differs; ++i)
            differs = reference[i] != lagged[i] || reference[n + i] != lagged[n + i];
        heard += differs ? 1 : 0;
    }
    EXPECT_GT (moved, 700);
    EXPECT_EQ (heard, moved);

    // And the sweep is really there in every one of the four cycles: the
    // output is the input where the mix is near 0 and far from it where the
    // mix is near 1.
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        double dry = 0.0, wet = 0.0;
        for (size_t i = 0; i < (size_t) (0.04 * kRate); ++i)
        {
            const size_t low = (size_t) ((cycle + 0.01) * kRate) + i, high = (size_t) ((cycle + 0.48) * kRate) + i;
            dry += std::abs (first[low] - l[low]);
            wet += std::abs (first[high] - l[high]);
        }
        EXPECT_LT (dry, 0.05 * wet) << "cycle " << cycle;
    }
}

//==============================================================================
// Tempo sync from what hosts send.

constexpr double kBpm = 128.0;

/** A setting where LFO 1, synced at 1/4, moves the volume by half and nothing else moves. */
Values syncedLfoOnVolume()
{
    Values v = plainSetting();
    for (auto& [id, value] : v)
        if (id == "f1On")
            value = 0.0f;
    v.insert (v.end(), { { "lfo1Sync", 1.0f }, { "lfo1Beats", 2.0f }, { "lfo1Shape", 0.0f }, { "m1Src", 1.0f },
                         { "m1Dst", 10.0f }, { "m1Amt", 0.5f }, { "djup", 1.0f }, { "mix", 1.0f }, { "width", 1.0f },
                         { "out", 1.0f }, { "eu1On", 0.0f }, { "eu2On", 0.0f }, { "eu3On", 0.0f } });
    return v;
}

using TimeEvents = std::function<std::vector<Instance::TimeField> (int block, double seconds)>;

/** Renders a steady 1 kHz tone with the setting in the first block and the
    host's time:Position objects as events gives them (none for an empty list). */
std::vector<float> renderWithTime (int blockSize, double seconds, const TimeEvents& events, const Values& setting)
{
    Instance inst (blockSize);
    EXPECT_NE (inst.instance, nullptr);
    if (inst.instance == nullptr)
        return {};
    const size_t n = (size_t) (seconds * kRate);
    std::vector<float> in ((size_t) blockSize), out (n), ol ((size_t) blockSize), orr ((size_t) blockSize);
    for (size_t pos = 0, k = 0; pos < n; pos += (size_t) blockSize, ++k)
    {
        const int m = (int) std::min ((size_t) blockSize, n - pos);
        for (int i = 0; i < m; ++i)
            in[(size_t) i] = (float) (0.3 * std::sin (2.0 * M_PI * 1000.0 * (double) (pos + (size_t) i) / kRate));
        const auto position = events ((int) k, (double) pos / kRate);
        const auto values = k == 0 ? setting : Values {};
        if (position.empty())
            inst.setParams (values);
        else
            inst.setEvents (position, values);
        inst.run (in.data(), in.data(), m, ol.data(), orr.data());
        std::copy (ol.begin(), ol.begin() + m, out.begin() + (ptrdiff_t) pos);
    }
    return out;
}

/** The rate of the output's level movement between two times: rising
    crossings of the mean level of 5 ms windows, counted over whole cycles. */
double levelRate (const std::vector<float>& out, double from, double to)
{
    constexpr size_t window = 240;
    std::vector<double> level;
    for (size_t i = (size_t) (from * kRate); i + window <= std::min (out.size(), (size_t) (to * kRate)); i += window)
    {
        double sum = 0.0;
        for (size_t j = i; j < i + window; ++j)
            sum += (double) out[j] * out[j];
        level.push_back (std::sqrt (sum / window));
    }
    if (level.size() < 3)
        return 0.0;
    double mean = 0.0;
    for (auto v : level)
        mean += v / (double) level.size();
    std::vector<double> crossings;
    for (size_t i = 1; i < level.size(); ++i)
        if (level[i - 1] < mean && level[i] >= mean)
            crossings.push_back ((double) (i - 1) + (mean - level[i - 1]) / (level[i] - level[i - 1]));
    if (crossings.size() < 2)
        return 0.0;
    const double seconds = (crossings.back() - crossings.front()) * (double) window / kRate;
    return (double) (crossings.size() - 1) / seconds;
}

/** Bar and beat within the bar (4/4) of a musical position in beats. */
std::pair<double, double> barAndBeat (double beats)
{
    const double bar = std::floor (beats / 4.0);
    return { bar, beats - 4.0 * bar };
}

std::vector<Instance::TimeField> ardourPosition (double seconds, double beats, double bpm)
{
    // As Ardour sends it: no absolute beat.
    const auto [bar, beat] = barAndBeat (beats);
    return { { LV2_TIME__frame, std::round (seconds * kRate) }, { LV2_TIME__speed, 1.0 }, { LV2_TIME__bar, bar },
             { LV2_TIME__barBeat, beat }, { LV2_TIME__beatUnit, 4.0 }, { LV2_TIME__beatsPerBar, 4.0 },
             { LV2_TIME__beatsPerMinute, bpm } };
}

std::vector<Instance::TimeField> jalvPosition (double seconds, double beats, double bpm)
{
    // As jalv sends it: with the absolute beat.
    auto p = ardourPosition (seconds, beats, bpm);
    p.emplace_back (LV2_TIME__beat, beats);
    return p;
}

TEST_F (HostTruth, SyncedLfoFollowsTheTempoWhateverPositionTheHostSends)
{
    ASSERT_NE (world().plugin, nullptr);
    constexpr int block = 256;
    const double expected = kBpm / 60.0; // one cycle a beat: 2.13 Hz

    struct Case
    {
        const char* host;
        TimeEvents events;
    };
    // Hosts send a position when the transport starts or jumps, not with every block.
    const Case cases[] = {
        { "Ardour (bar and beat, no absolute beat)", [] (int k, double t) {
              return k % 50 == 0 ? ardourPosition (t, t * kBpm / 60.0, kBpm) : std::vector<Instance::TimeField> {}; } },
        { "jalv (with the absolute beat)", [] (int k, double t) {
              return k % 50 == 0 ? jalvPosition (t, t * kBpm / 60.0, kBpm) : std::vector<Instance::TimeField> {}; } },
        { "only once at the start", [] (int k, double t) {
              return k == 0 ? ardourPosition (t, 0.0, kBpm) : std::vector<Instance::TimeField> {}; } },
        { "playing, no position at all", [] (int k, double) {
              return k == 0 ? std::vector<Instance::TimeField> { { LV2_TIME__speed, 1.0 }, { LV2_TIME__beatsPerMinute, kBpm } }
                            : std::vector<Instance::TimeField> {}; } },
        { "frame only", [] (int k, double t) {
              return k % 50 == 0 ? std::vector<Instance::TimeField> { { LV2_TIME__frame, t * kRate }, { LV2_TIME__speed, 1.0 },
                                                                     { LV2_TIME__beatsPerMinute, kBpm } }
                                 : std::vector<Instance::TimeField> {}; } },
    };
    for (const auto& c : cases)
    {
        const auto out = renderWithTime (block, 4.0, c.events, syncedLfoOnVolume());
        EXPECT_NEAR (levelRate (out, 0.1, 4.0), expected, 0.01 * expected) << c.host;
    }
}

TEST_F (HostTruth, SyncedLfoFollowsATempoChangeMidWay)
{
    ASSERT_NE (world().plugin, nullptr);
    constexpr int block = 256;
    constexpr double change = 2.0, later = 96.0;
    const double beatsAtChange = change * kBpm / 60.0;
    const auto beatsAt = [=] (double t) { return t < change ? t * kBpm / 60.0 : beatsAtChange + (t - change) * later / 60.0; };
    const auto changeBlock = (int) std::ceil (change * kRate / block);

    for (const bool withBeat : { false, true })
    {
        const TimeEvents events = [&] (int k, double t) {
            if (k != 0 && k != changeBlock)
                return std::vector<Instance::TimeField> {};
            const double bpm = k == 0 ? kBpm : later;
            return withBeat ? jalvPosition (t, beatsAt (t), bpm) : ardourPosition (t, beatsAt (t), bpm);
        };
        const auto out = renderWithTime (block, 4.5, events, syncedLfoOnVolume());
        EXPECT_NEAR (levelRate (out, 0.1, change), kBpm / 60.0, 0.015 * kBpm / 60.0) << "before, with beat " << withBeat;
        EXPECT_NEAR (levelRate (out, change + 0.1, 4.5), later / 60.0, 0.015 * later / 60.0) << "after, with beat " << withBeat;
    }
}

TEST_F (HostTruth, ExtremeHostTimeKeepsTheOutputFinite)
{
    ASSERT_NE (world().plugin, nullptr);
    constexpr int block = 128;
    const double nan = std::nan ("");
    const std::vector<std::vector<Instance::TimeField>> reports = {
        { { LV2_TIME__speed, 1.0 }, { LV2_TIME__beatsPerMinute, 0.0 }, { LV2_TIME__beat, 3.0 } },
        { { LV2_TIME__speed, 1.0 }, { LV2_TIME__beatsPerMinute, -5.0 }, { LV2_TIME__beat, 1e300 } },
        { { LV2_TIME__speed, 1.0 }, { LV2_TIME__beatsPerMinute, nan }, { LV2_TIME__beat, -1e300 } },
        { { LV2_TIME__speed, 1.0 }, { LV2_TIME__beatsPerMinute, 1e20 }, { LV2_TIME__beat, nan } },
        { { LV2_TIME__speed, 1.0 }, { LV2_TIME__beatsPerMinute, 1e20 }, { LV2_TIME__bar, 9.0e17 }, { LV2_TIME__barBeat, 1e30 },
          { LV2_TIME__beatsPerBar, 1e30 }, { LV2_TIME__beatUnit, 0.0 } },
        { { LV2_TIME__speed, 1.0 }, { LV2_TIME__frame, -9.0e17 }, { LV2_TIME__beatsPerMinute, 999.0 } },
    };
    Values setting = syncedLfoOnVolume();
    setting.insert (setting.end(), { { "eu1On", 1.0f }, { "eu2On", 1.0f }, { "magi", 1.0f }, { "m2Src", 3.0f }, { "m2Dst", 0.0f },
                                     { "m2Amt", 0.5f }, { "m3Src", 8.0f }, { "m3Dst", 13.0f }, { "m3Amt", -0.5f },
                                     { "m4Src", 9.0f }, { "m4Dst", 11.0f }, { "m4Amt", 0.5f }, { "lfo2Sync", 1.0f },
                                     { "lfo2Shape", 5.0f }, { "m5Src", 2.0f }, { "m5Dst", 1.0f }, { "m5Amt", 0.5f } });
    const auto out = renderWithTime (block, 0.5, [&] (int k, double) { return reports[(size_t) k % reports.size()]; }, setting);
    ASSERT_FALSE (out.empty());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i]) && std::abs (out[i]) <= 1.0011696f) << i;
}

//==============================================================================
TEST_F (HostTruth, ARestoredStatePlaysFromItsFirstBlockAsItDoesLater)
{
    ASSERT_NE (world().plugin, nullptr);
    constexpr int block = 256;

    // A dub setting far from the one a new instance starts with, made through the host.
    StateStore state;
    {
        Instance maker (block);
        ASSERT_NE (maker.instance, nullptr);
        Values v = plainSetting();
        v.insert (v.end(), { { "f1Cut", 300.0f }, { "f1Res", 0.7f }, { "dub", 0.8f }, { "dubTime", 3.0f }, { "fb", 0.4f },
                             { "grus", 0.5f }, { "grusPos", 2.0f }, { "mix", 0.9f }, { "width", 1.6f }, { "out", 0.7f },
                             { "eu1On", 0.0f }, { "eu2On", 0.0f }, { "eu3On", 0.0f } });
        maker.setParams (v);
        std::vector<float> z ((size_t) block, 0.0f), ol ((size_t) block), orr ((size_t) block);
        maker.run (z.data(), z.data(), block, ol.data(), orr.data());
        state = maker.saveState();
    }

    const size_t n = (size_t) (0.5 * kRate);
    std::vector<float> l, r;
    testSignal (n, l, r);

    Instance fresh (block), warm (block);
    ASSERT_NE (fresh.instance, nullptr);
    ASSERT_NE (warm.instance, nullptr);
    ASSERT_EQ (fresh.restoreState (state), LV2_STATE_SUCCESS);
    ASSERT_EQ (warm.restoreState (state), LV2_STATE_SUCCESS);

    // The warm one has played half a second of silence since the restore.
    std::vector<float> silence (n, 0.0f), sl, sr;
    warm.render (silence, silence, sl, sr, block);

    std::vector<float> aL, aR, bL, bR;
    fresh.render (l, r, aL, aR, block);
    warm.render (l, r, bL, bR, block);
    float diff = 0.0f, peak = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        diff = std::max ({ diff, std::abs (aL[i] - bL[i]), std::abs (aR[i] - bR[i]) });
        peak = std::max (peak, std::abs (bL[i]));
    }
    EXPECT_GT (peak, 0.05f);
    EXPECT_LT (diff, 1e-5f * peak) << "the first blocks after a restore glide";
}

//==============================================================================
// The host is told the values the plug-in runs.

/** The plain parameter values inside the instance's state. */
std::map<std::string, float> stateValues (Instance& inst)
{
    std::map<std::string, float> v;
    juce::MemoryBlock chunk;
    const auto store = inst.saveState();
    const auto it = store.find (kStateKey);
    if (it == store.end() || ! chunk.fromBase64Encoding (juce::String::fromUTF8 (it->second.value.c_str())))
        return v;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
            v[p->getStringAttribute ("id").toStdString()] = (float) p->getDoubleAttribute ("value");
    return v;
}

std::string valueDiff (const std::map<std::string, float>& expected, const std::map<std::string, float>& seen)
{
    std::string out;
    for (const auto& [id, v] : expected)
    {
        const auto it = seen.find (id);
        if (it == seen.end())
            out += id + " not sent; ";
        else if (std::abs (it->second - v) > 1e-5f * std::max (1.0f, std::abs (v)))
            out += id + " " + std::to_string (it->second) + " instead of " + std::to_string (v) + "; ";
    }
    return out;
}

TEST_F (HostTruth, TheHostIsToldTheRunningValuesAfterInstantiationAndRestore)
{
    ASSERT_NE (world().plugin, nullptr);
    constexpr int block = 64;
    std::vector<float> z ((size_t) block, 0.0f), ol ((size_t) block), orr ((size_t) block);

    Instance inst (block);
    ASSERT_NE (inst.instance, nullptr);
    inst.run (z.data(), z.data(), block, ol.data(), orr.data());
    auto view = inst.sentValues(); // what a host shows after the first block
    EXPECT_EQ (view.size(), 111u);
    const auto running = stateValues (inst);
    ASSERT_EQ (running.size(), 111u);
    EXPECT_EQ (valueDiff (running, view), "");

    // Nothing new: nothing sent.
    inst.run (z.data(), z.data(), block, ol.data(), orr.data());
    EXPECT_TRUE (inst.sentValues().empty());

    // A restored state: the host hears every value that changed.
    StateStore other;
    {
        Instance maker (block);
        ASSERT_NE (maker.instance, nullptr);
        maker.setParams ({ { "f1Cut", 432.0f }, { "route", 3.0f }, { "dub", 0.5f }, { "m7Src", 4.0f }, { "m7Amt", -0.3f }, { "out", 1.5f } });
        maker.run (z.data(), z.data(), block, ol.data(), orr.data());
        other = maker.saveState();
    }
    ASSERT_EQ (inst.restoreState (other), LV2_STATE_SUCCESS);
    inst.run (z.data(), z.data(), block, ol.data(), orr.data());
    for (const auto& [id, v] : inst.sentValues())
        view[id] = v;
    const auto restored = stateValues (inst);
    EXPECT_NEAR (restored.at ("f1Cut"), 432.0f, 0.01f);
    EXPECT_EQ (valueDiff (restored, view), "");
}

//==============================================================================
TEST_F (HostTruth, ReactivatedInstancePlaysLikeANewOne)
{
    // Hosts re-activate an instance to reset it (Ardour before every export):
    // after that it must play exactly as a new instance does, whatever it
    // played before.
    ASSERT_NE (world().plugin, nullptr);
    constexpr int block = 256;
    const size_t n = (size_t) (0.5 * kRate);
    std::vector<float> l, r;
    testSignal (n, l, r);

    Instance used (block), fresh (block);
    ASSERT_NE (used.instance, nullptr);
    ASSERT_NE (fresh.instance, nullptr);
    std::vector<float> oL, oR, aL, aR, bL, bR;
    used.render (r, l, oL, oR, block); // something else first: states, echo, clock
    lilv_instance_deactivate (used.instance);
    lilv_instance_activate (used.instance);

    used.render (l, r, aL, aR, block);
    fresh.render (l, r, bL, bR, block);
    EXPECT_EQ (firstDifference (aL, bL), aL.size());
    EXPECT_EQ (firstDifference (aR, bR), aR.size());
}

} // namespace
