// Arbitrary text typed into a parameter's value field (a host's text entry):
// every parameter reads it as a finite value inside its range.

#include "FuzzRig.h"
#include "plugin/StateGuard.h"

#include <vector>

namespace
{
void checkEveryParameter (KvorProcessor& p, const juce::String& text)
{
    if (! std::isfinite (kv::textToValue (text)))
        kvfuzz::finding ("textToValue gave a value that is not finite");
    for (auto* param : p.params)
    {
        const float n = param->getValueForText (text);
        if (! (n >= 0.0f && n <= 1.0f))
            kvfuzz::finding ("a normalised value from text is not inside 0..1");
        const float v = param->convertFrom0to1 (n);
        const auto& range = param->getNormalisableRange();
        if (! (v >= range.start && v <= range.end))
            kvfuzz::finding ("a value from text is not inside the parameter's range");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kvfuzz::rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    auto& p = kvfuzz::rig().proc;

    // The bytes as UTF-8 where they are valid (as a host hands text over) ...
    if (kv::isValidUtf8 ((const char*) data, size))
        checkEveryParameter (p, juce::String::fromUTF8 ((const char*) data, (int) size));

    // ... and every byte as one character, so any input reaches the parsers.
    std::vector<juce::juce_wchar> chars;
    for (size_t i = 0; i < size; ++i)
        if (data[i] != 0)
            chars.push_back ((juce::juce_wchar) data[i]);
    chars.push_back (0);
    checkEveryParameter (p, juce::String (juce::CharPointer_UTF32 (chars.data())));
    return 0;
}
