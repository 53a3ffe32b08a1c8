// A state made by the whole-setting operations (a preset load, a dice, a stored
// B, a glide position and a scale) restores into a fresh instance completely,
// and both instances then play the same.

#include "OpsFixture.h"

using namespace opsTest;

using OpsState = ProcessorTest;

TEST_F (OpsState, OperationsStateRestoresIntoAFreshInstance)
{
    proc->applyFactory (187);
    proc->dice (KvorProcessor::Rorelse);
    proc->storeB();
    proc->dice (KvorProcessor::Filter1); // A now differs from B
    proc->setParam ("glid", 0.45f);
    proc->setUiScale (0.8f);
    proc->timerCallback();

    const auto chunk = state (*proc);
    auto fresh = make();
    fresh->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (fresh->getPresetName(), juce::String::fromUTF8 ("Gnisslande Ledning*"));
    EXPECT_EQ (fresh->getPresetIndex(), 187);
    EXPECT_EQ (fresh->getUiScale(), 0.8f);
    EXPECT_EQ (diff (values (*fresh), values (*proc), 1e-6f), "");

    std::vector<float> b1, b2;
    ASSERT_TRUE (proc->getB (b1));
    ASSERT_TRUE (fresh->getB (b2));
    ASSERT_EQ (b1.size(), b2.size());
    for (size_t i = 0; i < b1.size(); ++i)
        EXPECT_NEAR (b2[i], b1[i], 5e-6 + 1e-7 * std::abs (b1[i])) << proc->params[(int) i]->paramID; // five decimals

    // Saved again, the fresh instance writes the same name, index, scale and B text.
    // (A parameter value may come back a float step away on a skewed range, so the
    // chunks are not always equal byte for byte.)
    const auto xml1 = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    const auto again = state (*fresh);
    const auto xml2 = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_TRUE (xml1 != nullptr && xml2 != nullptr);
    for (auto* attribute : { "name", "index", "uiScale", "b" })
        EXPECT_EQ (xml2->getStringAttribute (attribute), xml1->getStringAttribute (attribute)) << attribute;
    EXPECT_TRUE (xml1->getStringAttribute ("b").isNotEmpty());

    // Two fresh instances restored from the chunk play the same; the original plays
    // the same up to the float steps of the restored values.
    auto second = make();
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());
    proc->prepareToPlay (48000.0, 256);
    const auto a = render (*fresh, 80), b = render (*second, 80), original = render (*proc, 80);
    EXPECT_EQ (a, b);
    float maxDiff = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        maxDiff = std::max (maxDiff, std::abs (a[i] - original[i]));
    EXPECT_LE (maxDiff, 1e-5f);

    // The dice after a restore uses the restored preset's category again.
    fresh->dice (KvorProcessor::Grus);
    EXPECT_EQ (fresh->getPresetName(), juce::String::fromUTF8 ("Gnisslande Ledning*"));
}
