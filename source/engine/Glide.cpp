/*
 * Names the three parameters that stay out of the A/B blend.
 */
#include "Glide.h"

namespace kv
{

bool glideKeepsOwnValue (const juce::String& id) noexcept
{
    return id == "glid" || id == "djup" || id == "frys";
}

} // namespace kv
