// Arbitrary bytes as kvor-render's input file: the header check never reads
// outside the file, never loops, and what it takes is read to the end with
// exactly the frames it announced, integer samples inside -1..1.

#include "WavInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
[[noreturn]] void finding (const char* what)
{
    std::fprintf (stderr, "FINDING: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kvrender::MemorySource src (data, size);
    kvrender::WavInfo info;
    if (! kvrender::readWavInfo (src, info).empty())
        return 0;

    if (info.channels < 1 || info.channels > 2 || ! (info.rate >= 8000.0 && info.rate <= 384000.0))
        finding ("a file with an unsupported layout was taken");
    if (info.frames == 0 || info.dataOffset + info.frames * (uint64_t) info.bytesPerFrame > size)
        finding ("the announced frames do not fit in the file");

    const bool integer = info.format != kvrender::SampleFormat::float32 && info.format != kvrender::SampleFormat::float64;
    kvrender::WavFrames frames (src, info);
    float left[700], right[700];
    uint64_t total = 0;
    for (int round = 0;; ++round)
    {
        const int n = frames.read (left, right, 1 + round % 700);
        if (n < 0)
            finding ("a read inside the announced data failed");
        if (n == 0)
            break;
        for (int i = 0; i < n; ++i)
            if (integer && ! (std::abs (left[i]) <= 1.0f && std::abs (right[i]) <= 1.0f))
                finding ("an integer sample outside -1..1");
        total += (uint64_t) n;
    }
    if (total != info.frames)
        finding ("the frames read differ from the frames announced");
    return 0;
}
