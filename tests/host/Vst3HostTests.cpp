// The built VST3 in a host made of the framework's own VST3 hosting code:
// it loads, a factory preset (the state held by the LV2 bundle's host preset)
// renders the same audio as kvor-render --preset N, and a state saved by one
// instance restores into another.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

#if ! defined (KV_VST3) || ! defined (KV_LV2_BUNDLE_DIR) || ! defined (KV_RENDER)
 #error "KV_VST3, KV_LV2_BUNDLE_DIR and KV_RENDER must be defined"
#endif

namespace
{

// Rate every instance is created and prepared at.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;   // kvor-render's block size
constexpr double kBpm = 128.0; // and its tempo

// Finds the plug-in types in the built bundle once and makes instances of the first.
struct Host
{
    juce::VST3PluginFormat format;
    // Filled by the constructor; if the bundle yields no type it stays empty and create returns
    // null.
    juce::OwnedArray<juce::PluginDescription> types;

    /** The bundle: KV_VST3 names its binary, <bundle>.vst3/Contents/<arch>-linux/<name>.so. */
    const juce::String bundle = juce::File (KV_VST3).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();

    Host() { format.findAllTypesForFile (types, bundle); }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        if (types.isEmpty())
            return nullptr;
        juce::String error;
        // A failure is recorded as a test failure with the framework's error text, and null is
        // returned.
        auto instance = format.createInstanceFromDescription (*types[0], kRate, kBlock, error);
        EXPECT_TRUE (instance != nullptr) << error;
        return instance;
    }
};

// Made and destroyed in main inside the GUI initialiser, so it exists while every test runs.
std::unique_ptr<Host> theHost;

Host& host() { return *theHost; }

/** The plug-in's state chunk of factory preset index, from the LV2 bundle's host preset. */
juce::MemoryBlock presetChunk (int index)
{
    // Preset files count from one, padded to three digits: index 0 reads preset001.ttl, index 138
    // preset139.ttl.
    const auto file = juce::File (KV_LV2_BUNDLE_DIR).getChildFile ("presets/preset" + juce::String (index + 1).paddedLeft ('0', 3) + ".ttl");
    const auto text = file.loadFileAsString();
    // The chunk is the quoted literal after the first occurrence of this key in the file.
    const auto key = juce::String (":StateString> \"");
    const int at = text.indexOf (key);
    EXPECT_GE (at, 0) << file.getFullPathName();
    juce::MemoryBlock chunk;
    // Everything up to the next quote, in the framework's byte-count-and-dot base-64 form.
    chunk.fromBase64Encoding (text.substring (at + key.length()).upToFirstOccurrenceOf ("\"", false, false));
    return chunk;
}

/** A hosted VST3's state (the framework's host-side form) holding the plug-in's own chunk. */
juce::MemoryBlock hostStateFor (const juce::MemoryBlock& chunk)
{
    juce::XmlElement state ("VST3PluginState");
    // The chunk goes in as base-64 text in an IComponent child, the form the hosted instance's
    // setStateInformation reads.
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (state, out);
    return out;
}

/** The plug-in's own chunk inside a hosted VST3's state, as its XML. */
std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& hostState)
{
    auto state = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    // Null if either layer fails to parse or the IComponent child is missing.
    if (state == nullptr || state->getChildByName ("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (state->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

struct PlayHead : juce::AudioPlayHead
{
    // Set by render to each block's first sample before processing it.
    juce::int64 samplePos = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying (true);
        p.setBpm (kBpm);
        p.setTimeSignature (TimeSignature { 4, 4 });
        p.setTimeInSamples (samplePos);
        p.setTimeInSeconds ((double) samplePos / kRate);
        // Quarter notes elapsed: seconds times beats per second; at 128 BPM, 48000 samples are
        // about 2.1333 quarter notes.
        p.setPpqPosition ((double) samplePos / kRate * kBpm / 60.0);
        return p;
    }
};

/** Renders a stereo signal through the instance in kvor-render's blocks, with its play head. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& in)
{
    PlayHead head;
    // The play head lives in this stack frame, so it is detached again before returning.
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (kRate, kBlock);
    p.prepareToPlay (kRate, kBlock);

    const int n = in.getNumSamples();
    juce::AudioBuffer<float> out (2, n), block (2, kBlock);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < n; pos += kBlock)
    {
        // 1.5 s at 48 kHz is 72000 samples: 140 full blocks and a final 320, for which the block
        // buffer shrinks without reallocating.
        const int len = std::min (kBlock, n - pos);
        block.setSize (2, len, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, in, c, pos, len);
        head.samplePos = pos;
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, block, c, 0, len);
    }
    // Leaves the instance unprepared and with no play head pointing at this frame's object.
    p.releaseResources();
    p.setPlayHead (nullptr);
    return out;
}

/** A second and a half of two detuned saws and a click every beat. */
juce::AudioBuffer<float> testSignal()
{
    const int n = (int) (1.5 * kRate);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / kRate;
        const float sawL = (float) (2.0 * std::fmod (t * 110.0, 1.0) - 1.0);
        const float sawR = (float) (2.0 * std::fmod (t * 110.7, 1.0) - 1.0);
        // A beat at 128 BPM is 22500 samples; the click is the first 64 samples of each.
        const float click = (i % (int) (kRate * 60.0 / kBpm)) < 64 ? 0.8f : 0.0f;
        b.setSample (0, i, 0.3f * sawL + click);
        b.setSample (1, i, 0.3f * sawR + click);
    }
    return b;
}

void writeWav (const juce::File& f, const juce::AudioBuffer<float>& b)
{
    // Deleted first so the stream starts an empty file.
    f.deleteFile();
    auto stream = f.createOutputStream();
    ASSERT_TRUE (stream != nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), kRate, 2, 32, {}, 0));
    ASSERT_TRUE (w != nullptr);
    // The writer took the stream, so the unique_ptr gives it up and it is deleted once.
    stream.release();
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    // The reader owns the input stream; a missing or unreadable file gives an empty buffer.
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));
    juce::AudioBuffer<float> b;
    if (r == nullptr)
        return b;
    b.setSize ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    return b;
}

} // namespace

//==============================================================================
TEST (Vst3Host, LoadsTheBuiltPlugIn)
{
    auto& h = host();
    // Exactly one type in the bundle; on failure the bundle path is printed.
    ASSERT_EQ (h.types.size(), 1) << h.bundle;
    const auto& d = *h.types[0];
    EXPECT_EQ (d.name, "KVOR Divo");
    EXPECT_EQ (d.manufacturerName, "ostrelun");
    EXPECT_EQ (d.version, "2.1.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Filter")) << d.category;

    auto p = h.create();
    ASSERT_TRUE (p != nullptr);
    // The plug-in's 111 parameters and the bypass switch every VST3 carries.
    EXPECT_EQ (p->getParameters().size(), 112);
    ASSERT_TRUE (p->getBypassParameter() != nullptr);
    // The bypass parameter comes last, after the plug-in's own.
    EXPECT_EQ (p->getParameters().getLast(), p->getBypassParameter());
    EXPECT_EQ (p->getParameters()[0]->getName (64), "Filter 1 " + juce::String::fromUTF8 ("på"));
    EXPECT_EQ (p->getParameters()[110]->getName (64), "Ut");
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (p->hasEditor());
}

TEST (Vst3Host, AFactoryPresetRendersLikeKvorRender)
{
    const auto tmp = juce::File::createTempFile ("kv_vst3");
    ASSERT_TRUE (tmp.createDirectory());
    const auto in = tmp.getChildFile ("in.wav"), expectedFile = tmp.getChildFile ("out.wav");
    const auto signal = testSignal();
    writeWav (in, signal);

    // Four presets from across the factory list, each with a fresh instance and its own reference
    // render.
    for (const int index : { 0, 138, 175, 299 })
    {
        auto p = host().create();
        ASSERT_TRUE (p != nullptr);
        // The preset chunk is wrapped as a host-side state before loading, as a saved VST3 state
        // would be.
        p->setStateInformation (hostStateFor (presetChunk (index)).getData(), (int) hostStateFor (presetChunk (index)).getSize());

        // Paths are single-quoted for the shell and its output is discarded; a nonzero exit fails
        // the test.
        const auto command = juce::String ("'") + KV_RENDER + "' --preset " + juce::String (index) + " '"
                           + in.getFullPathName() + "' '" + expectedFile.getFullPathName() + "' >/dev/null";
        ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
        const auto expected = readWav (expectedFile);
        ASSERT_EQ (expected.getNumSamples(), signal.getNumSamples());

        const auto got = render (*p, signal);
        float worst = 0.0f, level = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < got.getNumSamples(); ++i)
            {
                worst = std::max (worst, std::abs (got.getSample (c, i) - expected.getSample (c, i)));
                level = std::max (level, std::abs (expected.getSample (c, i)));
            }
        EXPECT_GT (level, 0.01f) << "preset " << index;
        // Every sample of both channels must match within 1e-6, and the reference must not be near
        // silent.
        EXPECT_LE (worst, 1.0e-6f) << "preset " << index;
    }
    tmp.deleteRecursively();
}

TEST (Vst3Host, AStateSavedByOneInstanceRestoresInAnother)
{
    auto a = host().create();
    auto b = host().create();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto preset = hostStateFor (presetChunk (138));
    a->setStateInformation (preset.getData(), (int) preset.getSize());
    // A change made by the host after the preset.
    for (auto* param : a->getParameters())
        if (param->getName (64) == "Filter 1 cutoff")
            param->setValueNotifyingHost (0.3f);

    // Saved after the edit, so the restore must carry the changed cutoff rather than the preset's.
    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    b->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto& pa = a->getParameters();
    const auto& pb = b->getParameters();
    ASSERT_EQ (pa.size(), pb.size());
    int cutoffs = 0;
    for (int i = 0; i < pa.size(); ++i)
    {
        // Normalized values compared exactly for every parameter, bypass included.
        EXPECT_EQ (pb[i]->getValue(), pa[i]->getValue()) << pa[i]->getName (64);
        if (pa[i]->getName (64) == "Filter 1 cutoff")
        {
            EXPECT_NEAR (pb[i]->getValue(), 0.3f, 1.0e-6f);
            ++cutoffs;
        }
    }
    // Exactly one parameter has that name, so the cutoff check ran once.
    EXPECT_EQ (cutoffs, 1);

    juce::MemoryBlock again;
    b->getStateInformation (again);
    // Unwraps b's own save to check that name and index came through the second hop.
    const auto xml = pluginXml (again);
    ASSERT_TRUE (xml != nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String::fromUTF8 ("Sned Tunnel"));
    EXPECT_EQ (xml->getIntAttribute ("index"), 138);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Tests run inside the GUI initialiser, and the host is reset before it closes so plug-in
    // objects go while the framework is still up.
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        theHost = std::make_unique<Host>();
        result = RUN_ALL_TESTS();
        theHost.reset();
    }
    return result;
}
