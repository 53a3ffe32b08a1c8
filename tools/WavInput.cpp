/*
 * Parses a RIFF/WAVE header from any ByteSource, then streams its sample frames as floats.
 * readWavInfo checks the RIFF length against the source size and walks the chunks, checking each
 * chunk against that length; it hands the fmt chunk to readFormat and records where the data
 * starts. WavFrames then uses that WavInfo to decode at most one 64 KiB block per call and
 * advances a frame counter. Both sources refuse reads past their size, so a header that lies about
 * sizes ends in a false return. readWavInfo must return "" before its WavInfo is given to
 * WavFrames.
 */
#include "WavInput.h"

#include <algorithm>
#include <cstring>

namespace kvrender
{

FileSource::FileSource (const std::string& path)
{
    file = std::fopen (path.c_str(), "rb");
    if (file == nullptr)
        return;
    // The size comes from seeking to the end; if the seek or ftell fails, the file is closed
    // again, so isOpen() reports false and bytes stays 0.
    if (std::fseek (file, 0, SEEK_END) == 0)
    {
        const long end = std::ftell (file);
        if (end >= 0)
        {
            bytes = (uint64_t) end;
            return;
        }
    }
    std::fclose (file);
    file = nullptr;
}

FileSource::~FileSource()
{
    if (file != nullptr)
        std::fclose (file);
}

bool FileSource::read (uint64_t offset, void* into, size_t n)
{
    // offset is checked first, then n is checked against the room left, so offset + n is never
    // formed and cannot wrap; for example bytes 100, offset 90, n 20 fails because 20 > 10.
    if (offset > bytes || n > bytes - offset)
        return false;
    if (std::fseek (file, (long) offset, SEEK_SET) != 0)
        return false;
    return std::fread (into, 1, n, file) == n;
}

bool MemorySource::read (uint64_t offset, void* into, size_t n)
{
    if (offset > bytes || n > bytes - offset)
        return false;
    if (n > 0)
        std::memcpy (into, data + offset, n);
    return true;
}

namespace
{
    // Bytes are put together little-endian by hand, so the result does not depend on the host's
    // byte order.
    uint32_t le32 (const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }
    uint16_t le16 (const uint8_t* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

    std::string chunkName (const uint8_t* id)
    {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += (id[i] >= 32 && id[i] < 127) ? (char) id[i] : '?';
        return "\"" + s + "\"";
    }

    // The fixed tail of the extensible format's sub-format GUIDs (PCM, float).
    const uint8_t kGuidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

    // f holds the start of the fmt chunk, zero-filled past what was read, and size is the chunk's
    // declared length; the result is "" once info is filled, or a reason.
    std::string readFormat (const uint8_t* f, uint32_t size, WavInfo& info)
    {
        if (size < 16)
            return "the format chunk is too short";
        unsigned tag = le16 (f);
        const int channels = le16 (f + 2);
        const uint32_t rate = le32 (f + 4);
        const unsigned blockAlign = le16 (f + 12);
        const unsigned bits = le16 (f + 14);

        // The extensible form keeps the real encoding in the first two bytes of the sub-format
        // GUID at offset 24; the other 14 bytes must match kGuidTail, and tag is then replaced so
        // the checks below treat it like a plain chunk.
        if (tag == 0xFFFE)
        {
            // 40 bytes cover the whole extensible layout, and the extension length at offset 16
            // must be at least 22 to reach the end of the GUID.
            if (size < 40 || le16 (f + 16) < 22)
                return "the extensible format chunk is too short";
            const unsigned validBits = le16 (f + 18);
            if (validBits > bits)
                return "the format claims more valid bits than its samples hold";
            if (std::memcmp (f + 26, kGuidTail, sizeof kGuidTail) != 0)
                return "unknown sub-format in the extensible format";
            tag = le16 (f + 24);
        }

        if (channels < 1 || channels > 2)
            return std::to_string (channels) + " channels; only mono and stereo are supported";
        if (rate < 8000 || rate > 384000)
            return "unsupported sample rate " + std::to_string (rate);

        if (tag == 1)
        {
            switch (bits)
            {
                case 8:  info.format = SampleFormat::pcm8; break;
                case 16: info.format = SampleFormat::pcm16; break;
                case 24: info.format = SampleFormat::pcm24; break;
                case 32: info.format = SampleFormat::pcm32; break;
                default: return std::to_string (bits) + "-bit integer samples are not supported (8, 16, 24 or 32 bits)";
            }
        }
        else if (tag == 3)
        {
            switch (bits)
            {
                case 32: info.format = SampleFormat::float32; break;
                case 64: info.format = SampleFormat::float64; break;
                default: return std::to_string (bits) + "-bit float samples are not supported (32 or 64 bits)";
            }
        }
        else
        {
            return "sample encoding " + std::to_string (tag) + " is not supported (integer PCM or float only)";
        }

        // For example, stereo 24-bit needs 2 * 24 / 8 = 6 bytes per frame.
        if (blockAlign != (unsigned) channels * bits / 8)
            return "the format's frame size does not match its channels and sample size";
        info.channels = channels;
        info.rate = (double) rate;
        info.bytesPerFrame = (int) blockAlign;
        return {};
    }
} // namespace

std::string readWavInfo (ByteSource& source, WavInfo& info)
{
    const uint64_t fileSize = source.size();
    uint8_t head[12];
    if (fileSize < 12 || ! source.read (0, head, 12))
        return "not a WAV file (too short)";
    if (std::memcmp (head, "RIFF", 4) != 0 || std::memcmp (head + 8, "WAVE", 4) != 0)
        return "not a WAV file (no RIFF/WAVE header)";
    // The RIFF size field counts from offset 8, so the declared end is 8 + size.
    const uint64_t riffEnd = 8 + (uint64_t) le32 (head + 4);
    if (riffEnd > fileSize)
        return "the file is shorter than its header says (truncated?)";

    bool haveFormat = false, haveData = false;
    uint64_t dataSize = 0;
    uint64_t pos = 12;
    while (pos + 8 <= riffEnd)
    {
        uint8_t ch[8];
        if (! source.read (pos, ch, 8))
            return "read error";
        const uint64_t size = le32 (ch + 4);
        const uint64_t body = pos + 8;
        // The loop condition keeps body <= riffEnd, so this subtraction cannot wrap.
        if (size > riffEnd - body)
            return "chunk " + chunkName (ch) + " runs past the end of the file";

        if (std::memcmp (ch, "fmt ", 4) == 0)
        {
            if (haveFormat)
                return "two format chunks";
            if (haveData)
                return "the data chunk comes before the format chunk";
            // At most 40 bytes are read; the zero fill keeps readFormat's offsets inside the
            // buffer even for a shorter chunk, which its own size checks then refuse.
            uint8_t f[40] = {};
            if (! source.read (body, f, (size_t) std::min<uint64_t> (size, sizeof f)))
                return "read error";
            const auto why = readFormat (f, (uint32_t) size, info);
            if (! why.empty())
                return why;
            haveFormat = true;
        }
        else if (std::memcmp (ch, "data", 4) == 0)
        {
            if (haveData)
                return "two data chunks";
            if (! haveFormat)
                return "the data chunk comes before the format chunk";
            haveData = true;
            info.dataOffset = body;
            dataSize = size;
        }

        // For example, a 5-byte chunk at pos 12 has body 20, and the next pos is 20 + 5 + 1 = 26.
        pos = body + size + (size & 1); // chunks are padded to an even size
    }

    if (! haveFormat)
        return "no format chunk";
    if (! haveData)
        return "no data chunk";
    // For example, stereo 16-bit (4 bytes per frame) with 1000 data bytes gives 250 frames; 1002
    // bytes would be refused.
    if (dataSize % (uint64_t) info.bytesPerFrame != 0)
        return "the data chunk does not hold whole frames";
    info.frames = dataSize / (uint64_t) info.bytesPerFrame;
    if (info.frames == 0)
        return "holds no audio";
    return {};
}

int WavFrames::read (float* left, float* right, int maxFrames)
{
    const int frameBytes = wav.bytesPerFrame;
    const uint64_t remaining = wav.frames - done;
    // n is the smallest of the request (a negative one counts as 0), the frames left and what fits
    // in raw; raw holds 65536 bytes, so stereo float64 (16 bytes per frame) gets 4096 frames per
    // call.
    int n = (int) std::min<uint64_t> ({ (uint64_t) std::max (maxFrames, 0), remaining, (uint64_t) (sizeof raw / (size_t) frameBytes) });
    if (n == 0)
        return 0;
    // The offset comes from the frames already delivered, so each call continues where the last
    // one ended.
    if (! src.read (wav.dataOffset + done * (uint64_t) frameBytes, raw, (size_t) n * (size_t) frameBytes))
        return -1;

    const int width = frameBytes / wav.channels;
    for (int i = 0; i < n; ++i)
    {
        float v[2] = {};
        for (int c = 0; c < wav.channels; ++c)
        {
            const uint8_t* s = raw + (size_t) i * (size_t) frameBytes + (size_t) c * (size_t) width;
            switch (wav.format)
            {
                // 8-bit samples are unsigned around 128: 0 maps to -1.0 and 255 maps to 127/128.
                case SampleFormat::pcm8:  v[c] = (float) ((int) s[0] - 128) * (1.0f / 128.0f); break;
                case SampleFormat::pcm16: v[c] = (float) (int16_t) le16 (s) * (1.0f / 32768.0f); break;
                case SampleFormat::pcm24:
                {
                    // The three bytes go into the top of a 32-bit word and are shifted back down
                    // to extend the sign; for example FF FF FF becomes -1.
                    const int32_t x = (int32_t) (((uint32_t) s[0] << 8) | ((uint32_t) s[1] << 16) | ((uint32_t) s[2] << 24)) >> 8;
                    v[c] = (float) x * (1.0f / 8388608.0f);
                    break;
                }
                case SampleFormat::pcm32: v[c] = (float) ((double) (int32_t) le32 (s) * (1.0 / 2147483648.0)); break;
                case SampleFormat::float32:
                {
                    const uint32_t bits = le32 (s);
                    std::memcpy (&v[c], &bits, 4);
                    break;
                }
                case SampleFormat::float64:
                {
                    const uint64_t bits = (uint64_t) le32 (s) | ((uint64_t) le32 (s + 4) << 32);
                    double d;
                    std::memcpy (&d, &bits, 8);
                    // Beyond the float range a conversion is undefined; the processor limits huge samples anyway.
                    v[c] = d > 3.0e38 ? 3.0e38f : (d < -3.0e38 ? -3.0e38f : (float) d);
                    break;
                }
            }
        }
        left[i] = v[0];
        right[i] = wav.channels == 2 ? v[1] : v[0];
    }
    // done advances only after a successful read, so after a -1 the next call tries the same
    // frames again.
    done += (uint64_t) n;
    return n;
}

} // namespace kvrender
