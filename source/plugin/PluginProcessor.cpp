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
    hostTime = kv::takeInstantiatingReport();

    for (auto* p : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            paramIndex.set (ranged->paramID, params.size());
            params.add (ranged);
            raw.push_back (apvts.getRawParameterValue (ranged->paramID));
            ranged->addListener (&paramChanges);
        }
    }
    jassert (params.size() == kv::kNumParams);

    shared.access ([n = (size_t) params.size()] (auto& f) { f.b.assign (n, 0.0f); });
    glidIdx = indexOf ("glid");
    djupIdx = indexOf ("djup");
    frysIdx = indexOf ("frys");
    buildPlan();

    applyFactory (0);
    undoStack.clear();
    timerCallback();
    // No timer: the audio thread reads the parameters at the start of every
    // block, so automation is heard in the block it arrives in, at any speed.
}

KvorProcessor::~KvorProcessor()
{
    for (auto* p : params)
        p->removeListener (&paramChanges);

    // The processor starts no timer of its own; should one ever run, a host
    // may free the instance on its own thread while the framework's message
    // thread runs it: stop it with the message thread held at a safe point.
    if (! isTimerRunning())
        return;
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

    // The LV2 client starts listening for parameter changes only after this
    // processor is built, so it missed the factory preset of the constructor
    // and the host still holds the description's defaults. Its first
    // preparation comes once it listens: tell it every value now, and it
    // sends them to the host with the first block. (Not for the other
    // formats: there a notification may be recorded as automation.)
    if (wrapperType == wrapperType_LV2 && ! hostToldOnce)
    {
        hostToldOnce = true;
        for (auto* p : params)
            p->sendValueChangedMessageToListeners (p->getValue());
    }

    // The first block's snapshot, read now while no audio runs.
    takeSnapshot();
}

void KvorProcessor::releaseResources() {}

void KvorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (getTotalNumInputChannels() == 1 && numChannels >= 2 && numSamples > 0 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    // A host that re-activates the instance (through the LV2 entry) gets it
    // as new: every state cleared, the clock and the free LFOs at their start.
    // The echo lines keep their length, so nothing is allocated here.
    if (hostTime != nullptr && hostTime->activated)
    {
        hostTime->activated = false;
        const juce::ScopedNoDenormals noDenormals; // as for the chain itself
        kv::prepare (engine, engine.sampleRate);
        engine.clockPpq = 0.0;
        engine.hostBpm = 120.0;
        engine.hostPlaying = false;
        engine.src.lfoPhase[0] = engine.src.lfoPhase[1] = 0.0;
    }

    const auto transport = readTransport();
    const double ppq = kv::startBlock (engine, transport, numSamples);

    // This block's parameters, read now: a host's automation sent with this
    // block is heard in it.
    takeSnapshot();

    if (numChannels < 2)
        return; // the accepted layouts always give two channels

    buffer.setNotClear();

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    // The engine sets flush-to-zero itself, and measures the peaks of its
    // input and output on the way.
    kv::renderBlock (engine, enginePatch, left, right, numSamples);

    // The live values, for an open editor's next frame (nothing else reads them).
    if (editorsOpen.load (std::memory_order_relaxed) > 0)
    {
        pubPpq.store (ppq);
        pubInPeak.store (juce::jmax (0.9f * pubInPeak.load(), engine.inPeak));
        pubOutPeak.store (juce::jmax (0.9f * pubOutPeak.load(), engine.outPeak));
        for (int s = 0; s < 9; ++s)
            pubSources[s].store (engine.sources[s]);
        pubCut1.store (engine.cutHz[0]);
        pubCut2.store (engine.cutHz[1]);
    }
}

kv::Transport KvorProcessor::readTransport() const noexcept
{
    kv::Transport t;
    if (hostTime != nullptr)
    {
        // The LV2 host's own report, when one came with this block.
        const auto& r = *hostTime;
        if (! r.fresh)
            return t;
        t.valid = true;
        t.playing = r.hasSpeed ? r.speed != 0.0 : engine.hostPlaying;
        t.hasBpm = r.hasBpm;
        t.bpm = r.bpm;
        const double unit = r.hasBeatUnit ? r.beatUnit : 4.0;
        if (r.hasBeat && unit >= 1.0 && unit <= 1024.0)
        {
            t.hasPpq = true; // time:beat counts beats of the beat unit
            t.ppq = r.beat * (4.0 / unit);
        }
        if (r.hasBar)
        {
            t.hasBar = true;
            t.bar = r.bar;
            t.barBeat = r.hasBarBeat ? r.barBeat : 0.0;
            t.beatsPerBar = r.hasBeatsPerBar ? r.beatsPerBar : 4.0;
            t.beatUnit = unit;
        }
        t.hasFrame = r.hasFrame;
        t.frame = r.frame;
        return t;
    }

    if (auto* head = getPlayHead())
    {
        if (const auto pos = head->getPosition())
        {
            t.valid = true;
            t.playing = pos->getIsPlaying();
            if (const auto bpm = pos->getBpm())
            {
                t.hasBpm = true;
                t.bpm = *bpm;
            }
            // The sample frame counts only without a usable position.
            const auto ppq = pos->getPpqPosition();
            if (ppq && std::isfinite (*ppq))
            {
                t.hasPpq = true;
                t.ppq = *ppq;
            }
            else if (const auto frame = pos->getTimeInSamples())
            {
                t.hasFrame = true;
                t.frame = (double) *frame;
            }
        }
    }
    return t;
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
    return kv::glideValue (raw[(size_t) i]->load(), b != nullptr ? b + i : nullptr, g,
                           i == glidIdx || i == djupIdx || i == frysIdx);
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

void KvorProcessor::buildPlan()
{
    const auto at = [this] (const juce::String& id)
    {
        const int i = indexOf (id);
        jassert (i >= 0);
        return juce::jmax (0, i);
    };
    const auto num = [] (const char* pre, int n, const char* suffix) { return pre + juce::String (n) + suffix; };

    for (int n = 0; n < 2; ++n)
        plan.f[n] = { at (kv::fId (n, "On")), at (kv::fId (n, "Type")), at (kv::fId (n, "Cut")),
                      at (kv::fId (n, "Res")), at (kv::fId (n, "Morph")) };
    plan.route = at ("route");
    plan.splitHz = at ("splitHz");
    plan.fb = at ("fb");
    plan.basLas = at ("basLas");
    plan.grus = at ("grus");
    plan.grusPos = at ("grusPos");
    plan.grusType = at ("grusType");
    plan.dub = at ("dub");
    plan.dubTime = at ("dubTime");
    plan.dubTone = at ("dubTone");
    plan.frys = at ("frys");
    for (int k = 0; k < 2; ++k)
        plan.lfo[k] = { at (num ("lfo", k + 1, "Shape")), at (num ("lfo", k + 1, "Sync")),
                        at (num ("lfo", k + 1, "Beats")), at (num ("lfo", k + 1, "Rate")) };
    for (int j = 0; j < 3; ++j)
        plan.eu[j] = { at (num ("eu", j + 1, "On")), at (num ("eu", j + 1, "Steps")), at (num ("eu", j + 1, "Hits")),
                       at (num ("eu", j + 1, "Rot")), at (num ("eu", j + 1, "Rate")), at (num ("eu", j + 1, "Decay")) };
    plan.magi = at ("magi");
    plan.kickDecay = at ("kickDecay");
    plan.folAtt = at ("folAtt");
    plan.folRel = at ("folRel");
    for (int i = 0; i < 16; ++i)
        plan.steg[i] = at (num ("steg", i + 1, ""));
    plan.stegLen = at ("stegLen");
    plan.stegRate = at ("stegRate");
    plan.stegGlide = at ("stegGlide");
    for (int s = 0; s < 12; ++s)
        plan.mod[s] = { at (kv::slotId (s, "Src")), at (kv::slotId (s, "Dst")), at (kv::slotId (s, "Amt")) };
    plan.djup = at ("djup");
    plan.mix = at ("mix");
    plan.width = at ("width");
    plan.out = at ("out");
}

namespace
{
    /** The patch record from the parameter values by position: the same
        reading as kv::readPatch, without IDs. get(i) gives the value the
        engine hears (A/B blended), own(i) the parameter's own value. */
    template <typename Plan, typename Get, typename Own>
    void fillPatch (kv::Patch& p, const Plan& plan, Get&& get, Own&& own) noexcept
    {
        const auto on = [] (float v) { return v > 0.5f; };
        using kv::nearestInt;

        for (int n = 0; n < 2; ++n)
        {
            auto& f = p.f[n];
            const auto& q = plan.f[n];
            f.on = on (get (q.on));
            f.type = nearestInt (get (q.type));
            f.cut = get (q.cut);
            f.res = get (q.res);
            f.morph = get (q.morph);
        }

        p.route = nearestInt (get (plan.route));
        p.splitHz = get (plan.splitHz);
        p.fb = get (plan.fb);
        p.basLas = get (plan.basLas);
        p.grus = get (plan.grus);
        p.grusPos = nearestInt (get (plan.grusPos));
        p.grusType = nearestInt (get (plan.grusType));
        p.dub = get (plan.dub);
        p.dubTime = nearestInt (get (plan.dubTime));
        p.dubTone = get (plan.dubTone);
        p.frys = on (own (plan.frys));

        for (int k = 0; k < 2; ++k)
        {
            auto& l = p.lfo[k];
            const auto& q = plan.lfo[k];
            l.shape = nearestInt (get (q.shape));
            l.sync = on (get (q.sync));
            l.beats = nearestInt (get (q.beats));
            l.rate = get (q.rate);
        }

        for (int j = 0; j < 3; ++j)
        {
            auto& e = p.eu[j];
            const auto& q = plan.eu[j];
            e.on = on (get (q.on));
            e.steps = juce::jmax (1, nearestInt (get (q.steps)));
            e.hits = nearestInt (get (q.hits));
            e.rot = nearestInt (get (q.rot));
            e.rate = nearestInt (get (q.rate));
            e.decay = get (q.decay) / 1000.0f;
        }

        p.magi = get (plan.magi);
        p.kickDecay = get (plan.kickDecay) / 1000.0f;
        p.folAtt = get (plan.folAtt) / 1000.0f;
        p.folRel = get (plan.folRel) / 1000.0f;

        for (int i = 0; i < 16; ++i)
            p.steg[i] = get (plan.steg[i]);
        p.stegLen = nearestInt (get (plan.stegLen));
        p.stegRate = nearestInt (get (plan.stegRate));
        p.stegGlide = get (plan.stegGlide);

        for (int s = 0; s < 12; ++s)
        {
            const auto& q = plan.mod[s];
            const int c = nearestInt (get (q.src));
            const int d = nearestInt (get (q.dst));
            if (c <= 0)
                p.mod[s] = { -1, d, 0.0f };
            else
                p.mod[s] = { c - 1, d, get (q.amt) };
        }

        p.djup = own (plan.djup);
        p.mix = get (plan.mix);
        p.width = get (plan.width);
        p.out = get (plan.out);
    }
} // namespace

void KvorProcessor::takeSnapshot() noexcept
{
    // The usual block: nothing changed since the snapshot was read, it stays.
    if (! snapshotStale
        && (bMiddle.load (std::memory_order_acquire) & kFreshBit) == 0
        && paramChanges.count.load (std::memory_order_acquire) == snapshotChanges
        && ! snapAfterRestore.load (std::memory_order_relaxed))
        return;
    readSnapshot();
}

// Kept out of line, so the usual block's test above costs no more than it reads.
#if defined(__GNUC__)
__attribute__ ((noinline))
#endif
void KvorProcessor::readSnapshot() noexcept
{
    // The A/B blend is worked out as the chain works: denormals flushed.
    const juce::ScopedNoDenormals noDenormals;

    // A whole-setting change under way: keep the last snapshot, never wait.
    if (changeDepth.load() > 0)
        return;
    const unsigned epoch = changeEpoch.load();

    // The newest B, if the message side handed one over since the last block.
    if ((bMiddle.load (std::memory_order_acquire) & kFreshBit) != 0)
    {
        bReadSlot = bMiddle.exchange (bReadSlot, std::memory_order_acq_rel) & ~kFreshBit;
        snapshotStale = true;
    }

    // Nothing changed since the snapshot was read: it stays.
    const unsigned changes = paramChanges.count.load (std::memory_order_acquire);
    if (! snapshotStale && changes == snapshotChanges && ! snapAfterRestore.load (std::memory_order_relaxed))
        return;

    const BSet& b = bSlots[bReadSlot];
    const float g = raw[(size_t) glidIdx]->load();
    const auto own = [this] (int i) noexcept { return raw[(size_t) i]->load(); };

    if (b.has && g > 0.0f)
        fillPatch (snapshotPatch, plan, [&] (int i) noexcept { return kv::glideBlend (raw[(size_t) i]->load(), b.v[i], g); }, own);
    else
        fillPatch (snapshotPatch, plan, own, own);

    // A change that started while the values were read may have been read
    // half: this block keeps the last snapshot, the next one takes it whole.
    const bool snap = snapAfterRestore.load() && snapAfterRestore.exchange (false);
    if (changeDepth.load() > 0 || changeEpoch.load() != epoch)
    {
        if (snap)
            snapAfterRestore.store (true);
        return;
    }

    enginePatch = snapshotPatch;
    snapshotChanges = changes;
    snapshotStale = false;
    if (snap)
        engine.snapControls = true;
}

void KvorProcessor::publishB()
{
    auto& slot = bSlots[bWriteSlot];
    slot.has = shared.access ([&slot] (const auto& f)
    {
        if (f.hasB)
            std::copy (f.b.begin(), f.b.end(), slot.v);
        return f.hasB;
    });
    bWriteSlot = bMiddle.exchange (bWriteSlot | kFreshBit, std::memory_order_acq_rel) & ~kFreshBit;
}

void KvorProcessor::timerCallback()
{
    // Message thread and host state thread may both get here: one at a time.
    const juce::ScopedLock timerScope (timerLock);
    publishB();
}

KvorProcessor::SettingChange::SettingChange (KvorProcessor& p) noexcept
    : proc (p)
{
    proc.changeDepth.fetch_add (1);
    proc.changeEpoch.fetch_add (1);
}

KvorProcessor::SettingChange::~SettingChange()
{
    proc.changeDepth.fetch_sub (1);
}

void KvorProcessor::wholeStateChanged()
{
    timerCallback();
    ++changeCount;
}

//==============================================================================
juce::String KvorProcessor::getPresetName() const
{
    return shared.access ([] (const auto& f) { return f.name; });
}

void KvorProcessor::setPreset (const juce::String& name, int index)
{
    shared.access ([&] (auto& f)
    {
        f.name = name;
        f.index = juce::jlimit (0, kNumFactory - 1, index);
    });
}

void KvorProcessor::setPresetName (const juce::String& name)
{
    shared.access ([&] (auto& f) { f.name = name; });
}

bool KvorProcessor::getB (std::vector<float>& out) const
{
    return shared.access ([&out] (const auto& f)
    {
        out = f.b;
        return f.hasB;
    });
}

void KvorProcessor::setB (const std::vector<float>& values)
{
    if ((int) values.size() != params.size())
        return;
    shared.access ([&] (auto& f)
    {
        for (int i = 0; i < params.size(); ++i)
            f.b[(size_t) i] = legalValue (i, values[(size_t) i]);
        f.hasB = true;
    });
}

void KvorProcessor::clearB()
{
    shared.access ([] (auto& f) { f.hasB = false; });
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
    shared.access ([&] (const auto& f)
    {
        name = f.name;
        index = f.index;
        scale = f.scale;
        if (f.hasB)
        {
            bText.preallocateBytes (f.b.size() * 10);
            for (auto v : f.b)
                bText << juce::String ((double) v, 5) << " ";
        }
    });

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

    // The audio thread keeps its last snapshot until the restore is complete,
    // then starts from the restored values without gliding to them.
    const SettingChange change (*this);
    snapAfterRestore.store (true);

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

    shared.access ([&] (auto& f)
    {
        f.name = name;
        f.index = index;
        if (hasScale)
            f.scale = (float) scale;
        if (bOk)
            std::copy (b.begin(), b.end(), f.b.begin());
        f.hasB = bOk;
    });

    // 10
    wholeStateChanged();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KvorProcessor();
}
