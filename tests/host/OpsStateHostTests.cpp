// A state made by the whole-setting operations (a factory preset, a dice, a
// stored B, a glide position and an editor scale) travels through a real LV2
// host: a lilv host restores it into the built bundle, saves it again, and a
// fresh instance restored from that save holds the same parameters, name,
// index, scale and B and plays the same.
//
// The chunk is made by the processor in this process (the host cannot dice);
// everything after that goes through the bundle and the LV2 state interface.

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

#include "Lv2TestHost.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace kvhost;

constexpr int kBlock = 256;

/** Renders a test signal through the instance in blocks, without parameter
    messages; each block's left output followed by its right. */
std::vector<float> render (Instance& inst, int numBlocks)
{
    std::vector<float> result, inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const double t = (double) (b * kBlock + i) / kRate;
            inL[(size_t) i] = (float) (0.4 * std::sin (2.0 * M_PI * 110.0 * t) + 0.2 * std::sin (2.0 * M_PI * 2750.0 * t));
            inR[(size_t) i] = (float) (0.4 * std::sin (2.0 * M_PI * 165.0 * t + 0.5));
        }
        inst.run (inL.data(), inR.data(), kBlock, outL.data(), outR.data());
        result.insert (result.end(), outL.begin(), outL.end());
        result.insert (result.end(), outR.begin(), outR.end());
    }
    return result;
}

/** The chunk's XML inside a stored state string (JUCE's base-64 form of the chunk). */
std::unique_ptr<juce::XmlElement> xmlOf (const StateStore& store)
{
    const auto it = store.find (kStateKey);
    if (it == store.end())
        return nullptr;
    juce::MemoryBlock chunk;
    if (! chunk.fromBase64Encoding (juce::String::fromUTF8 (it->second.value.c_str())))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

/** "" when every PARAM value of a and b agrees within rel; otherwise the differences. */
std::string paramDiff (const juce::XmlElement& a, const juce::XmlElement& b, double rel)
{
    std::string out;
    int count = 0;
    for (auto* pa : a.getChildWithTagNameIterator ("PARAM"))
    {
        ++count;
        const auto id = pa->getStringAttribute ("id");
        auto* pb = b.getChildByAttribute ("id", id);
        const double va = pa->getDoubleAttribute ("value");
        const double vb = pb != nullptr ? pb->getDoubleAttribute ("value") : std::nan ("");
        if (! (std::abs (va - vb) <= rel * std::abs (va)))
            out += id.toStdString() + " " + std::to_string (va) + " vs " + std::to_string (vb) + "; ";
    }
    if (count != 111)
        out += "PARAM count " + std::to_string (count);
    return out;
}

struct OpsStateHost : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (OpsStateHost, OperationsStateTravelsThroughTheHostIntoAFreshInstance)
{
    ASSERT_NE (world().plugin, nullptr) << "no plug-in " << kUri << " under " << KV_LV2_DIR;

    // The state, made by the operations.
    juce::MemoryBlock chunk;
    {
        KvorProcessor proc;
        proc.applyFactory (187);
        proc.dice (KvorProcessor::Rorelse);
        proc.storeB();
        proc.dice (KvorProcessor::Filter1);
        proc.setParam ("glid", 0.45f);
        proc.setUiScale (0.8f);
        proc.getStateInformation (chunk);
    }
    const auto made = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (made, nullptr);
    ASSERT_EQ (made->getStringAttribute ("name"), juce::String::fromUTF8 ("Gnisslande Ledning*"));
    ASSERT_TRUE (made->getStringAttribute ("b").isNotEmpty());

    // Into the bundle through the host, and saved again.
    const auto text = chunk.toBase64Encoding().toStdString();
    Instance first (kBlock);
    ASSERT_NE (first.instance, nullptr);
    ASSERT_EQ (first.restoreState (stateWithString (text)), LV2_STATE_SUCCESS);
    const auto saved = first.saveState();
    const auto xmlFirst = xmlOf (saved);
    ASSERT_NE (xmlFirst, nullptr);

    // A fresh instance restored from the host's save.
    Instance fresh (kBlock), twin (kBlock);
    ASSERT_NE (fresh.instance, nullptr);
    ASSERT_NE (twin.instance, nullptr);
    ASSERT_EQ (fresh.restoreState (saved), LV2_STATE_SUCCESS);
    ASSERT_EQ (twin.restoreState (saved), LV2_STATE_SUCCESS);
    const auto xmlFresh = xmlOf (fresh.saveState());
    ASSERT_NE (xmlFresh, nullptr);

    for (auto* attribute : { "name", "index", "uiScale", "b" })
    {
        EXPECT_EQ (xmlFirst->getStringAttribute (attribute), made->getStringAttribute (attribute)) << attribute;
        EXPECT_EQ (xmlFresh->getStringAttribute (attribute), made->getStringAttribute (attribute)) << attribute;
    }
    EXPECT_EQ (xmlFresh->getStringAttribute ("index"), "187");
    EXPECT_NEAR (xmlFresh->getDoubleAttribute ("uiScale"), 0.8, 1e-6);

    // Parameters: the same, up to the float step a value may take through a skewed range.
    EXPECT_EQ (paramDiff (*made, *xmlFirst, 1e-6), "");
    EXPECT_EQ (paramDiff (*xmlFirst, *xmlFresh, 1e-6), "");
    EXPECT_NEAR (xmlFresh->getChildByAttribute ("id", "glid")->getDoubleAttribute ("value"), 0.45, 1e-6);

    // Instances restored from the same save play the same, and the same as the one it was saved from.
    const auto a = render (fresh, 100), b = render (twin, 100), original = render (first, 100);
    EXPECT_EQ (a, b);
    float maxDiff = 0.0f, peak = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        maxDiff = std::max (maxDiff, std::abs (a[i] - original[i]));
        peak = std::max (peak, std::abs (a[i]));
    }
    EXPECT_GT (peak, 1e-3f);
    EXPECT_LE (maxDiff, 1e-5f);
}

} // namespace
