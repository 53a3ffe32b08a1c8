#include "PluginProcessor.h"
#include "../editor/KvorEditor.h"
#include "../engine/Glide.h"
#include "StateGuard.h"

#include <cmath>
#include <thread>

namespace
{
    const juce::Identifier kName ("name"), kIndex ("index"), kUiScale ("uiScale"), kB ("b");

    constexpr int kNumFactory = 300;
}

//==============================================================================
KvorProcessor::KvorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KVOR2", createLayout()),
      paramIndex (101)
{
    for (auto* p : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            paramIndex.set (ranged->paramID, params.size());
            params.add (ranged);
            raw.push_back (apvts.getRawParameterValue (ranged->paramID));
        }
    }
    jassert (params.size() == kv::kNumParams);

    bValues.assign ((size_t) params.size(), 0.0f);
    timerB.assign ((size_t) params.size(), 0.0f);
    glidIdx = indexOf ("glid");
    djupIdx = indexOf ("djup");
    frysIdx = indexOf ("frys");

    applyFactory (0);
    undoStack.clear();
    timerCallback();
    startTimer (16);
}

KvorProcessor::~KvorProcessor()
{
    // A host may free the instance on its own thread while the framework's
    // message thread runs this timer: stop it with the message thread held at
    // a safe point, so that no callback is running or can still start.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && ! mm->isThisTheMessageThread())
    {
        const juce::MessageManagerLock mml;
        stopTimer();
        return;
    }
    stopTimer();
}

//==============================================================================
const juce::String KvorProcessor::getName() const { return "KVOR Divo"; }
double KvorProcessor::getTailLengthSeconds() const { return 4.0; }
bool KvorProcessor::acceptsMidi() const { return false; }
bool KvorProcessor::producesMidi() const { return false; }
bool KvorProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KvorProcessor::createEditor() { return new KvorEditor (*this); }
bool KvorProcessor::hasEditor() const { return true; }

int KvorProcessor::getNumPrograms() { return 1; }
int KvorProcessor::getCurrentProgram() { return 0; }
void KvorProcessor::setCurrentProgram (int) {}
const juce::String KvorProcessor::getProgramName (int) { return {}; }
void KvorProcessor::changeProgramName (int, const juce::String&) {}

bool KvorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty() || layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.inputBuses.isEmpty())
        return false;
    const auto in = layouts.getMainInputChannelSet();
    if (in.isDisabled())
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

//==============================================================================
void KvorProcessor::prepareToPlay (double sampleRate, int)
{
    kv::prepare (engine, sampleRate);
}

void KvorProcessor::releaseResources() {}

void KvorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flush-to-zero and denormals-are-zero for the whole block, restored on return.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (getTotalNumInputChannels() == 1 && numChannels >= 2 && numSamples > 0 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    // Transport from the host's play head.
    kv::Transport transport;
    if (auto* head = getPlayHead())
    {
        if (const auto pos = head->getPosition())
        {
            transport.valid = true;
            transport.playing = pos->getIsPlaying();
            if (const auto bpm = pos->getBpm())
            {
                transport.hasBpm = true;
                transport.bpm = *bpm;
            }
            if (const auto ppq = pos->getPpqPosition())
            {
                transport.hasPpq = true;
                transport.ppq = *ppq;
            }
        }
    }
    pubPpq.store (kv::startBlock (engine, transport, numSamples));

    // Newest snapshot: one attempt, never wait.
    int expected = 0;
    if (patchLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
    {
        if (std::exchange (patchFresh, false))
            enginePatch = pendingPatch;
        patchLock.store (0, std::memory_order_release);
    }

    if (numChannels < 2)
        return; // the accepted layouts always give two channels

    buffer.setNotClear();

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    const auto peakOf = [numSamples] (const float* l, const float* r)
    {
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = juce::jmax (peak, std::abs (l[i]), std::abs (r[i]));
        return peak;
    };

    const float inPeak = peakOf (left, right);

    if (numSamples > 0)
        kv::renderBlock (engine, enginePatch, left, right, numSamples);

    const float outPeak = peakOf (left, right);

    pubInPeak.store (juce::jmax (0.9f * pubInPeak.load(), inPeak));
    pubOutPeak.store (juce::jmax (0.9f * pubOutPeak.load(), outPeak));
    for (int s = 0; s < 9; ++s)
        pubSources[s].store (engine.sources[s]);
    pubCut1.store (engine.cutHz[0]);
    pubCut2.store (engine.cutHz[1]);
}

//==============================================================================
int KvorProcessor::indexOf (const juce::String& id) const
{
    return paramIndex.contains (id) ? paramIndex[id] : -1;
}

float KvorProcessor::getParam (const juce::String& id) const
{
    const int i = indexOf (id);
    return i < 0 ? 0.0f : raw[(size_t) i]->load();
}

float KvorProcessor::legalValue (int i, float value) const
{
    const auto& range = params[i]->getNormalisableRange();
    if (range.interval > 0.0f)
        value = range.start + range.interval * std::nearbyint ((value - range.start) / range.interval);
    return juce::jlimit (range.start, range.end, value);
}

void KvorProcessor::setParam (const juce::String& id, float value)
{
    const int i = indexOf (id);
    if (i < 0)
        return;
    auto* p = params[i];
    p->setValueNotifyingHost (p->convertTo0to1 (legalValue (i, value)));
}

kv::Patch KvorProcessor::currentPatch() const
{
    kv::Patch p;
    kv::readPatch (p, [this] (const juce::String& id) { return getParam (id); });
    return p;
}

void KvorProcessor::writeAll (const kv::Patch& p)
{
    kv::writePatch (p, [this] (const juce::String& id, float v) { setParam (id, v); });
}

float KvorProcessor::readFor (const juce::String& id, const float* b, float g) const
{
    const int i = indexOf (id);
    if (i < 0)
        return 0.0f;
    const float a = raw[(size_t) i]->load();
    if (b == nullptr || i == glidIdx || i == djupIdx || i == frysIdx)
        return a;
    return kv::glideBlend (a, b[i], g);
}

kv::Patch KvorProcessor::glidePatch() const
{
    std::vector<float> b;
    const bool withB = getB (b);
    const float g = raw[(size_t) glidIdx]->load();
    kv::Patch p;
    kv::readPatch (p, [&] (const juce::String& id) { return readFor (id, withB ? b.data() : nullptr, g); });
    return p;
}

void KvorProcessor::timerCallback()
{
    // Message thread and host state thread may both get here: one at a time.
    const juce::ScopedLock timerScope (timerLock);

    {
        const juce::ScopedLock stateScope (stateLock);
        timerHasB = hasB.load();
        if (timerHasB)
            std::copy (bValues.begin(), bValues.end(), timerB.begin());
    }

    const float g = raw[(size_t) glidIdx]->load();
    const float* b = timerHasB ? timerB.data() : nullptr;
    kv::readPatch (timerPatch, [&] (const juce::String& id) { return readFor (id, b, g); });

    // The audio thread holds patchLock only for one copy of a patch.
    for (int attempt = 0;; ++attempt)
    {
        int expected = 0;
        if (patchLock.compare_exchange_weak (expected, 1, std::memory_order_acquire))
            break;
        if (attempt > 20)
            std::this_thread::yield();
    }
    pendingPatch = timerPatch;
    patchFresh = true;
    patchLock.store (0, std::memory_order_release);
}

void KvorProcessor::wholeStateChanged()
{
    timerCallback();
    ++changeCount;
}

//==============================================================================
juce::String KvorProcessor::getPresetName() const
{
    const juce::ScopedLock sl (stateLock);
    return presetName;
}

void KvorProcessor::setPreset (const juce::String& name, int index)
{
    const juce::ScopedLock sl (stateLock);
    presetName = name;
    presetIndex.store (juce::jlimit (0, kNumFactory - 1, index));
}

void KvorProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    presetName = name;
}

bool KvorProcessor::getB (std::vector<float>& out) const
{
    const juce::ScopedLock sl (stateLock);
    out = bValues;
    return hasB.load();
}

void KvorProcessor::setB (const std::vector<float>& values)
{
    if ((int) values.size() != params.size())
        return;
    const juce::ScopedLock sl (stateLock);
    for (int i = 0; i < params.size(); ++i)
        bValues[(size_t) i] = legalValue (i, values[(size_t) i]);
    hasB.store (true);
}

void KvorProcessor::clearB()
{
    const juce::ScopedLock sl (stateLock);
    hasB.store (false);
}

bool KvorProcessor::canUndo() const
{
    return ! undoStack.empty();
}

//==============================================================================
void KvorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto s = apvts.copyState();

    juce::String name, bText;
    int index = 0;
    float scale = 0.0f;
    {
        const juce::ScopedLock sl (stateLock);
        name = presetName;
        index = presetIndex.load();
        scale = uiScale.load();
        if (hasB.load())
        {
            bText.preallocateBytes (bValues.size() * 10);
            for (auto v : bValues)
                bText << juce::String ((double) v, 5) << " ";
        }
    }

    s.setProperty (kName, name, nullptr);
    s.setProperty (kIndex, index, nullptr);
    s.setProperty (kUiScale, (double) scale, nullptr);
    s.setProperty (kB, bText, nullptr);

    if (auto xml = s.createXml())
        copyXmlToBinary (*xml, destData);
}

void KvorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // 1-4: only a chunk that can be one of ours gets past the guard; it comes
    // out with one finite PARAM entry per parameter and a legal scale.
    auto tree = kv::readStateChunk (data, sizeInBytes, params);
    if (! tree.isValid())
        return;

    // 5: the parameters.
    apvts.replaceState (tree);

    // 6-8: identity and scale.
    const auto name = tree.getProperty (kName).toString();
    const int index = juce::jlimit (0, kNumFactory - 1, (int) tree.getProperty (kIndex, 0));
    // A chunk without a scale (a host preset) keeps the editor's current one.
    const bool hasScale = tree.hasProperty (kUiScale);
    double scale = tree.getProperty (kUiScale, 0.0);
    if (! std::isfinite ((float) scale))
        scale = 0.0;

    // 9: B, only when every piece is a finite number; each made legal for its parameter.
    auto pieces = juce::StringArray::fromTokens (tree.getProperty (kB).toString(), " ", "");
    pieces.removeEmptyStrings (false);
    std::vector<float> b;
    bool bOk = pieces.size() == params.size();
    if (bOk)
    {
        b.resize ((size_t) params.size());
        for (int i = 0; i < params.size() && bOk; ++i)
        {
            const double v = pieces[i].getDoubleValue();
            bOk = std::isfinite (v) && std::isfinite ((float) v);
            b[(size_t) i] = bOk ? legalValue (i, (float) v) : 0.0f;
        }
    }

    {
        const juce::ScopedLock sl (stateLock);
        presetName = name;
        presetIndex.store (index);
        if (hasScale)
            uiScale.store ((float) scale);
        if (bOk)
            std::copy (b.begin(), b.end(), bValues.begin());
        hasB.store (bOk);
    }

    // 10
    wholeStateChanged();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KvorProcessor();
}
