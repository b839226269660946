// The kit's byte sources, format detection and decoders over Debian's
// libraries: libsndfile's virtual I/O, vorbisfile's callbacks, libmpg123's
// reader replacement and libxmp's callback loader.

#include "Kits/FMOD/FMODDecode.h"

#include <algorithm>
#include <cstring>
#include <mpg123.h>
#include <mutex>
#include <sndfile.h>
#include <vector>
#include <vorbis/vorbisfile.h>
#include <xmp.h>

#include "Runtime/Core/Threads/PlatformThread.h"

namespace FMOD
{
// ---- sources

Result FileSpanSource::Open(const char* name, uint32_t offset, uint32_t length)
{
    Result result = m_File.Open(name, m_UserData);
    if (result != kResultOK)
        return result;
    uint64_t fileSize = m_File.Size();
    // An offset equal to the file size passes and gives an empty span; one beyond it would make
    // the subtraction below wrap.
    if (offset > fileSize)
        return kResultFileBad;
    m_Offset = offset;
    // A length of 0 means the rest of the file, and a length past the end is cut. With a 1000-byte
    // file and offset 900, both 0 and 300 give a span of 100 bytes.
    m_Size = length == 0 ? fileSize - offset : std::min<uint64_t>(length, fileSize - offset);
    return m_File.Seek(offset) == kResultOK ? kResultOK : kResultFileBad;
}

// Returns fewer bytes than asked at the end of the span, on an error or when waiting ran out.
// Callers get no result code here, so a decoder asks Failed() afterwards to tell a bad file from a
// bad format.
size_t FileSpanSource::Read(void* buffer, size_t size)
{
    // The subtraction can't wrap: Seek refuses positions past m_Size and this clamp keeps reads
    // inside it.
    size = static_cast<size_t>(std::min<uint64_t>(size, m_Size - m_Position));
    size_t done = 0;
    // Bytes that are not there yet (a download, kResultNotReady) are waited
    // for on the kit's own threads, up to kNotReadyWait; the mixer never
    // waits, so there they end the read.
    double waited = 0.0;
    while (done < size)
    {
        uint32_t got = 0;
        Result result = m_File.Read(static_cast<uint8_t*>(buffer) + done, static_cast<uint32_t>(size - done), &got);
        // A count larger than the request would push done past size and the position out of the
        // span, so it is capped before either is advanced.
        got = std::min<uint32_t>(got, static_cast<uint32_t>(size - done));
        done += got;
        m_Position += got;
        if (result == kResultNotReady && !InMixerPass() && waited < kNotReadyWait)
        {
            // Just the reads that brought nothing sleep and use up the wait, so a slow download
            // that keeps delivering isn't cut off. The allowance starts afresh with each call.
            if (got == 0)
            {
                ThreadSleep(0.001);
                waited += 0.001;
            }
            continue;
        }
        // The end of the file is an ordinary short read. Data still not ready at this point,
        // either in the mixer or after the full wait, counts as a failure.
        if (result != kResultOK && result != kResultFileEOF)
            m_Failed = true;
        break;
    }
    return done;
}

// Positions count from the start of the span, and m_Size itself is allowed so that a library can
// seek to the end. Asking for more is refused without marking the source failed.
bool FileSpanSource::Seek(uint64_t position)
{
    if (position > m_Size)
        return false;
    if (m_File.Seek(static_cast<uint32_t>(m_Offset + position)) != kResultOK)
    {
        m_Failed = true;
        return false;
    }
    // Moved after the file seek has succeeded, so that the span's position and the file's cursor
    // stay in step.
    m_Position = position;
    return true;
}

size_t MemorySource::Read(void* buffer, size_t size)
{
    // Cut to what remains, so a read at the end copies nothing and returns 0.
    size = static_cast<size_t>(std::min<uint64_t>(size, m_Size - m_Position));
    std::memcpy(buffer, m_Data + m_Position, size);
    m_Position += size;
    return size;
}

bool MemorySource::Seek(uint64_t position)
{
    if (position > m_Size)
        return false;
    m_Position = position;
    return true;
}

// ---- samples

void SampleFromFloat(float value, uint8_t* p, SampleFormat format)
{
    // The integer formats are scaled in double, because a float can't hold 2147483647 exactly and
    // would round it up to a value outside int32_t.
    double v = std::clamp(static_cast<double>(value), -1.0, 1.0);
    switch (format)
    {
    case kSampleFormatPCM8:
        // Full scale isn't symmetric: -1.0 gives -128, which fits, but 1.0 gives 128, which
        // doesn't and is held at 127. The wider formats below cap their positive end in the same
        // way.
        p[0] = static_cast<uint8_t>(static_cast<int8_t>(std::min(v * 128.0, 127.0)));
        break;
    case kSampleFormatPCM16:
    {
        // Stored low byte first whatever the machine: 0.5 becomes 16384, or 0x4000, written as 00
        // then 40.
        int16_t s = static_cast<int16_t>(std::min(v * 32768.0, 32767.0));
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
        break;
    }
    case kSampleFormatPCM24:
    {
        int32_t s = static_cast<int32_t>(std::min(v * 8388608.0, 8388607.0));
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
        p[2] = static_cast<uint8_t>(s >> 16);
        break;
    }
    case kSampleFormatPCM32:
    {
        int32_t s = static_cast<int32_t>(std::min(v * 2147483648.0, 2147483647.0));
        // Copied rather than assigned through a cast pointer, since p may not be aligned for a
        // 32-bit value.
        std::memcpy(p, &s, 4);
        break;
    }
    case kSampleFormatFloat:
        // Float output takes the value as given, so peaks beyond 1.0 survive here and not in the
        // integer formats.
        std::memcpy(p, &value, 4);
        break;
    default:
        break;
    }
}

int32_t SampleFormatBytes(int32_t format)
{
    // Indexed by the format's own value, so the entries must follow the order of the enum. The
    // answer 0 stands for a format without a fixed sample size, and RawDecoder::Open refuses it.
    static const int32_t kBytes[] = {0, 1, 2, 3, 4, 4};
    return format >= 0 && format <= kSampleFormatFloat ? kBytes[format] : 0;
}

namespace
{
// ---- detection

bool Matches(const uint8_t* bytes, size_t size, size_t at, const char* text)
{
    // The length is tested before the compare, so a header shorter than the place looked at is a
    // plain mismatch and not a read past its end.
    size_t n = std::strlen(text);
    return at + n <= size && std::memcmp(bytes + at, text, n) == 0;
}

// Looks at three bytes, which the caller must have checked are there. FF FB 90 passes: the sync
// bits are set, version bits 3, layer bits 1, bit rate index 9 and sample rate index 0.
bool IsMPEGFrame(const uint8_t* b)
{
    // Frame sync, a known version and layer, a bit rate index other than
    // "free" and "bad", and a known sample rate.
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0 &&
           (b[2] >> 4) != 15 && (b[2] >> 4) != 0 && ((b[2] >> 2) & 3) != 3;
}

// Tests run from the distinctive signatures to the weak ones. The MPEG sync is just a few bits
// that other data can hold by chance, so it comes last.
SoundType TypeOfHeader(const uint8_t* b, size_t n)
{
    if (Matches(b, n, 0, "RIFF") && Matches(b, n, 8, "WAVE"))
        return kSoundTypeWAV;
    if (Matches(b, n, 0, "FORM") && (Matches(b, n, 8, "AIFF") || Matches(b, n, 8, "AIFC")))
        return kSoundTypeAIFF;
    if (Matches(b, n, 0, "fLaC"))
        return kSoundTypeFLAC;
    // An Ogg page header takes 27 bytes, then one segment length and the packet type byte, which
    // puts the codec name at 29. Checking it keeps other codecs in an Ogg container from being
    // taken for Vorbis.
    if (Matches(b, n, 0, "OggS") && Matches(b, n, 29, "vorbis"))
        return kSoundTypeOggVorbis;
    if (Matches(b, n, 0, "IMPM"))
        return kSoundTypeIT;
    if (Matches(b, n, 0, "Extended Module: "))
        return kSoundTypeXM;
    if (Matches(b, n, 44, "SCRM"))
        return kSoundTypeS3M;
    // The MOD tag is the four bytes at 1080, so 1084 bytes are needed to hold it.
    if (n >= 1084)
    {
        static const char* kTags[] = {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN"};
        for (const char* tag : kTags)
            if (Matches(b, n, 1080, tag))
                return kSoundTypeMOD;
        // Covers channel counts the list doesn't spell out: "12CH" has its "CH" at 1082, and
        // "5CHN" has its "CHN" at 1081.
        if (Matches(b, n, 1082, "CH") || Matches(b, n, 1081, "CHN"))
            return kSoundTypeMOD;
    }
    // A leading ID3 tag is taken as MPEG without looking for a frame behind it.
    if (Matches(b, n, 0, "ID3") || (n >= 3 && IsMPEGFrame(b)))
        return kSoundTypeMPEG;
    return kSoundTypeUnknown;
}

// ---- libsndfile (WAV, AIFF, FLAC, raw PCM is ours)

sf_count_t SfLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<ByteSource*>(user)->Size());
}

// Shared by the seek callbacks of the other libraries. It returns the new absolute position or -1,
// and those that expect 0 for success convert it.
sf_count_t SfSeek(sf_count_t offset, int whence, void* user)
{
    ByteSource* source = static_cast<ByteSource*>(user);
    // A whence that is neither SEEK_SET nor SEEK_CUR counts from the end: in a 1000-byte source,
    // -128 leads to 872.
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(source->Tell())
                                        : static_cast<int64_t>(source->Size());
    int64_t target = base + offset;
    // A negative target has to be caught before the cast, which would turn it into a huge unsigned
    // position.
    if (target < 0 || !source->Seek(static_cast<uint64_t>(target)))
        return -1;
    return target;
}

sf_count_t SfRead(void* ptr, sf_count_t count, void* user)
{
    // A negative count would become an enormous size_t, so it ends here as an empty read.
    return count <= 0 ? 0
                      : static_cast<sf_count_t>(static_cast<ByteSource*>(user)->Read(ptr, static_cast<size_t>(count)));
}

sf_count_t SfWrite(const void*, sf_count_t, void*)
{
    // The virtual I/O table has a slot for writing, but files are opened with SFM_READ; nothing is
    // written and 0 says so.
    return 0;
}

sf_count_t SfTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<ByteSource*>(user)->Tell());
}

// Reads a little-endian number of up to four bytes, starting from the highest: 44 AC gives 0xAC44,
// which is 44100.
uint32_t Little(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The PCM and float fields of a WAV header against each other, and the
// data chunk against the bytes the span holds. libsndfile takes a byte rate
// or block align of 0 and sample sizes no format has as they come, and
// plays what a cut data chunk still holds, so a damaged file would play
// from guessed fields or loop over a few frames. Other formats (ADPCM and
// the like) have their own block layouts: only their data chunk is checked.
// Headers too short to walk are left to the decoder. The cursor goes back
// to the start.
Result CheckWavHeader(ByteSource& source)
{
    Result result = kResultOK;
    bool haveFormat = false;
    uint32_t tag = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0, validBits = 0;
    // Chunks start at 12, after "RIFF", the size and "WAVE". The walk stops at the first data
    // chunk, at the first error or when no full chunk head is left.
    for (uint64_t at = 12; at + 8 <= source.Size() && result == kResultOK;)
    {
        uint8_t head[8];
        // Seeks afresh for each chunk, so it doesn't matter how much of the previous one was read.
        if (!source.Seek(at) || source.Read(head, sizeof(head)) != sizeof(head))
            break;
        const uint32_t size = Little(head + 4, 4);
        if (Matches(head, 8, 0, "fmt ") && size >= 16)
        {
            // The 26 bytes reach just past the first two bytes of the extensible subformat. A
            // plain 16-byte chunk fills the first part and leaves the rest zero.
            uint8_t fields[26] = {};
            const size_t got = source.Read(fields, std::min<size_t>(size, sizeof(fields)));
            if (got < 16)
                break;
            haveFormat = true;
            tag = Little(fields, 2);
            channels = Little(fields + 2, 2);
            rate = Little(fields + 4, 4);
            byteRate = Little(fields + 8, 4);
            blockAlign = Little(fields + 12, 2);
            bits = validBits = Little(fields + 14, 2);
            // The extensible form names its format in the first two bytes of
            // its subformat and may use fewer bits of each container.
            if (tag == 0xFFFE && got >= 26)
            {
                // For example, 24-bit samples in 32-bit containers have bits 32 and validBits 24.
                // The block align is checked against the container, the valid bits just against
                // its limit.
                validBits = Little(fields + 18, 2);
                tag = Little(fields + 24, 2);
            }
        }
        else if (Matches(head, 8, 0, "data"))
        {
            const bool pcm = tag == 1, floats = tag == 3;
            // For 16-bit stereo at 44100 the block align must be 2 * 2 = 4 and the byte rate 44100
            // * 4 = 176400. The product is taken in 64 bits so that a large rate can't wrap into a
            // match. A data chunk that comes before the format chunk gets the length check alone.
            if (haveFormat && (pcm || floats) && channels != 0)
            {
                const bool sizeKnown =
                    pcm ? bits == 8 || bits == 16 || bits == 24 || bits == 32 : bits == 32 || bits == 64;
                if (!sizeKnown || validBits == 0 || validBits > bits)
                    result = kResultWavBitsPerSample;
                else if (blockAlign != channels * (bits / 8))
                    result = kResultWavBlockAlign;
                else if (byteRate != uint64_t(rate) * blockAlign)
                    result = kResultWavByteRate;
            }
            // A writer that did not know the length leaves it all ones.
            if (result == kResultOK && size != 0xFFFFFFFFu && at + 8 + size > source.Size())
                result = kResultWavDataTruncated;
            break;
        }
        // Chunks are padded to an even length: one of 5 bytes at 36 is followed by the next at 36
        // + 8 + 5 + 1 = 50. The 64-bit sum lets a huge size end the loop instead of wrapping back
        // into the file.
        at += 8 + uint64_t(size) + (size & 1);
    }
    source.Seek(0);
    return result;
}

// libsndfile holds a bare pointer to the source, which this class owns. The destructor closes the
// file in its body, before the members and thus the source are destroyed.
class SndfileDecoder final : public Decoder
{
public:
    explicit SndfileDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~SndfileDecoder() override
    {
        if (m_File != nullptr)
            sf_close(m_File);
    }

    Result Open(SoundType expected)
    {
        // A read error during the check could look like a damaged header, so the source's own
        // failure takes precedence in the result.
        if (expected == kSoundTypeWAV)
            if (Result damaged = CheckWavHeader(*m_Source); damaged != kResultOK)
                return m_Source->Failed() ? kResultFileBad : damaged;
        SF_VIRTUAL_IO io = {&SfLength, &SfSeek, &SfRead, &SfWrite, &SfTell};
        SF_INFO info = {};
        m_File = sf_open_virtual(&io, SFM_READ, &info, m_Source.get());
        if (m_File == nullptr)
            return m_Source->Failed() ? kResultFileBad : kResultFormat;
        // What the library recognised must agree with the type found from the header bytes;
        // otherwise type would name one format while another is played.
        int major = info.format & SF_FORMAT_TYPEMASK;
        bool typeOk = (expected == kSoundTypeWAV && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX)) ||
                      (expected == kSoundTypeAIFF && major == SF_FORMAT_AIFF) ||
                      (expected == kSoundTypeFLAC && major == SF_FORMAT_FLAC);
        if (!typeOk || info.channels <= 0 || info.channels > 16 || info.samplerate <= 0 || info.frames < 0)
            return kResultFormat;
        type = expected;
        channels = info.channels;
        rate = info.samplerate;
        frames = static_cast<uint64_t>(info.frames);
        // bits describes how the file stores its samples, while Read hands out floats in any case.
        // Subtypes not listed, compressed ones among them, report 16.
        switch (info.format & SF_FORMAT_SUBMASK)
        {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            bits = 8;
            break;
        case SF_FORMAT_PCM_24:
            bits = 24;
            break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            bits = 32;
            break;
        default:
            bits = 16;
        }
        return kResultOK;
    }

    // Counts in frames, so out needs room for count * channels floats. An error reads as 0 frames,
    // the same as the end.
    uint32_t Read(float* out, uint32_t count) override
    {
        sf_count_t got = sf_readf_float(m_File, out, count);
        return got > 0 ? static_cast<uint32_t>(got) : 0;
    }

    bool Seek(uint64_t frame) override { return sf_seek(m_File, static_cast<sf_count_t>(frame), SEEK_SET) >= 0; }

private:
    std::unique_ptr<ByteSource> m_Source;
    SNDFILE* m_File = nullptr;
};

// ---- vorbisfile (Ogg Vorbis; each link of a chained file is a subsound)

size_t OvRead(void* ptr, size_t size, size_t count, void* user)
{
    // Follows fread: the result is a number of whole items, and an item size of 0 would otherwise
    // be a division by zero.
    if (size == 0)
        return 0;
    return static_cast<ByteSource*>(user)->Read(ptr, size * count) / size;
}

int OvSeek(void* user, ogg_int64_t offset, int whence)
{
    // vorbisfile wants fseek's answer, 0 or -1, not the position SfSeek returns.
    return SfSeek(static_cast<sf_count_t>(offset), whence, user) < 0 ? -1 : 0;
}

long OvTell(void* user)
{
    return static_cast<long>(static_cast<ByteSource*>(user)->Tell());
}

// Plays one link of the file as if it were a sound of its own. Frame numbers outside the class
// count from that link's start, and m_Start turns them into positions in the whole file.
class VorbisDecoder final : public Decoder
{
public:
    explicit VorbisDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~VorbisDecoder() override
    {
        // ov_clear is for a file that opened; m_Open is set once ov_open_callbacks has succeeded.
        if (m_Open)
            ov_clear(&m_File);
    }

    Result Open(int32_t link)
    {
        // The close callback is null because the source belongs to m_Source and is freed with it.
        ov_callbacks callbacks = {&OvRead, &OvSeek, nullptr, &OvTell};
        if (ov_open_callbacks(m_Source.get(), &m_File, nullptr, 0, callbacks) != 0)
            return m_Source->Failed() ? kResultFileBad : kResultFormat;
        m_Open = true;
        links = static_cast<int32_t>(ov_streams(&m_File));
        if (link < 0 || link >= links)
            return kResultInvalidParam;
        m_Link = link;
        vorbis_info* info = ov_info(&m_File, link);
        ogg_int64_t total = ov_pcm_total(&m_File, link);
        if (info == nullptr || info->channels <= 0 || info->channels > 16 || info->rate <= 0 || total < 0)
            return kResultFormat;
        // Adds up the links before this one: with links of 1000, 500 and 800 frames, link 2 starts
        // at 1500. Negative totals are error codes and count as 0.
        for (int32_t i = 0; i < link; ++i)
            m_Start += static_cast<uint64_t>(std::max<ogg_int64_t>(ov_pcm_total(&m_File, i), 0));
        type = kSoundTypeOggVorbis;
        channels = info->channels;
        rate = static_cast<int32_t>(info->rate);
        frames = static_cast<uint64_t>(total);
        // A fresh file already stands at the start of link 0, so a single link needs no seek. In a
        // chained file the seek needs m_Start and frames, hence its place at the end.
        if (links > 1 && !Seek(0))
            return kResultFileBad;
        return kResultOK;
    }

    uint32_t Read(float* out, uint32_t count) override
    {
        uint32_t done = 0;
        while (done < count && m_Position < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            // Never asks for more than the link has left, so the next link's audio isn't mixed
            // into this one.
            int want = static_cast<int>(std::min<uint64_t>(count - done, frames - m_Position));
            long got = ov_read_float(&m_File, &pcm, want, &section);
            // A hole is a gap in the data, not the end; decoding goes on with what follows it.
            if (got == OV_HOLE)
                continue;
            if (got <= 0 || section > m_Link)
                break;
            // A seek to a link's first frame may land at the end of the link
            // before it.
            if (section < m_Link)
                continue;
            // vorbisfile gives one array per channel, while out is interleaved: in stereo, frame 3
            // of channel 1 goes to index 7 when done is 0.
            for (long f = 0; f < got; ++f)
                for (int32_t c = 0; c < channels; ++c)
                    out[(done + static_cast<uint32_t>(f)) * static_cast<uint32_t>(channels) +
                        static_cast<uint32_t>(c)] = pcm[c][f];
            done += static_cast<uint32_t>(got);
            m_Position += static_cast<uint64_t>(got);
        }
        return done;
    }

    bool Seek(uint64_t frame) override
    {
        // The link's own length is the limit, as the file may go on into later links. m_Position
        // changes after a successful seek, because Read counts the remaining frames from it.
        if (frame > frames || ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(m_Start + frame)) != 0)
            return false;
        m_Position = frame;
        return true;
    }

private:
    std::unique_ptr<ByteSource> m_Source;
    OggVorbis_File m_File = {};
    bool m_Open = false;
    int32_t m_Link = 0;
    uint64_t m_Start = 0;
    uint64_t m_Position = 0;
};

// ---- libmpg123 (MPEG audio)

mpg123_ssize_t MpgRead(void* user, void* buffer, size_t size)
{
    return static_cast<mpg123_ssize_t>(static_cast<ByteSource*>(user)->Read(buffer, size));
}

off_t MpgSeek(void* user, off_t offset, int whence)
{
    // Unlike the vorbisfile and libxmp versions, this one passes the position through, as
    // libmpg123 expects lseek's answer.
    return static_cast<off_t>(SfSeek(static_cast<sf_count_t>(offset), whence, user));
}

// The handle reads through the source, so it is closed and deleted in the destructor's body while
// m_Source is still alive.
class MpegDecoder final : public Decoder
{
public:
    explicit MpegDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~MpegDecoder() override
    {
        if (m_Handle != nullptr)
        {
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }

    Result Open(bool exactLength)
    {
        static std::once_flag once;
        // The library is set up once for the process, even when several threads open their first
        // MPEG sound together.
        std::call_once(once, [] { mpg123_init(); });
        int error = 0;
        m_Handle = mpg123_new(nullptr, &error);
        if (m_Handle == nullptr)
            return kResultMemory;
        // MPG123_GAPLESS trims the encoder's delay and padding where the file records them, so
        // loops join without added silence.
        mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        // All output formats are dropped and then 32-bit float alone is allowed at each rate,
        // because Read has the library write straight into a float buffer.
        mpg123_format_none(m_Handle);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        // The reader has to be replaced before the handle is opened, since opening attaches the
        // source to those callbacks.
        if (mpg123_replace_reader_handle(m_Handle, &MpgRead, &MpgSeek, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_Handle, m_Source.get()) != MPG123_OK)
            return kResultFormat;
        long fileRate = 0;
        int fileChannels = 0;
        int encoding = 0;
        if (mpg123_getformat(m_Handle, &fileRate, &fileChannels, &encoding) != MPG123_OK || fileRate <= 0 ||
            fileChannels <= 0)
            return m_Source->Failed() ? kResultFileBad : kResultFormat;
        // Narrows the output to the first frame's rate and channel count. Read derives its byte
        // counts from channels, so the layout must not change in the middle of a file.
        mpg123_format_none(m_Handle);
        mpg123_format(m_Handle, fileRate, fileChannels, MPG123_ENC_FLOAT_32);
        // The scan walks the whole file to count its frames. Without it the length may be an
        // estimate, in exchange for a quicker open.
        if (exactLength && mpg123_scan(m_Handle) != MPG123_OK)
            return kResultFormat;
        off_t length = mpg123_length(m_Handle);
        if (length <= 0)
            return kResultFormat;
        type = kSoundTypeMPEG;
        channels = fileChannels;
        rate = static_cast<int32_t>(fileRate);
        frames = static_cast<uint64_t>(length);
        // Finding the format and scanning have moved through the stream, so playback is put back
        // to the first sample.
        return Seek(0) ? kResultOK : kResultFormat;
    }

    uint32_t Read(float* out, uint32_t count) override
    {
        // mpg123_read counts bytes: 512 stereo frames are 512 * 2 * 4 = 4096.
        size_t want = static_cast<size_t>(count) * static_cast<size_t>(channels) * sizeof(float);
        size_t done = 0;
        while (done < want)
        {
            size_t got = 0;
            int status = mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(out) + done, want - done, &got);
            done += got;
            // A format notice isn't the end of the data, so the read is repeated. Bytes that came
            // along with a final status have already been added to done.
            if (status == MPG123_NEW_FORMAT)
                continue;
            if (status != MPG123_OK || got == 0)
                break;
        }
        return static_cast<uint32_t>(done / (static_cast<size_t>(channels) * sizeof(float)));
    }

    bool Seek(uint64_t frame) override { return mpg123_seek(m_Handle, static_cast<off_t>(frame), SEEK_SET) >= 0; }

private:
    std::unique_ptr<ByteSource> m_Source;
    mpg123_handle* m_Handle = nullptr;
};

// ---- libxmp (IT, XM, S3M, MOD), rendered at 44.1 kHz stereo

unsigned long XmpRead(void* dest, unsigned long length, unsigned long count, void* user)
{
    if (length == 0)
        return 0;
    // Whole items as in fread, with the empty item size handled first for the division's sake.
    return static_cast<ByteSource*>(user)->Read(dest, length * count) / length;
}

int XmpSeek(void* user, long offset, int whence)
{
    return SfSeek(static_cast<sf_count_t>(offset), whence, user) < 0 ? -1 : 0;
}

long XmpTell(void* user)
{
    return static_cast<long>(static_cast<ByteSource*>(user)->Tell());
}

// libxmp renders a module one tick at a time, in blocks that seldom match what Read is asked for.
// m_Pending keeps the current block and m_PendingAt the first sample of it not yet handed out.
class TrackerDecoder final : public Decoder
{
public:
    static constexpr int32_t kRate = 44100;
    explicit TrackerDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~TrackerDecoder() override
    {
        // Undone in the reverse order of Open. The flags record how far Open got, so a failed load
        // or start releases just what exists.
        if (m_Started)
            xmp_end_player(m_Context);
        if (m_Loaded)
            xmp_release_module(m_Context);
        if (m_Context != nullptr)
            xmp_free_context(m_Context);
    }

    Result Open(SoundType detected)
    {
        m_Context = xmp_create_context();
        if (m_Context == nullptr)
            return kResultMemory;
        xmp_callbacks callbacks = {&XmpRead, &XmpSeek, &XmpTell, nullptr};
        if (xmp_load_module_from_callbacks(m_Context, m_Source.get(), callbacks) != 0)
            return m_Source->Failed() ? kResultFileBad : kResultFormat;
        m_Loaded = true;
        // Format flags of 0 select signed 16-bit stereo, which the channel count, bits and the
        // int16_t buffer rely on.
        if (xmp_start_player(m_Context, kRate, 0) != 0)
            return kResultFormat;
        m_Started = true;
        xmp_frame_info info = {};
        xmp_get_frame_info(m_Context, &info);
        type = detected;
        channels = 2;
        rate = kRate;
        bits = 16;
        // total_time is in milliseconds: 90000 gives 90000 * 44100 / 1000 = 3969000 frames. A
        // negative time is raised to 0 before the unsigned cast, and a module without length is
        // refused.
        frames = static_cast<uint64_t>(std::max(info.total_time, 0)) * kRate / 1000;
        return frames > 0 ? kResultOK : kResultFormat;
    }

    uint32_t Read(float* out, uint32_t count) override
    {
        uint32_t done = 0;
        while (done < count)
        {
            // A new tick is rendered once the previous one is used up, so what one call leaves
            // over opens the next.
            if (m_PendingAt == m_Pending.size())
            {
                if (m_Ended || xmp_play_frame(m_Context) != 0)
                    break;
                xmp_frame_info info = {};
                xmp_get_frame_info(m_Context, &info);
                // A loop count above 0 means the module has started over. Its tick is dropped, and
                // m_Ended keeps later reads at 0 until a seek.
                if (info.loop_count > 0)
                {
                    m_Ended = true;
                    break;
                }
                const int16_t* pcm = static_cast<const int16_t*>(info.buffer);
                // buffer_size is in bytes, hence the halving. The samples are copied because the
                // buffer is libxmp's own and the next tick reuses it.
                m_Pending.assign(pcm, pcm + info.buffer_size / 2);
                m_PendingAt = 0;
            }
            // Two samples make a frame: a tick of 1764 samples holds 882 frames, so a request for
            // 512 takes 1024 samples and leaves 370 frames for the next call.
            size_t take = std::min<size_t>((m_Pending.size() - m_PendingAt) / 2, count - done);
            for (size_t i = 0; i < take * 2; ++i)
                out[done * 2 + i] = m_Pending[m_PendingAt + i] * (1.0f / 32768.0f);
            m_PendingAt += take * 2;
            done += static_cast<uint32_t>(take);
        }
        return done;
    }

    bool Seek(uint64_t frame) override
    {
        // Leftover samples belong to the old position and would be heard first after the seek.
        // Clearing m_Ended lets a finished module play again.
        m_Pending.clear();
        m_PendingAt = 0;
        m_Ended = false;
        xmp_restart_module(m_Context);
        // Seeking works in whole milliseconds: frame 66150 becomes 1500. Frames 0 to 44 come out
        // as 0, where the restart above is enough.
        int ms = static_cast<int>(frame * 1000 / kRate);
        if (ms > 0 && xmp_seek_time(m_Context, ms) < 0)
            return false;
        return true;
    }

private:
    std::unique_ptr<ByteSource> m_Source;
    xmp_context m_Context = nullptr;
    bool m_Loaded = false;
    bool m_Started = false;
    bool m_Ended = false;
    std::vector<int16_t> m_Pending;
    size_t m_PendingAt = 0;
};

// ---- headerless PCM

class RawDecoder final : public Decoder
{
public:
    RawDecoder(std::unique_ptr<ByteSource> source, const RawLayout& layout)
        : m_Source(std::move(source)), m_Layout(layout)
    {
    }

    Result Open()
    {
        int32_t bytes = SampleFormatBytes(m_Layout.format);
        // An unknown format has a size of 0, which together with the channel check keeps
        // m_FrameBytes above 0 for the divisions that follow.
        if (bytes == 0 || m_Layout.channels <= 0 || m_Layout.channels > 16 || m_Layout.rate <= 0)
            return kResultFormat;
        type = kSoundTypeRaw;
        channels = m_Layout.channels;
        rate = m_Layout.rate;
        bits = bytes * 8;
        m_FrameBytes = static_cast<uint32_t>(bytes * channels);
        // A partial frame at the end is dropped: 1003 bytes of 16-bit stereo are 250 frames.
        frames = m_Source->Size() / m_FrameBytes;
        return kResultOK;
    }

    uint32_t Read(float* out, uint32_t count) override
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(count) * m_FrameBytes);
        // Divided down to whole frames, so a short read never yields a frame with channels
        // missing.
        size_t got = m_Source->Read(bytes.data(), bytes.size()) / m_FrameBytes;
        int32_t step = SampleFormatBytes(m_Layout.format);
        for (size_t i = 0; i < got * static_cast<size_t>(channels); ++i)
            out[i] = SampleToFloat(bytes.data() + i * static_cast<size_t>(step), m_Layout.format);
        return static_cast<uint32_t>(got);
    }

    // Frames become bytes here: frame 100 of 16-bit stereo is byte 400 of the source.
    bool Seek(uint64_t frame) override { return frame <= frames && m_Source->Seek(frame * m_FrameBytes); }

private:
    std::unique_ptr<ByteSource> m_Source;
    RawLayout m_Layout;
    uint32_t m_FrameBytes = 1;
};

bool IsTracker(SoundType type)
{
    return type == kSoundTypeIT || type == kSoundTypeXM || type == kSoundTypeS3M || type == kSoundTypeMOD;
}

// Runs the decoder's Open and hands it over on success alone. On failure *decoder keeps its old
// value, and the new object is destroyed together with the source it took.
template<typename T, typename... Args>
Result Finish(std::unique_ptr<T> made, std::unique_ptr<Decoder>* decoder, Args... args)
{
    Result result = made->Open(args...);
    if (result == kResultOK)
        *decoder = std::move(made);
    return result;
}
} // namespace

// Expects the cursor at the start and puts it back there, so the chosen decoder sees the file from
// its first byte.
SoundType DetectSoundType(ByteSource& source)
{
    // Large enough for the MOD tag, which ends at 1084. The number of bytes actually read is
    // passed on, so the zero fill of a short file is never matched.
    uint8_t header[1088] = {};
    size_t got = source.Read(header, sizeof(header));
    source.Seek(0);
    return TypeOfHeader(header, got);
}

// Takes the source in every case, also when it fails. The link matters to Ogg Vorbis and
// exactLength to MPEG; the other decoders don't receive them.
Result OpenDecoder(std::unique_ptr<ByteSource> source, SoundType hint, const RawLayout* raw, int32_t link,
                   std::unique_ptr<Decoder>* decoder, bool exactLength)
{
    // Headerless data has nothing to detect, so a given layout decides alone and the hint isn't
    // consulted.
    if (raw != nullptr)
        return Finish(std::make_unique<RawDecoder>(std::move(source), *raw), decoder);
    SoundType detected = DetectSoundType(*source);
    // Asked before the type is judged, because a failed read leaves too few bytes and would
    // otherwise be reported as an unknown format.
    if (source->Failed())
        return kResultFileBad;
    // A hint doesn't force a decoder; it must agree with what the bytes show.
    if (detected == kSoundTypeUnknown || (hint != kSoundTypeUnknown && hint != detected))
        return kResultFormat;
    switch (detected)
    {
    case kSoundTypeWAV:
    case kSoundTypeAIFF:
    case kSoundTypeFLAC:
        return Finish(std::make_unique<SndfileDecoder>(std::move(source)), decoder, detected);
    case kSoundTypeOggVorbis:
        return Finish(std::make_unique<VorbisDecoder>(std::move(source)), decoder, link);
    case kSoundTypeMPEG:
        return Finish(std::make_unique<MpegDecoder>(std::move(source)), decoder, exactLength);
    default:
        if (IsTracker(detected))
            return Finish(std::make_unique<TrackerDecoder>(std::move(source)), decoder, detected);
        return kResultFormat;
    }
}
} // namespace FMOD
