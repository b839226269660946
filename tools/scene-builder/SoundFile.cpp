#include "tools/scene-builder/SoundFile.h"

#include <cmath>
#include <cstring>

namespace
{
uint16_t U16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

uint64_t U64(const uint8_t* at)
{
    return uint64_t(U32(at)) | (uint64_t(U32(at + 4)) << 32);
}

bool Fail(std::string& problem, const char* message)
{
    problem = message;
    return false;
}

// The rate and frames give the length; both are checked by the callers.
// The player counts a clip's samples as rate x length, whole samples only:
// the length is the nearest float that does not fall short of the frames.
void SetLength(SoundFileInfo& info)
{
    info.length = float(double(info.frames) / double(info.frequency));
    if (double(info.length) * double(info.frequency) < double(info.frames))
        info.length = std::nextafter(info.length, 2.0f * info.length + 1.0f);
}

bool ReadWav(const uint8_t* bytes, size_t size, SoundFileInfo& info, std::string& problem)
{
    if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return Fail(problem, "a RIFF file that is not a WAVE file");
    bool format = false;
    uint16_t blockAlign = 0;
    size_t at = 12;
    while (at + 8 <= size)
    {
        const uint8_t* chunk = bytes + at;
        const uint32_t length = U32(chunk + 4);
        const size_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (length < 16 || length > size - body)
                return Fail(problem, "a WAVE file whose format chunk is cut short");
            uint16_t tag = U16(bytes + body);
            // The extensible form names its format in the first two bytes
            // of its sub-format.
            if (tag == 0xFFFE)
            {
                if (length < 40)
                    return Fail(problem, "a WAVE file whose extensible format chunk is cut short");
                tag = U16(bytes + body + 24);
            }
            if (tag != 1 && tag != 3)
                return Fail(problem, "a WAVE file of neither integer nor floating-point PCM samples");
            info.channels = U16(bytes + body + 2);
            info.frequency = int32_t(U32(bytes + body + 4));
            blockAlign = U16(bytes + body + 12);
            info.bitsPerSample = U16(bytes + body + 14);
            if (info.channels == 0 || info.frequency <= 0 || blockAlign == 0 || info.bitsPerSample == 0)
                return Fail(problem, "a WAVE file without channels, rate or sample size");
            format = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!format)
                return Fail(problem, "a WAVE file whose samples come before their format");
            // A data chunk may claim more than the file holds (a stream cut
            // short): the bytes there are what plays.
            const size_t held = length > size - body ? size - body : length;
            info.frames = held / blockAlign;
            info.compressionFormat = 0;
            SetLength(info);
            return true;
        }
        // Chunks are padded to an even size.
        const size_t next = body + size_t(length) + (length & 1);
        if (next <= at || next > size + 1)
            break;
        at = next;
    }
    return Fail(problem, format ? "a WAVE file without samples (no data chunk)" : "a WAVE file without a format chunk");
}

// One page of an Ogg stream: its header fields and where its body lies.
struct OggPage
{
    uint64_t granule = 0;
    uint32_t serial = 0;
    size_t body = 0;
    size_t bodySize = 0;
    size_t end = 0;
};

bool ReadOggPage(const uint8_t* bytes, size_t size, size_t at, OggPage& page)
{
    if (at + 27 > size || std::memcmp(bytes + at, "OggS", 4) != 0 || bytes[at + 4] != 0)
        return false;
    const uint8_t segments = bytes[at + 26];
    if (at + 27 + segments > size)
        return false;
    size_t body = 0;
    for (uint8_t i = 0; i < segments; ++i)
        body += bytes[at + 27 + i];
    page.granule = U64(bytes + at + 6);
    page.serial = U32(bytes + at + 14);
    page.body = at + 27 + segments;
    page.bodySize = body;
    page.end = page.body + body;
    return page.end <= size;
}

bool ReadOgg(const uint8_t* bytes, size_t size, SoundFileInfo& info, std::string& problem)
{
    OggPage first;
    if (!ReadOggPage(bytes, size, 0, first))
        return Fail(problem, "an Ogg file whose first page is cut short");
    // The identification packet: type 1, "vorbis", the version, then the
    // channels and the rate.
    const uint8_t* packet = bytes + first.body;
    if (first.bodySize < 16 || packet[0] != 1 || std::memcmp(packet + 1, "vorbis", 6) != 0)
        return Fail(problem, "an Ogg file that does not start a Vorbis stream");
    info.channels = packet[11];
    info.frequency = int32_t(U32(packet + 12));
    if (info.channels == 0 || info.frequency <= 0)
        return Fail(problem, "a Vorbis stream without channels or rate");
    info.bitsPerSample = 16;
    info.compressionFormat = 1;
    // The last page of the stream with a position holds the frame count.
    bool positioned = false;
    for (size_t at = 0; at < size;)
    {
        OggPage page;
        if (!ReadOggPage(bytes, size, at, page))
            return Fail(problem, "an Ogg file with a page cut short or out of step");
        if (page.serial == first.serial && page.granule != ~uint64_t(0))
        {
            info.frames = page.granule;
            positioned = true;
        }
        at = page.end;
    }
    if (!positioned || info.frames == 0)
        return Fail(problem, "a Vorbis stream without samples");
    SetLength(info);
    return true;
}
} // namespace

bool ReadSoundFileInfo(const uint8_t* bytes, size_t size, SoundFileInfo& info, std::string& problem)
{
    info = SoundFileInfo();
    if (size >= 4 && std::memcmp(bytes, "RIFF", 4) == 0)
        return ReadWav(bytes, size, info, problem);
    if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0)
        return ReadOgg(bytes, size, info, problem);
    return Fail(problem, "neither a WAV nor an Ogg Vorbis file");
}
