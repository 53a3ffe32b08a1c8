// The processor shell: identity, buses, programs, parameter access by ID,
// the patch conversions, meters and the snapshot hand-over to the audio thread.

#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

#include <map>
#include <thread>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{

// Each test gets a freshly built processor, so values set in one test never reach the next, and
// prepareToPlay runs only where a test calls it.
struct ShellTest : ::testing::Test
{
    KvorProcessor proc;

    // Runs one block in place with an empty MIDI buffer, since the processor neither takes nor
    // makes MIDI; callers read the processed samples back from b.
    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        proc.processBlock (b, midi);
    }
};

TEST_F (ShellTest, IdentityAndHostFlags)
{
    EXPECT_EQ (proc.getName(), "KVOR Divo");
    EXPECT_EQ (proc.getTailLengthSeconds(), 4.0);
    EXPECT_FALSE (proc.acceptsMidi());
    EXPECT_FALSE (proc.producesMidi());
    EXPECT_FALSE (proc.isMidiEffect());
    EXPECT_TRUE (proc.hasEditor());
    EXPECT_EQ (proc.getBusCount (true), 1);
    EXPECT_EQ (proc.getBusCount (false), 1);
    EXPECT_EQ (proc.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (proc.getBus (false, 0)->getName(), "Output");
    // Two channels each way come from the default stereo-in, stereo-out layout;
    // MonoInputIsCopiedToTheRightChannelFirst switches the input bus to one channel.
    EXPECT_EQ (proc.getTotalNumInputChannels(), 2);
    EXPECT_EQ (proc.getTotalNumOutputChannels(), 2);
    // The state tree's type is also the root tag of the saved chunk, which the state tests check
    // from the XML side.
    EXPECT_EQ (proc.apvts.state.getType().toString(), "KVOR2");
}

TEST_F (ShellTest, NewInstanceState)
{
    // A new instance starts on factory entry 0 under that entry's name, with no undo entries, no B
    // setting and a UI scale of 0; its meters read zero until a block publishes them.
    EXPECT_EQ (proc.getPresetIndex(), 0);
    EXPECT_EQ (proc.getPresetName(), juce::String::fromUTF8 ("Ångande Våg"));
    EXPECT_TRUE (proc.undoStack.empty());
    EXPECT_FALSE (proc.getHasB());
    EXPECT_EQ (proc.getUiScale(), 0.0f);
    EXPECT_EQ (proc.pubInPeak.load(), 0.0f);
    EXPECT_EQ (proc.pubOutPeak.load(), 0.0f);
    EXPECT_FALSE (proc.isTimerRunning()); // the audio thread reads the parameters itself
}

TEST_F (ShellTest, ProgramsAreASingleEmptyOne)
{
    // The host sees exactly one program with an empty name. setCurrentProgram and
    // changeProgramName do nothing, even for the out-of-range index 3, so the preset name and
    // f1Cut are checked to be unchanged.
    EXPECT_EQ (proc.getNumPrograms(), 1);
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.getProgramName (5), "");
    EXPECT_EQ (proc.getProgramName (0), "");
    const auto before = proc.getPresetName();
    const float cut = proc.getParam ("f1Cut");
    proc.setCurrentProgram (3);
    proc.changeProgramName (0, "x");
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.getProgramName (0), "");
    EXPECT_EQ (proc.getPresetName(), before);
    EXPECT_EQ (proc.getParam ("f1Cut"), cut);
}

TEST_F (ShellTest, BusLayoutRule)
{
    using CS = juce::AudioChannelSet;
    // Builds a layout from lists of input and output channel sets; an empty list means no bus at
    // all on that side.
    const auto layout = [] (std::initializer_list<CS> ins, std::initializer_list<CS> outs)
    {
        juce::AudioProcessor::BusesLayout l;
        for (auto& c : ins) l.inputBuses.add (c);
        for (auto& c : outs) l.outputBuses.add (c);
        return l;
    };
    struct Case { juce::AudioProcessor::BusesLayout l; bool ok; const char* what; };
    // Only stereo or mono in with stereo out is accepted; every other row, including a missing or
    // disabled bus and surround or quad sets, must be refused.
    const Case cases[] = {
        { layout ({ CS::stereo() }, { CS::stereo() }), true, "stereo in, stereo out" },
        { layout ({ CS::mono() }, { CS::stereo() }), true, "mono in, stereo out" },
        { layout ({ CS::stereo() }, { CS::mono() }), false, "stereo in, mono out" },
        { layout ({}, { CS::stereo() }), false, "no input bus" },
        { layout ({ CS::disabled() }, { CS::stereo() }), false, "input disabled" },
        { layout ({ CS::stereo() }, {}), false, "no output bus" },
        { layout ({ CS::create5point1() }, { CS::stereo() }), false, "5.1 in" },
        { layout ({ CS::stereo() }, { CS::create5point1() }), false, "5.1 out" },
        { layout ({ CS::stereo() }, { CS::quadraphonic() }), false, "quad out" },
    };
    // The streamed text names the failing row, since the check alone would only print true and
    // false.
    for (const auto& c : cases)
        EXPECT_EQ (proc.checkBusesLayoutSupported (c.l), c.ok) << c.what;
}

//==============================================================================
TEST_F (ShellTest, SetParamSnapsAndLimits)
{
    // Each row gives the value passed to setParam and the plain value getParam must return
    // afterwards, within 1e-3.
    struct Case { const char* id; float in; float stored; };
    // Choices round to the nearest entry and clamp to their range (2.4 to 2, 9 to 6, -3 to 0).
    // Toggles switch at one half. Whole-number parameters round and clamp (40 to 32, 0 to 1).
    // Continuous ones are only clamped (f1Cut 5 to 20, 1e6 to 18000; dub 1 to 0.9).
    const Case cases[] = {
        { "f1Type", 2.4f, 2.0f },   // "Skrik"
        { "f1Type", 9.0f, 6.0f },
        { "f1Type", -3.0f, 0.0f },
        { "f1On", 0.7f, 1.0f },
        { "f1On", 0.2f, 0.0f },
        { "eu1Steps", 40.0f, 32.0f },
        { "eu1Steps", 16.4f, 16.0f },
        { "eu1Steps", 0.0f, 1.0f },
        { "eu1Hits", 32.0f, 32.0f }, // may exceed the steps
        { "basLas", 12.5f, 12.0f },  // ties to the even neighbour
        { "basLas", 13.5f, 14.0f },
        { "f1Cut", 5.0f, 20.0f },
        { "f1Cut", 1.0e6f, 18000.0f },
        { "dub", 1.0f, 0.9f },
        { "m3Amt", -2.0f, -1.0f },
        { "route", 3.0f, 3.0f },
    };
    // The rows run in order on one instance, so an ID may be set several times; the last eu1Steps
    // row (0, clamped to 1) is the value checked after the loop.
    for (const auto& c : cases)
    {
        proc.setParam (c.id, c.in);
        EXPECT_NEAR (proc.getParam (c.id), c.stored, 1e-3f) << c.id << " <- " << c.in;
    }
    EXPECT_EQ (proc.getParam ("eu1Steps"), 1.0f); // whole numbers come back exact
}

TEST_F (ShellTest, SetParamKeepsPlainValuesOfContinuousParameters)
{
    // The tolerance is relative, 1e-5 of the value, so 18000 may drift by 0.18 but 20 only by
    // 0.0002; the spread of values tests the whole range of the conversion.
    for (float v : { 20.0f, 37.5f, 800.0f, 1200.0f, 9999.0f, 18000.0f })
    {
        proc.setParam ("f1Cut", v);
        EXPECT_NEAR (proc.getParam ("f1Cut"), v, v * 1e-5f);
    }
}

TEST_F (ShellTest, UnknownIdsAreIgnored)
{
    // Plain value of every parameter, in the order of proc.params, to prove afterwards that none
    // moved.
    std::vector<float> before;
    for (auto* p : proc.params)
        before.push_back (proc.getParam (p->paramID));

    // Counts host notifications; any call would mean an unknown ID reached a real parameter.
    struct Listener : juce::AudioProcessorListener
    {
        int changes = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;
    proc.addListener (&listener);

    // These IDs differ from real ones only in case, slot number or filter number, or are empty, so
    // the lookup must be an exact match; getParam answers 0 for each.
    for (const char* id : { "nothing", "", "F1CUT", "f1cut", "m13Amt", "f3Cut" })
    {
        proc.setParam (id, 1.0f);
        EXPECT_EQ (proc.getParam (id), 0.0f) << id;
    }
    proc.removeListener (&listener);

    EXPECT_EQ (listener.changes, 0);
    for (int i = 0; i < proc.params.size(); ++i)
        EXPECT_EQ (proc.getParam (proc.params[i]->paramID), before[(size_t) i]);
}

// Keeps the index and value of the last host notification for the checks below.
TEST_F (ShellTest, SetParamNotifiesTheHost)
{
    struct Listener : juce::AudioProcessorListener
    {
        int index = -1;
        float value = -1.0f;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { index = i; value = v; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;
    proc.addListener (&listener);
    proc.setParam ("mix", 0.25f);
    proc.removeListener (&listener);
    EXPECT_EQ (listener.index, proc.indexOf ("mix"));
    // For mix the value the listener receives equals the plain value that was set, 0.25.
    EXPECT_FLOAT_EQ (listener.value, 0.25f);
}

//==============================================================================
TEST_F (ShellTest, EmptySlotReadsWithoutAmountAndWritesBackEmpty)
{
    // A source parameter of 0 marks the slot empty. The patch stores sources one lower, so 0 reads
    // as -1 (and in the next tests 6 reads as 5 and 9 as 8).
    proc.setParam ("m3Src", 0.0f);
    proc.setParam ("m3Dst", 5.0f);
    proc.setParam ("m3Amt", 0.5f);
    const auto p = proc.currentPatch();
    EXPECT_EQ (p.mod[2].src, -1);
    EXPECT_EQ (p.mod[2].dst, 5);
    // An empty slot reports no amount even though 0.5 was set, while its destination passes
    // through unchanged.
    EXPECT_EQ (p.mod[2].amt, 0.0f);

    // Writing the patch back stores the empty slot's amount as 0, so the 0.5 set above does not
    // survive the round trip.
    proc.writeAll (p);
    EXPECT_EQ (proc.getParam ("m3Amt"), 0.0f);
    EXPECT_EQ (proc.getParam ("m3Dst"), 5.0f);
    EXPECT_EQ (proc.getParam ("m3Src"), 0.0f);
}

// The reverse case: a slot with a source but zero amount reads with its source (6 becomes 5) but
// is written back with source 0, that is empty; the destination is kept.
TEST_F (ShellTest, SlotWithoutAmountIsWrittenAsEmpty)
{
    proc.setParam ("m3Src", 6.0f); // "Kick"
    proc.setParam ("m3Dst", 2.0f);
    proc.setParam ("m3Amt", 0.0f);
    const auto p = proc.currentPatch();
    EXPECT_EQ (p.mod[2].src, 5);
    proc.writeAll (p);
    EXPECT_EQ (proc.getParam ("m3Src"), 0.0f);
    EXPECT_EQ (proc.getParam ("m3Dst"), 2.0f);
}

// A slot with a source and a nonzero amount survives the round trip; m12Src is cleared before
// writeAll so the checks show the values came from the patch.
TEST_F (ShellTest, UsedSlotRoundTrips)
{
    proc.setParam ("m12Src", 9.0f); // "Slump"
    proc.setParam ("m12Dst", 13.0f);
    proc.setParam ("m12Amt", -0.4f);
    const auto p = proc.currentPatch();
    EXPECT_EQ (p.mod[11].src, 8);
    EXPECT_EQ (p.mod[11].dst, 13);
    EXPECT_FLOAT_EQ (p.mod[11].amt, -0.4f);
    proc.setParam ("m12Src", 0.0f);
    proc.writeAll (p);
    EXPECT_EQ (proc.getParam ("m12Src"), 9.0f);
    EXPECT_FLOAT_EQ (proc.getParam ("m12Amt"), -0.4f);
}

// p asks for freeze on and depth 0, yet writeAll must leave frys, djup and glid at the values set
// just before it.
TEST_F (ShellTest, WriteAllLeavesFreezeDepthAndGlideAlone)
{
    auto p = proc.currentPatch();
    p.frys = true;
    p.djup = 0.0f;
    proc.setParam ("frys", 0.0f);
    proc.setParam ("djup", 1.5f);
    proc.setParam ("glid", 0.4f);
    proc.writeAll (p);
    EXPECT_EQ (proc.getParam ("frys"), 0.0f);
    EXPECT_FLOAT_EQ (proc.getParam ("djup"), 1.5f);
    EXPECT_FLOAT_EQ (proc.getParam ("glid"), 0.4f);
}

// Time parameters hold milliseconds and the patch holds seconds: 150 ms reads as 0.15 s, and
// writing 0.25, 0.002, 0.5 and 1.2 s gives 250, 2, 500 and 1200 ms.
TEST_F (ShellTest, TimesAreMillisecondsOutsideAndSecondsInside)
{
    proc.setParam ("eu1Decay", 150.0f);
    EXPECT_FLOAT_EQ (proc.getParam ("eu1Decay"), 150.0f);
    const auto p = proc.currentPatch();
    EXPECT_FLOAT_EQ (p.eu[0].decay, 0.15f);

    auto q = p;
    q.kickDecay = 0.25f;
    q.folAtt = 0.002f;
    q.folRel = 0.5f;
    q.eu[2].decay = 1.2f;
    proc.writeAll (q);
    EXPECT_NEAR (proc.getParam ("kickDecay"), 250.0f, 1e-3f);
    EXPECT_NEAR (proc.getParam ("folAtt"), 2.0f, 1e-4f);
    EXPECT_NEAR (proc.getParam ("folRel"), 500.0f, 1e-3f);
    EXPECT_NEAR (proc.getParam ("eu3Decay"), 1200.0f, 1e-2f);
}

TEST_F (ShellTest, WholePatchRoundTripsThroughTheParameters)
{
    // Starting from the current patch keeps every field not set below at a legal value; the brace
    // lists fill the filter, LFO and euclid members in their declared order.
    kv::Patch p = proc.currentPatch();
    p.f[0] = { false, 5, 432.0f, 0.7f, 0.25f };
    p.f[1] = { true, 6, 5000.0f, 0.1f, 0.9f };
    p.route = 3; p.splitHz = 1000.0f; p.fb = 0.3f; p.basLas = 120.0f; p.grus = 0.6f;
    p.grusPos = 2; p.grusType = 3; p.dub = 0.5f; p.dubTime = 5; p.dubTone = 0.2f;
    p.lfo[1] = { 4, false, 7, 3.0f };
    p.eu[1] = { false, 7, 3, 2, 4, 0.3f };
    p.magi = 0.8f; p.stegLen = 5; p.stegRate = 2; p.stegGlide = 0.6f;
    // Step i gets i / 15, so the last of the 16 steps is exactly 1.0, which the check on
    // q.steg[15] relies on.
    for (int i = 0; i < 16; ++i) p.steg[i] = (float) i / 15.0f;
    p.mod[0] = { 0, 7, 0.5f };
    p.mix = 0.75f; p.width = 1.5f; p.out = 0.5f;
    proc.writeAll (p);

    // Whole-number fields must come back exact; the cutoff and decay only within a small
    // tolerance, since they pass through float conversions.
    const auto q = proc.currentPatch();
    EXPECT_EQ (q.f[0].on, false);
    EXPECT_EQ (q.f[0].type, 5);
    EXPECT_NEAR (q.f[0].cut, 432.0f, 0.01f);
    EXPECT_EQ (q.f[1].type, 6);
    EXPECT_EQ (q.route, 3);
    EXPECT_EQ (q.basLas, 120.0f);
    EXPECT_EQ (q.grusPos, 2);
    EXPECT_EQ (q.grusType, 3);
    EXPECT_EQ (q.dubTime, 5);
    EXPECT_EQ (q.lfo[1].shape, 4);
    EXPECT_EQ (q.lfo[1].sync, false);
    EXPECT_EQ (q.lfo[1].beats, 7);
    EXPECT_EQ (q.eu[1].on, false);
    EXPECT_EQ (q.eu[1].steps, 7);
    EXPECT_EQ (q.eu[1].rate, 4);
    EXPECT_NEAR (q.eu[1].decay, 0.3f, 1e-5f);
    EXPECT_EQ (q.stegLen, 5);
    EXPECT_FLOAT_EQ (q.steg[15], 1.0f);
    EXPECT_EQ (q.mod[0].src, 0);
    EXPECT_EQ (q.mod[0].dst, 7);
    EXPECT_FLOAT_EQ (q.mix, 0.75f);
    EXPECT_FLOAT_EQ (q.out, 0.5f);
}

//==============================================================================
// Nothing reads the live values without an editor: the audio thread leaves
// them alone until one is open, then publishes from the next block on.
TEST_F (ShellTest, LiveValuesArePublishedOnlyWhileAnEditorIsOpen)
{
    // At 48 kHz with the free clock's 120 beats per minute, one 64-sample block advances 64 * 2 /
    // 48000, about 0.00267 beats.
    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    // Fills channel 0 with a square wave of ±0.5; it is refilled before each published block
    // because processBlock overwrites the buffer in place.
    auto loud = [&b]
    {
        for (int i = 0; i < 64; ++i)
            b.setSample (0, i, i % 2 == 0 ? 0.5f : -0.5f);
    };
    loud();
    process (b);
    process (b);
    // With no editor open, two loud blocks publish neither the peak nor the position.
    EXPECT_EQ (proc.pubInPeak.load(), 0.0f);
    EXPECT_EQ (proc.pubPpq.load(), 0.0);

    proc.editorsOpen.store (1);
    loud();
    process (b);
    EXPECT_FLOAT_EQ (proc.pubInPeak.load(), 0.5f);
    // The third block publishes the position after 2 * 64 samples, so the clock kept running
    // through the two unpublished blocks and the value shown is the position at the start of the
    // block.
    EXPECT_NEAR (proc.pubPpq.load(), 2 * 64.0 * 120.0 / 60.0 / 48000.0, 1e-12);
}

TEST_F (ShellTest, MetersDecayByNinePerCentPerBlock)
{
    proc.editorsOpen.store (1); // the live values are published for an open editor
    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, i % 2 == 0 ? 1.0f : -1.0f);
    process (b);
    // A full-scale square wave gives an input peak of exactly 1.
    EXPECT_FLOAT_EQ (proc.pubInPeak.load(), 1.0f);
    const float out0 = proc.pubOutPeak.load();
    EXPECT_GT (out0, 0.0f);

    // Each silent block multiplies the input peak by 0.9 (0.9, 0.81, 0.729 after one, two, three
    // blocks). The output peak is checked only as a lower bound on the same decay, out0 * 0.9^n,
    // since the effect's output may stay louder.
    float expected = 1.0f;
    for (int n = 1; n <= 10; ++n)
    {
        b.clear();
        process (b);
        expected *= 0.9f;
        EXPECT_NEAR (proc.pubInPeak.load(), expected, 1e-6f) << "after " << n << " silent blocks";
        EXPECT_GE (proc.pubOutPeak.load(), 0.9f * out0 * std::pow (0.9f, (float) (n - 1)) - 1e-6f);
    }

    // An empty block only decays the meters.
    juce::AudioBuffer<float> empty (2, 0);
    // A zero-sample block still decays both meters exactly once by 0.9.
    const float in = proc.pubInPeak.load(), out = proc.pubOutPeak.load();
    process (empty);
    EXPECT_FLOAT_EQ (proc.pubInPeak.load(), 0.9f * in);
    EXPECT_FLOAT_EQ (proc.pubOutPeak.load(), 0.9f * out);
}

TEST_F (ShellTest, MonoInputIsCopiedToTheRightChannelFirst)
{
    proc.editorsOpen.store (1); // the live values are published for an open editor
    // With a mono input bus the buffer still has two channels, and channel 1 holds whatever the
    // host left there.
    auto layout = proc.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (proc.setBusesLayout (layout));
    ASSERT_EQ (proc.getTotalNumInputChannels(), 1);
    proc.prepareToPlay (48000.0, 32);

    juce::AudioBuffer<float> b (2, 32);
    for (int i = 0; i < 32; ++i)
    {
        b.setSample (0, i, 0.25f);
        b.setSample (1, i, 0.9f); // whatever the host left there
    }
    process (b);
    // The input meter reads 0.25, not 0.9, so channel 1 is overwritten with a copy of channel 0
    // before metering; after the block both channels are identical.
    EXPECT_FLOAT_EQ (proc.pubInPeak.load(), 0.25f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (b.getSample (0, i), b.getSample (1, i));
}

#if defined (__SSE__)
TEST_F (ShellTest, FloatingPointModeIsRestoredAfterTheBlock)
{
    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    // Reads the SSE control and status register before the block.
    const auto before = _mm_getcsr();
    ASSERT_EQ (before & 0x8040u, 0u); // flush-to-zero and denormals-are-zero off
    process (b);
    // The whole register, not just the two bits, must equal its earlier value, so any mode the
    // block sets for itself is undone before it returns.
    EXPECT_EQ (_mm_getcsr(), before);
}
#endif

TEST_F (ShellTest, PlayHeadPositionIsPublished)
{
    proc.editorsOpen.store (1); // the live values are published for an open editor
    // A play head that always reports playing at 100 beats per minute, at beat 8.
    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo p;
            p.setIsPlaying (true);
            p.setBpm (100.0);
            p.setPpqPosition (8.0);
            return p;
        }
    } head;
    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();

    process (b); // no play head: the free clock
    EXPECT_EQ (proc.pubPpq.load(), 0.0);
    process (b);
    // Without a play head the free clock runs at 120 beats per minute, so the second block
    // publishes 64 samples later: 0.002667 beats.
    EXPECT_NEAR (proc.pubPpq.load(), 64.0 * 120.0 / 60.0 / 48000.0, 1e-12);

    proc.setPlayHead (&head);
    process (b);
    proc.setPlayHead (nullptr);
    // With a play head the published position is the host's, 8, in place of the free clock.
    EXPECT_EQ (proc.pubPpq.load(), 8.0);
}

//==============================================================================
TEST_F (ShellTest, ABlockHearsTheParametersSetBeforeIt)
{
    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    process (b);
    // enginePatch is the snapshot the last block used; right after a block it matches the
    // parameters.
    EXPECT_FLOAT_EQ (proc.enginePatch.f[0].cut, proc.getParam ("f1Cut"));

    proc.setParam ("f1Cut", 500.0f);
    proc.setParam ("route", 2.0f);
    process (b); // no timer, no other call in between
    EXPECT_NEAR (proc.enginePatch.f[0].cut, 500.0f, 0.01f);
    EXPECT_EQ (proc.enginePatch.route, 2);
}

TEST_F (ShellTest, WholeStateChangesReachTheNextBlockWithoutTheTimer)
{
    // With the timer stopped, only processBlock itself can pick up the change.
    proc.stopTimer();
    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    process (b);

    const int before = proc.changeCount.load();
    // applyFactory raises changeCount by one. The next block must rebuild its snapshot from the
    // new parameters; filters, route, mix and all 12 mod slots are compared with currentPatch.
    proc.applyFactory (123);
    EXPECT_EQ (proc.changeCount.load(), before + 1);
    process (b);
    const auto expected = proc.currentPatch();
    EXPECT_EQ (proc.enginePatch.f[0].type, expected.f[0].type);
    EXPECT_EQ (proc.enginePatch.f[1].cut, expected.f[1].cut);
    EXPECT_EQ (proc.enginePatch.route, expected.route);
    EXPECT_EQ (proc.enginePatch.mix, expected.mix);
    for (int s = 0; s < 12; ++s)
    {
        EXPECT_EQ (proc.enginePatch.mod[s].src, expected.mod[s].src);
        EXPECT_EQ (proc.enginePatch.mod[s].amt, expected.mod[s].amt);
    }
}

TEST_F (ShellTest, ABlockDuringAWholeSettingChangeKeepsTheLastSnapshot)
{
    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    process (b);
    const int routeBefore = proc.enginePatch.route;
    ASSERT_NE (routeBefore, 1);

    {
        // SettingChange is a scope guard: while it lives, a block does not read the parameters and
        // keeps the previous snapshot.
        const KvorProcessor::SettingChange change (proc); // as if a preset were being written
        proc.setParam ("route", 1.0f);
        process (b); // returns at once with the old snapshot
        EXPECT_EQ (proc.enginePatch.route, routeBefore);
    }
    // Once the guard is gone, the next block reads the route set inside the scope.
    process (b);
    EXPECT_EQ (proc.enginePatch.route, 1);
}

TEST_F (ShellTest, SnapshotBlendsAWithBAtTheGlidePosition)
{
    // A has freeze off and depth 1, and B gets freeze on and depth 0, to show that these two never
    // blend.
    proc.setParam ("f1Cut", 1000.0f);
    proc.setParam ("f1Type", 0.0f);
    proc.setParam ("frys", 0.0f);
    proc.setParam ("djup", 1.0f);
    std::vector<float> b;
    proc.getB (b);
    // b is filled with A's values, so B differs from A only in the four entries set below.
    for (int i = 0; i < proc.params.size(); ++i)
        b[(size_t) i] = proc.getParam (proc.params[i]->paramID);
    b[(size_t) proc.indexOf ("f1Cut")] = 2000.0f;
    b[(size_t) proc.indexOf ("f1Type")] = 5.0f;
    b[(size_t) proc.indexOf ("frys")] = 1.0f;
    b[(size_t) proc.indexOf ("djup")] = 0.0f;
    proc.setB (b);

    struct Case { float g; float cut; int type; };
    // The cutoff blends linearly from 1000 to 2000, so 0.7 gives 1700. The type blends from 0 to 5
    // and is rounded: 2.5 goes to 2 and 3.5 to 4, ties going to the even neighbour as in the
    // basLas rows.
    for (const auto& c : { Case { 0.0f, 1000.0f, 0 }, Case { 0.5f, 1500.0f, 2 }, Case { 0.7f, 1700.0f, 4 }, Case { 1.0f, 2000.0f, 5 } })
    {
        proc.setParam ("glid", c.g);
        const auto p = proc.glidePatch();
        EXPECT_NEAR (p.f[0].cut, c.cut, 0.1f) << "glid " << c.g;
        EXPECT_EQ (p.f[0].type, c.type) << "glid " << c.g;
        EXPECT_FALSE (p.frys);        // never blended
        EXPECT_EQ (p.djup, 1.0f);
    }

    // With B cleared, even a full glide gives A's cutoff.
    proc.clearB();
    proc.setParam ("glid", 1.0f);
    EXPECT_NEAR (proc.glidePatch().f[0].cut, 1000.0f, 0.1f); // A without a B
}

TEST_F (ShellTest, TheBlockSnapshotIsThePatchReadThroughTheGlide)
{
    // The audio thread reads the parameters by position; the message side's
    // reading by ID (glidePatch) is the reference, for random settings with
    // and without a B, at several glide positions.
    const auto asValues = [] (const kv::Patch& p)
    {
        // Flattens a patch into ID-to-value pairs through writePatch and adds frys and djup
        // explicitly, so two patches compare field by field and a mismatch prints the ID.
        std::map<juce::String, float> v;
        kv::writePatch (p, [&v] (const juce::String& id, float x) { v[id] = x; });
        v["frys"] = p.frys ? 1.0f : 0.0f;
        v["djup"] = p.djup;
        return v;
    };
    // A fixed seed, so every run draws the same settings.
    juce::Random r (20261213);
    const auto randomValues = [&]
    {
        // Draws a normalised random value per parameter, converts it to its plain range and makes
        // it legal, so each vector is a setting the processor could hold.
        std::vector<float> v ((size_t) proc.params.size());
        for (int i = 0; i < proc.params.size(); ++i)
            v[(size_t) i] = proc.legalValue (i, proc.params[i]->convertFrom0to1 (r.nextFloat()));
        return v;
    };

    proc.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    for (int round = 0; round < 24; ++round)
    {
        const auto a = randomValues();
        for (int i = 0; i < proc.params.size(); ++i)
            proc.setParam (proc.params[i]->paramID, a[(size_t) i]);
        // Rounds with round % 3 == 0 have no B and glide 0; the others have a random B with glide
        // 1 or a random glide.
        if (round % 3 == 0)
            proc.clearB();
        else
            proc.setB (randomValues());
        // Called by hand because the test has no running timer; the glide set after it must still
        // reach the block.
        proc.timerCallback();
        const float glid[] = { 0.0f, 1.0f, r.nextFloat() };
        proc.setParam ("glid", glid[round % 3]);

        b.clear();
        process (b);
        // The snapshot built by the audio thread must equal the message side's glidePatch for
        // every ID.
        EXPECT_EQ (asValues (proc.enginePatch), asValues (proc.glidePatch())) << "round " << round;
    }
}

TEST_F (ShellTest, TimerCallbackFromTwoThreadsWhileAudioRuns)
{
    proc.prepareToPlay (48000.0, 64);
    std::atomic<bool> stop { false };
    // One thread runs blocks without pause while this thread and the state thread each call
    // timerCallback 2000 times, and this one also keeps changing f2Cut, to stress the snapshot
    // hand-over.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            b.clear();
            proc.processBlock (b, midi);
        }
    });
    std::thread state ([&]
    {
        for (int i = 0; i < 2000; ++i)
            proc.timerCallback();
    });
    for (int i = 0; i < 2000; ++i)
    {
        proc.setParam ("f2Cut", 100.0f + (float) (i % 100));
        proc.timerCallback();
    }
    state.join();
    // After the state thread has finished, a last value is set and handed over once more.
    proc.setParam ("f2Cut", 4321.0f);
    proc.timerCallback();
    juce::Thread::sleep (20);
    stop = true;
    audio.join();

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    process (b);
    // A block after all threads have stopped must use that last cutoff, 4321.
    EXPECT_NEAR (proc.enginePatch.f[1].cut, 4321.0f, 0.1f);
}

} // namespace
