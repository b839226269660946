#pragma once

// The sound kit's decoders: byte sources over a span of a file (through the
// kit's file reader) or of memory, the detection of a format by its content,
// and one decoder per family (libsndfile for WAV, AIFF and FLAC, vorbisfile
// for Ogg Vorbis, libmpg123 for MPEG, libxmp for the tracker formats, and
// our own for headerless PCM). Every decoder reads through its byte source
// alone, so it never reads outside the sound's span. Only the kit's own
// sources include it; the decoders' headers stay in FMODDecode.cpp.
//
// Threading: a decoder and its source are used by one thread at a time (the
// caller's, the loader, the stream refill or the mixer). Ownership: a
// decoder owns its source.

#include <cstdint>
#include <cstring>
#include <memory>

#include "Kits/FMOD/FMODFile.h"
#include "Kits/FMOD/FMODTypes.h"

namespace FMOD
{
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to size bytes at the cursor; fewer at the span's end or on a read
    // error (which also sets Failed).
    virtual size_t Read(void* buffer, size_t size) = 0;
    // A position inside the span (0..Size).
    virtual bool Seek(uint64_t position) = 0;
    uint64_t Tell() const { return m_Position; }
    uint64_t Size() const { return m_Size; }
    bool Failed() const { return m_Failed; }

protected:
    uint64_t m_Position = 0;
    uint64_t m_Size = 0;
    bool m_Failed = false;
};

// True on a thread that is inside a mix pass (FMODInternal.h).
bool InMixerPass();

// Seconds a read waits for bytes that are not there yet (kResultNotReady).
constexpr double kNotReadyWait = 5.0;

// A span of a file read through the kit's file reader: offset and length
// inside the file (length 0: to the file's end; a span beyond the file is
// cut at its end).
class FileSpanSource final : public ByteSource
{
public:
    FileSpanSource(const FileCallbacks& callbacks, void* userData) : m_File(callbacks), m_UserData(userData) {}
    Result Open(const char* name, uint32_t offset, uint32_t length);
    size_t Read(void* buffer, size_t size) override;
    bool Seek(uint64_t position) override;

private:
    KitFile m_File;
    void* m_UserData;
    uint64_t m_Offset = 0;
};

// A span of memory the source does not own.
class MemorySource final : public ByteSource
{
public:
    MemorySource(const uint8_t* data, size_t size) : m_Data(data) { m_Size = size; }
    size_t Read(void* buffer, size_t size) override;
    bool Seek(uint64_t position) override;

private:
    const uint8_t* m_Data;
};

// The PCM layout of a headerless (open-raw) sound.
struct RawLayout
{
    SampleFormat format = kSampleFormatPCM16;
    int32_t channels = 0;
    int32_t rate = 0;
};

class Decoder
{
public:
    virtual ~Decoder() = default;
    // Up to frames frames of interleaved floats; fewer only at the end.
    virtual uint32_t Read(float* out, uint32_t frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;

    SoundType type = kSoundTypeUnknown;
    int32_t channels = 0;
    int32_t rate = 0;
    // Bits of the source data (16 for the lossy formats).
    int32_t bits = 16;
    // Length in frames (kEndless for a sound without an end).
    uint64_t frames = 0;
    // Links of a chained file (Ogg); each link is a subsound.
    int32_t links = 1;
    // Set by a short read whose data is not there yet (a PCM callback that
    // answered kResultNotReady): the stream waits instead of ending.
    bool starved = false;
};

constexpr uint64_t kEndless = ~uint64_t(0);

// The type the bytes at the source's start say (kSoundTypeUnknown when no
// family recognises them); the cursor goes back to the start.
SoundType DetectSoundType(ByteSource& source);
// Opens the decoder for the content: a hint naming another format than the
// content answers kResultFormat (kSoundTypeUnknown detects). link selects
// the link of a chained file. raw: the layout of an open-raw sound (null
// otherwise). A read error answers kResultFileBad, content that no decoder
// takes kResultFormat, a WAV file whose header fields disagree or whose
// data chunk is cut short one of the damaged-header codes. Without
// exactLength (a sample, decoded whole at once) an MPEG decoder takes its
// length from the headers instead of reading the whole file for it.
Result OpenDecoder(std::unique_ptr<ByteSource> source, SoundType hint, const RawLayout* raw, int32_t link,
                   std::unique_ptr<Decoder>* decoder, bool exactLength = true);

// Sample conversions of the kit's PCM formats (little-endian, signed). The
// reading one is inline so a loop over one known format loses the switch.
inline float SampleToFloat(const uint8_t* p, SampleFormat format)
{
    switch (format)
    {
    case kSampleFormatPCM8:
        return static_cast<int8_t>(p[0]) * (1.0f / 128.0f);
    case kSampleFormatPCM16:
        return static_cast<int16_t>(p[0] | (p[1] << 8)) * (1.0f / 32768.0f);
    case kSampleFormatPCM24:
    {
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case kSampleFormatPCM32:
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
    }
    case kSampleFormatFloat:
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0.0f;
    }
}
void SampleFromFloat(float value, uint8_t* data, SampleFormat format);
} // namespace FMOD
