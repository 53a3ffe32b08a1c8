// A factory preset loaded the way a host loads it (the state held by the LV2
// bundle's host preset, restored while the editor is open) shows in the
// editor's browser exactly as if it had been chosen there, and leaves the
// editor's scale alone.

#include "EditorTestUtils.h"

#if ! defined (KV_LV2_BUNDLE_DIR)
 #error "KV_LV2_BUNDLE_DIR must name the built bundle"
#endif

namespace
{

/** The state chunk of the bundle's host preset for factory preset index. */
juce::MemoryBlock hostPresetChunk (int index)
{
    const auto file = juce::File (KV_LV2_BUNDLE_DIR).getChildFile ("presets/preset" + juce::String (index + 1).paddedLeft ('0', 3) + ".ttl");
    const auto text = file.loadFileAsString();
    const auto key = juce::String (":StateString> \"");
    const int at = text.indexOf (key);
    EXPECT_GE (at, 0) << file.getFullPathName();
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (text.substring (at + key.length()).upToFirstOccurrenceOf ("\"", false, false));
    return chunk;
}

using HostPreset = kvtest::EditorFixture;

} // namespace

TEST_F (HostPreset, ShowsInTheBrowserLikeAChoiceInTheEditor)
{
    open ("en");
    proc.setUiScale (0.8f);
    proc.storeB();
    ASSERT_TRUE (proc.getHasB());

    // index, category as the English editor shows it, entry of the preset box
    const std::vector<std::tuple<int, juce::String, juce::String>> cases {
        { 138, "PUMP", juce::String::fromUTF8 ("39  Sned Tunnel") },
        { 0, "DJ SWEEP", juce::String::fromUTF8 ("01  Ångande Våg") },
        { 299, "CHAOS", juce::String::fromUTF8 ("50  Droppande Kittel") },
    };
    for (const auto& [index, category, entry] : cases)
    {
        const auto chunk = hostPresetChunk (index);
        proc.setStateInformation (chunk.getData(), (int) chunk.getSize());
        tick();

        auto& c = content();
        EXPECT_EQ (proc.getPresetIndex(), index);
        EXPECT_EQ (c.categoryBox.getText(), category) << index;
        EXPECT_EQ (c.presetBox.getSelectedId(), index + 1) << index;
        EXPECT_EQ (c.presetBox.getText(), entry) << index;
        EXPECT_FALSE (proc.getHasB()) << index;
        EXPECT_FLOAT_EQ (proc.getUiScale(), 0.8f) << index;

        // The same as choosing it in the editor.
        KvorProcessor chosen;
        chosen.applyFactory (index);
        for (auto* p : chosen.params)
            EXPECT_EQ (proc.getParam (p->paramID), chosen.getParam (p->paramID)) << index << " " << p->paramID;
    }
}
