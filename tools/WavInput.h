#pragma once

// kvor-render's WAV input: the file's RIFF chunks are walked here, every size
// is checked against the real file size before anything is read, and the
// sample frames are then read block by block, so memory does not grow with
// the file. Taken: mono or stereo, 8-, 16-, 24- or 32-bit integer PCM, 32- or
// 64-bit float, plain or in the extensible format, 8 kHz to 384 kHz. Anything
// else is refused with a one-line reason.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kvrender
{

/** Where the bytes come from: a file, or memory (for tests). */
struct ByteSource
{
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    /** Reads n bytes at offset; false if they are not all there. */
    virtual bool read (uint64_t offset, void* into, size_t n) = 0;
};

struct FileSource : ByteSource
{
    /** Opens path for reading; isOpen() tells whether that worked. */
    explicit FileSource (const std::string& path);
    ~FileSource() override;
    bool isOpen() const { return file != nullptr; }
    uint64_t size() const override { return bytes; }
    bool read (uint64_t offset, void* into, size_t n) override;

private:
    std::FILE* file = nullptr;
    uint64_t bytes = 0;
};

struct MemorySource : ByteSource
{
    MemorySource (const void* d, size_t n) : data (static_cast<const uint8_t*> (d)), bytes (n) {}
    uint64_t size() const override { return bytes; }
    bool read (uint64_t offset, void* into, size_t n) override;

private:
    const uint8_t* data;
    uint64_t bytes;
};

enum class SampleFormat { pcm8, pcm16, pcm24, pcm32, float32, float64 };

struct WavInfo
{
    int channels = 0;
    double rate = 0.0;
    SampleFormat format = SampleFormat::pcm16;
    int bytesPerFrame = 0;
    uint64_t dataOffset = 0;
    uint64_t frames = 0;
};

/** Reads and checks the header. Returns "" and fills info, or the reason for refusing the file. */
std::string readWavInfo (ByteSource& source, WavInfo& info);

/** Reads sample frames one block at a time, as floats (integers scaled to -1..1). */
class WavFrames
{
public:
    WavFrames (ByteSource& source, const WavInfo& info) : src (source), wav (info) {}

    /** Up to maxFrames frames into left and right (a mono file fills both with
        its one channel). Returns the number of frames read: 0 at the end, -1 on
        a read error. */
    int read (float* left, float* right, int maxFrames);

    uint64_t position() const { return done; }

private:
    ByteSource& src;
    WavInfo wav;
    uint64_t done = 0;
    uint8_t raw[4096 * 16];
};

} // namespace kvrender
