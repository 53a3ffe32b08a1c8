#pragma once

// The processor's members that the message thread and the host's state
// thread share: the preset's name and index, the editor's scale and the B
// setting. They live inside this class with the lock that guards them, so
// the only way to reach them is through that lock: access() runs a function
// on them with the lock held. Index, scale and whether there is a B are also
// published as atomics when each access ends, for lock-free reads.
// The audio thread never uses this class.

#include <juce_core/juce_core.h>

#include <atomic>
#include <utility>
#include <vector>

namespace kv
{

class SharedState
{
public:
    struct Fields
    {
        juce::String name;
        int index = 0;
        float scale = 0.0f;       // <= 0: no scale set yet
        bool hasB = false;
        std::vector<float> b;     // one plain value per parameter
    };

    /** Runs f (Fields&) with the lock held and returns what f returns. */
    template <typename F>
    decltype (auto) access (F&& f)
    {
        const juce::ScopedLock sl (lock);
        const Publish publish { *this };
        return f (fields);
    }

    /** Runs f (const Fields&) with the lock held and returns what f returns. */
    template <typename F>
    decltype (auto) access (F&& f) const
    {
        const juce::ScopedLock sl (lock);
        return f (std::as_const (fields));
    }

    int index() const noexcept  { return publishedIndex.load(); }
    float scale() const noexcept { return publishedScale.load(); }
    bool hasB() const noexcept  { return publishedHasB.load(); }

private:
    /** Copies the published members when an access ends, however it ends. */
    struct Publish
    {
        SharedState& s;
        ~Publish()
        {
            s.publishedIndex.store (s.fields.index);
            s.publishedScale.store (s.fields.scale);
            s.publishedHasB.store (s.fields.hasB);
        }
    };

    juce::CriticalSection lock;
    Fields fields;
    std::atomic<int> publishedIndex { 0 };
    std::atomic<float> publishedScale { 0.0f };
    std::atomic<bool> publishedHasB { false };
};

} // namespace kv
