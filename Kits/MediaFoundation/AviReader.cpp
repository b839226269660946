/*
 * Turns the bytes of a RIFF file into an AviFile: stream descriptions plus, for each stream, a
 * table of where its data chunks lie. ParseAvi scans the top-level chunks once, parses the header
 * list on the spot and only notes where "movi" and "idx1" are. When the scan is done, ReadIndex or
 * WalkMovi fills the tables, both through StreamOfChunk and AddChunk. The headers have to be known
 * by then, because the stream order, kind and frame size decide which data chunks are accepted. A
 * failure at any depth makes the whole parse return false, and the AviFile may then be partly
 * filled.
 */
#include "Kits/MediaFoundation/AviReader.h"

#include <cstring>

namespace mfkit
{
namespace
{
// The first character lands in the lowest byte, so the result equals what U32 reads from the file:
// "RIFF" gives 0x46464952. The array length of 5 is four characters and the terminator.
constexpr uint32_t FourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before its shift; a byte of 0x80 or more shifted by 24 as
    // an int would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

struct ChunkHeader
{
    uint32_t id;
    uint32_t size;
    // Of the data.
    uint64_t data;
    // The next sibling (the data padded to an even size).
    uint64_t next;
};

// The chunk at `position` inside [.., end); false when its header or data
// leave the parent.
bool ReadHeader(AviByteSource& source, uint64_t position, uint64_t end, ChunkHeader& header)
{
    uint8_t bytes[8];
    // The first test has to come before the subtraction, which would wrap for a position beyond
    // the end.
    if (position > end || end - position < 8 || !source.ReadAt(position, 8, bytes))
        return false;
    header.id = U32(bytes);
    header.size = U32(bytes + 4);
    header.data = position + 8;
    // The check above guarantees header.data <= end, so this unsigned subtraction cannot wrap.
    if (header.size > end - header.data)
        return false;
    // A chunk at 100 with 5 data bytes has its data at 108 and its next sibling at 114. The clamp
    // below accepts a last chunk whose padding byte is absent. As next is at least 8 past
    // position, the loops over siblings always advance.
    header.next = header.data + header.size + (header.size & 1);
    if (header.next > end)
        header.next = end;
    return true;
}

// Reads the first `length` bytes of a chunk whose data must hold them.
bool ReadData(AviByteSource& source, const ChunkHeader& header, size_t length, uint8_t* buffer)
{
    return header.size >= length && source.ReadAt(header.data, length, buffer);
}

// `f` must hold 40 bytes. A negative height marks rows stored top first; the stream keeps the
// absolute height and sets topDown.
bool ParseVideoFormat(const uint8_t* f, AviStream& stream)
{
    const int32_t width = int32_t(U32(f + 4));
    const int32_t height = int32_t(U32(f + 8));
    const uint16_t bits = U16(f + 14);
    const uint32_t compression = U32(f + 16);
    // These bounds come before the negation and the products below: the largest frame, 16384 x
    // 16384 x 4, is 2^30 bytes and fits in uint32_t.
    if (width <= 0 || width > kAviMaxDimension || height == 0 || height < -kAviMaxDimension ||
        height > kAviMaxDimension)
        return false;
    stream.width = width;
    stream.height = height < 0 ? -height : height;
    stream.topDown = height < 0;
    // A 640 x 480 frame takes 1228800 bytes here and 460800 as YV12. YV12 needs even sides because
    // its V and U planes are halved both ways, and it is accepted only with a positive height.
    if (compression == 0 && bits == 32)
        stream.frameBytes = uint32_t(width) * 4 * uint32_t(stream.height);
    else if (compression == FourCC("YV12") && bits == 12 && height > 0 && width % 2 == 0 && height % 2 == 0)
    {
        stream.yv12 = true;
        stream.frameBytes = uint32_t(width) * uint32_t(height) * 3 / 2;
    }
    else
        return false;
    return true;
}

// `f` must hold 16 bytes. Success guarantees a non-zero blockAlign (4 for 16-bit stereo), which
// AddChunk relies on as a divisor.
bool ParseAudioFormat(const uint8_t* f, AviStream& stream)
{
    stream.format = U16(f);
    stream.channels = U16(f + 2);
    stream.sampleRate = U32(f + 4);
    stream.blockAlign = U16(f + 12);
    stream.bits = U16(f + 14);
    const bool pcm = stream.format == kAviAudioPCM && stream.bits == 16;
    const bool flt = stream.format == kAviAudioFloat && stream.bits == 32;
    return (pcm || flt) && stream.channels >= 1 && stream.channels <= 8 && stream.sampleRate >= 1 &&
           stream.sampleRate <= 384000 && stream.blockAlign == stream.channels * stream.bits / 8;
}

// Parses one "strl" list, with `position` just after the list type, and appends the stream only
// when both of its chunks were valid. Chunks with other ids are skipped.
bool ParseStreamList(AviByteSource& source, uint64_t position, uint64_t end, AviFile& file)
{
    AviStream stream;
    bool haveHeader = false;
    bool haveFormat = false;
    ChunkHeader chunk;
    for (; position < end; position = chunk.next)
    {
        if (!ReadHeader(source, position, end, chunk))
            return false;
        if (chunk.id == FourCC("strh"))
        {
            uint8_t h[56];
            if (haveHeader || !ReadData(source, chunk, sizeof(h), h))
                return false;
            const uint32_t type = U32(h);
            if (type != FourCC("vids") && type != FourCC("auds"))
                return false;
            stream.video = type == FourCC("vids");
            stream.flags = U32(h + 8);
            stream.scale = U32(h + 20);
            stream.rate = U32(h + 24);
            stream.start = U32(h + 28);
            // UnitTime and Duration divide by rate, so zero has to be stopped here.
            if (stream.scale == 0 || stream.rate == 0 || stream.start > (1u << 24))
                return false;
            haveHeader = true;
        }
        else if (chunk.id == FourCC("strf"))
        {
            // The format bytes can only be read once "strh" has said whether the stream is video
            // or audio, so the order is enforced.
            if (!haveHeader || haveFormat)
                return false;
            uint8_t f[40];
            // A longer format chunk is accepted and its further bytes are ignored.
            const size_t need = stream.video ? 40 : 16;
            if (!ReadData(source, chunk, need, f))
                return false;
            if (!(stream.video ? ParseVideoFormat(f, stream) : ParseAudioFormat(f, stream)))
                return false;
            haveFormat = true;
        }
    }
    if (!haveHeader || !haveFormat || file.streams.size() >= kAviMaxStreams)
        return false;
    if (stream.video)
    {
        // A second video stream refuses the whole file, so videoStream is unambiguous.
        if (file.videoStream >= 0)
            return false;
        file.videoStream = int(file.streams.size());
    }
    // The position in this vector is the stream number that data chunk ids refer to, so streams
    // must stay in file order.
    file.streams.push_back(stream);
    return true;
}

// Needs an "avih" chunk, and fails as soon as one stream list fails. Lists of another type are
// passed over.
bool ParseHeaderList(AviByteSource& source, uint64_t position, uint64_t end, AviFile& file)
{
    bool haveMain = false;
    ChunkHeader chunk;
    for (; position < end; position = chunk.next)
    {
        if (!ReadHeader(source, position, end, chunk))
            return false;
        if (chunk.id == FourCC("avih"))
        {
            uint8_t h[56];
            if (!ReadData(source, chunk, sizeof(h), h))
                return false;
            file.mainFlags = U32(h + 12);
            haveMain = true;
        }
        else if (chunk.id == FourCC("LIST"))
        {
            uint8_t type[4];
            if (!ReadData(source, chunk, 4, type))
                return false;
            // The 4-byte read above proves the list is large enough for `data + 4` to stay inside
            // it.
            if (U32(type) == FourCC("strl") && !ParseStreamList(source, chunk.data + 4, chunk.data + chunk.size, file))
                return false;
        }
    }
    return haveMain;
}

// The stream of a data chunk id ("00db", "01wb", ...), or -1.
int StreamOfChunk(uint32_t id, const AviFile& file)
{
    // The id was read low byte first, so its first character is the lowest byte: "01wb" gives
    // index 1 and leaves 'w', 'b' in the upper half.
    const char c0 = char(id & 0xFF);
    const char c1 = char((id >> 8) & 0xFF);
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9')
        return -1;
    const int index = (c0 - '0') * 10 + (c1 - '0');
    if (index >= int(file.streams.size()))
        return -1;
    const uint32_t kind = id >> 16;
    const bool video = file.streams[size_t(index)].video;
    const bool ok = video ? (kind == (FourCC("00db") >> 16) || kind == (FourCC("00dc") >> 16))
                          : kind == (FourCC("00wb") >> 16);
    return ok ? index : -1;
}

// Appends a chunk and derives its firstUnit from the previous entry. With a blockAlign of 4, audio
// chunks of 4000 and 2000 bytes start at units 0 and 1000, and a third would start at 1500. The
// values rise strictly, which the binary search in SetCurrentPosition depends on.
bool AddChunk(AviFile& file, int index, uint64_t offset, uint32_t size)
{
    AviStream& stream = file.streams[size_t(index)];
    if (stream.chunks.size() >= kAviMaxChunks)
        return false;
    uint64_t first = 0;
    if (!stream.chunks.empty())
    {
        const AviChunk& last = stream.chunks.back();
        first = last.firstUnit + (stream.video ? 1 : last.size / stream.blockAlign);
    }
    // Video chunks must be exactly one frame, so the frame conversions can index the bytes without
    // checking the size again.
    if (stream.video ? size != stream.frameBytes : (size == 0 || size % stream.blockAlign != 0))
        return false;
    stream.chunks.push_back(AviChunk{offset, size, first});
    return true;
}

// Fills the chunk tables from 16-byte entries, checking each one against the chunk header it
// points to. An entry that matches no stream fails the parse, whereas WalkMovi skips such a chunk.
bool ReadIndex(AviByteSource& source, const ChunkHeader& index, uint64_t moviStart, uint64_t moviEnd,
               AviFile& file)
{
    // Caps the entries at 2^24, and so the allocation below at 256 MiB, before memory is taken.
    if (index.size % 16 != 0 || index.size / 16 > kAviMaxChunks * kAviMaxStreams)
        return false;
    std::vector<uint8_t> entries(index.size);
    if (index.size != 0 && !source.ReadAt(index.data, index.size, entries.data()))
        return false;
    for (size_t at = 0; at < entries.size(); at += 16)
    {
        const uint8_t* e = entries.data() + at;
        const uint32_t id = U32(e);
        const int stream = StreamOfChunk(id, file);
        if (stream < 0)
            return false;
        // Relative to the "movi" list type.
        const uint64_t header = moviStart + U32(e + 8);
        ChunkHeader chunk;
        // An offset of 4 is the first chunk after the list type, so smaller ones are refused. The
        // id and size in the entry must repeat those in the chunk's own header.
        if (header < moviStart + 4 || !ReadHeader(source, header, moviEnd, chunk) || chunk.id != id ||
            chunk.size != U32(e + 12) || !AddChunk(file, stream, chunk.data, chunk.size))
            return false;
    }
    return true;
}

bool WalkMovi(AviByteSource& source, uint64_t position, uint64_t end, AviFile& file)
{
    ChunkHeader chunk;
    for (; position < end; position = chunk.next)
    {
        if (!ReadHeader(source, position, end, chunk))
            return false;
        const int stream = StreamOfChunk(chunk.id, file);
        if (stream >= 0 && !AddChunk(file, stream, chunk.data, chunk.size))
            return false;
    }
    return true;
}
} // namespace

// For video, frame 1 at rate 30 and scale 1 starts at 333334, rounded up from 333333.3. Audio
// counts from zero by sampleRate and uses neither start nor scale. The 128-bit product keeps large
// unit numbers from overflowing before the division.
int64_t AviStream::UnitTime(uint64_t unit) const
{
    if (video)
    {
        const unsigned __int128 ticks = (unsigned __int128)(start + unit) * scale * 10000000u;
        return int64_t((ticks + rate - 1) / rate);
    }
    const unsigned __int128 ticks = (unsigned __int128)unit * 10000000u;
    return int64_t((ticks + sampleRate - 1) / sampleRate);
}

// Rounds down and leaves out the stream's start offset: 90 frames at rate 30 and scale 1 give
// 30000000. Zero without a video stream.
uint64_t AviFile::Duration() const
{
    if (videoStream < 0)
        return 0;
    const AviStream& video = streams[size_t(videoStream)];
    const unsigned __int128 ticks = (unsigned __int128)video.chunks.size() * video.scale * 10000000u;
    return uint64_t(ticks / video.rate);
}

bool ParseAvi(AviByteSource& source, AviFile& file)
{
    file = AviFile();
    uint8_t riff[12];
    const uint64_t length = source.GetLength();
    if (length < 12 || !source.ReadAt(0, 12, riff) || U32(riff) != FourCC("RIFF") || U32(riff + 8) != FourCC("AVI "))
        return false;
    // The RIFF size counts from byte 8. Bytes of the source after that end are ignored.
    const uint64_t end = 8 + uint64_t(U32(riff + 4));
    if (end > length || end < 12)
        return false;
    bool haveHeaders = false;
    bool haveMovi = false;
    uint64_t moviStart = 0, moviEnd = 0;
    ChunkHeader index{};
    bool haveIndex = false;
    ChunkHeader chunk;
    for (uint64_t position = 12; position < end; position = chunk.next)
    {
        if (!ReadHeader(source, position, end, chunk))
            return false;
        if (chunk.id == FourCC("LIST"))
        {
            uint8_t type[4];
            if (!ReadData(source, chunk, 4, type))
                return false;
            if (U32(type) == FourCC("hdrl"))
            {
                if (haveHeaders || !ParseHeaderList(source, chunk.data + 4, chunk.data + chunk.size, file))
                    return false;
                haveHeaders = true;
            }
            else if (U32(type) == FourCC("movi"))
            {
                if (haveMovi)
                    return false;
                haveMovi = true;
                // Kept at the list type rather than the first chunk, because index offsets count
                // from there; WalkMovi gets the position 4 bytes later.
                moviStart = chunk.data;
                moviEnd = chunk.data + chunk.size;
            }
        }
        else if (chunk.id == FourCC("idx1"))
        {
            if (haveIndex)
                return false;
            // Only remembered here, since its entries can be resolved only when both the streams
            // and "movi" are known, whatever their order in the file.
            index = chunk;
            haveIndex = true;
        }
    }
    if (!haveHeaders || !haveMovi || file.videoStream < 0)
        return false;
    // An empty "idx1" still counts as an index: the parse succeeds with empty chunk tables and
    // "movi" is not walked.
    file.hasIndex = haveIndex;
    return haveIndex ? ReadIndex(source, index, moviStart, moviEnd, file)
                     : WalkMovi(source, moviStart + 4, moviEnd, file);
}
} // namespace mfkit
