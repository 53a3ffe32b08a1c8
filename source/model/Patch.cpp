/*
 * Turns 0-based indices into 1-based IDs: fId (1, "Cut") gives "f2Cut".
 */
#include "Patch.h"

namespace kv
{

juce::String fId (int index, const char* suffix)
{
    return "f" + juce::String (index + 1) + suffix;
}

juce::String slotId (int slot, const char* suffix)
{
    return "m" + juce::String (slot + 1) + suffix;
}

} // namespace kv
