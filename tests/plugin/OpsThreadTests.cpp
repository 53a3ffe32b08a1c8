// The three threads of a running instance at once: the host's state thread
// saves and restores chunks, the message thread runs whole-setting operations
// and parameter changes, the audio thread processes blocks. Meant to run under
// ThreadSanitizer (scripts/checks/tsan.sh); in a plain build it checks that
// nothing crashes or tears.

#include "OpsFixture.h"
#include "model/Factory.h"

#include <atomic>
#include <thread>

using namespace opsTest;

using OpsThreads = ProcessorTest;

TEST_F (OpsThreads, StateThreadMessageThreadAndAudioThreadTogether)
{
    // Chunks to restore: one with a B and another name, one without a B.
    proc->applyFactory (77);
    proc->diceB();
    const auto withB = state (*proc);
    proc->applyFactory (222);
    const auto withoutB = state (*proc);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, saves { 0 }, restores { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        long long t = 0;
        while (! stop.load())
        {
            fillInput (buffer, t);
            proc->processBlock (buffer, midi);
            t += 128;
            ++blocks;
        }
    });

    std::thread stateThread ([&] {
        juce::MemoryBlock m;
        for (int i = 0; ! stop.load(); ++i)
        {
            proc->getStateInformation (m);
            ++saves;
            const auto& chunk = (i % 3 == 0) ? m : (i % 3 == 1 ? withB : withoutB);
            proc->setStateInformation (chunk.getData(), (int) chunk.getSize());
            ++restores;
        }
    });

    // This thread is the message thread.
    juce::Random r (4711);
    const juce::String paramIds[] = { "f1Cut", "glid", "djup", "m3Src", "m3Amt", "dub", "eu2Steps", "out", "frys" };
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int ops = 0;
    while (ops < 400 || (juce::Time::getMillisecondCounterHiRes() - start < 300.0 && ops < 4000))
    {
        switch (ops % 10)
        {
            case 0: proc->dice ((KvorProcessor::Section) r.nextInt (9)); break;
            case 1: proc->undo(); break;
            case 2: proc->setParam (paramIds[r.nextInt ((int) std::size (paramIds))], r.nextFloat() * 2000.0f); break;
            case 3: proc->storeB(); break;
            case 4: proc->diceB(); break;
            case 5: proc->swapAB(); break;
            case 6: proc->addModulation (r.nextInt (9), r.nextInt (14)); break;
            case 7: proc->applyFactory (r.nextInt (300)); break;
            case 8: proc->timerCallback(); break;
            case 9:
                EXPECT_TRUE (proc->getPresetName().isNotEmpty());
                proc->setUiScale (0.8f);
                juce::ignoreUnused (proc->canUndo(), proc->getHasB(), proc->glidePatch());
                break;
        }
        ++ops;
    }

    // Let the other threads overlap with the operations a little longer.
    while (saves.load() < 20 || blocks.load() < 20)
        std::this_thread::yield();
    stop = true;
    audio.join();
    stateThread.join();

    EXPECT_GT (restores.load(), 0);

    // The instance is whole afterwards: a valid preset index, finite parameters,
    // a B of the right length and a chunk that restores into a fresh instance.
    EXPECT_GE (proc->getPresetIndex(), 0);
    EXPECT_LT (proc->getPresetIndex(), 300);
    for (auto* p : proc->params)
        EXPECT_TRUE (std::isfinite (proc->getParam (p->paramID))) << p->paramID;
    std::vector<float> b;
    proc->getB (b);
    EXPECT_EQ ((int) b.size(), proc->params.size());

    const auto chunk = state (*proc);
    auto fresh = make();
    fresh->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (fresh->getPresetName(), proc->getPresetName());
    EXPECT_EQ (diff (values (*fresh), values (*proc), 1e-6f), "");
}
