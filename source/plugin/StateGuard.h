#pragma once

// The door of a restore: a saved chunk comes from a project file, which may be
// damaged, edited or made to hurt. Only what can be a chunk this plug-in wrote
// gets past here, and it comes out as the tree the parameter tree takes.
//
// Refused before any parser sees the bytes: the wrong wrapping, more than
// kMaxChunkBytes, text that is not valid UTF-8, and XML outside the small
// shape the chunk has (one root, elements nested no deeper than the PARAM
// entries, no DTD, entity declaration, comment, CDATA or processing
// instruction, no text between elements, no attribute given twice, only the
// five named entities and character references to real characters).
//
// Then the tree is made one the parameter tree can take without surprises:
// the root is named exactly "KVOR2" (another case is accepted and rewritten),
// every parameter has one PARAM entry (the first one in the chunk wins; one
// without a value that reads as a finite number, or none at all, takes the
// default; so does one beyond the float range), no other element carries a
// parameter's ID, a "uiScale" outside the editor's range reads as 0 ("not
// set"), and an "index" is a whole number inside the factory list.

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{

/** Largest chunk a restore looks at. A real one is about 4 to 6 kB. */
constexpr int kMaxChunkBytes = 64 * 1024;

/** Deepest element nesting of a chunk: the root and its PARAM entries. */
constexpr int kMaxChunkDepth = 2;

/** The editor's scale range; a restored scale outside it counts as not set. */
constexpr float kMinUiScale = 0.55f, kMaxUiScale = 1.0f;

/** True when the bytes are valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF). */
bool isValidUtf8 (const char* bytes, size_t size) noexcept;

/** True when the UTF-8 text has the shape of a chunk's XML (see above). */
bool hasChunkShape (const char* text, size_t size);

/** True when the text is a decimal number (optional sign, digits, point,
    exponent) whose value is finite; the value goes to out. */
bool readFiniteNumber (const juce::String& text, double& out);

/** The tree a restore hands the parameter tree, or an invalid tree when the
    chunk is refused (then nothing at all may change). Never throws. */
juce::ValueTree readStateChunk (const void* data, int sizeInBytes,
                                const juce::Array<juce::RangedAudioParameter*>& params) noexcept;

} // namespace kv
