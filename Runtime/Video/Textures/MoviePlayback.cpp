/*
 * Decodes an Ogg movie held in memory, with Theora pictures and Vorbis sound, and releases frames
 * by a clock. LoadMovieData finds the streams, reads their headers and makes the decoders; Update
 * then runs Decode, which feeds chunks to the Ogg framer, hands full sound buffers to the audio
 * clip and converts the frame that has come due into the texture's image. The time comes from the
 * decoded sound while a channel plays, otherwise from the clock source that all movies share. The
 * movie bytes are not copied, so they must outlive playback. Rewinding, and so looping, loads the
 * same bytes again from the start.
 */
#include "Runtime/Video/Textures/MoviePlayback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Video/Textures/BaseVideoTexture.h"
#include "Runtime/Video/Textures/TheoraLibrary.h"
#include "Runtime/Video/VideoAudioHooks.h"
#include "Runtime/Web/WWW.h"

namespace
{
constexpr int32_t kChunkBytes = 4096;
// The most the audio clip queues: its play-out delay.
constexpr double kClipQueueBytes = 65536.0;
constexpr double kMaximumClockStep = 0.1;

double TimeManagerRealtime()
{
    // Without a time manager the clock reads 0, so a movie stands still instead of failing.
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}

double TimeManagerFrameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int32_t TimeManagerCaptureFrameRate()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCaptureFrameRate() : 0;
}

MovieClockSource DefaultClock()
{
    MovieClockSource source;
    source.realtimeSinceStartup = &TimeManagerRealtime;
    source.frameTime = &TimeManagerFrameTime;
    source.captureFrameRate = &TimeManagerCaptureFrameRate;
    return source;
}

MovieClockSource s_Clock = DefaultClock();

YUVToRGBTables s_Tables;
bool s_TablesReady = false;

// "%f" over at most 63 characters of the value; false for none or a
// non-finite number.
bool ParseDuration(const char* value, size_t length, float& duration)
{
    if (value == nullptr)
        return false;
    char text[64];
    // The value need not end in a zero byte, so a bounded copy is terminated before sscanf reads
    // it.
    length = std::min(length, sizeof(text) - 1);
    std::memcpy(text, value, length);
    text[length] = 0;
    float parsed = 0.0f;
    if (std::sscanf(text, "%f", &parsed) != 1 || !std::isfinite(parsed))
        return false;
    // Written only on success, so a bad tag keeps the earlier duration. Text after the number is
    // ignored: "12.5s" gives 12.5.
    duration = parsed;
    return true;
}

// The first user comment that begins with `tag` and '=' (case-sensitive);
// its value and length, or null.
const char* VorbisCommentQuery(const vorbis_comment& comments, const char* tag, size_t& length)
{
    const size_t tagLength = std::strlen(tag);
    for (int i = 0; i < comments.comments; ++i)
    {
        const char* comment = comments.user_comments[i];
        const size_t commentLength = comments.comment_lengths != nullptr ? size_t(comments.comment_lengths[i]) : 0;
        // A comment must be longer than the tag for the '=' test to stay inside it.
        // "DURATION=12.5" has 13 bytes and a tag of 8, so the value starts at 9 and is 4 long.
        if (comment == nullptr || commentLength <= tagLength)
            continue;
        if (std::strncmp(comment, tag, tagLength) == 0 && comment[tagLength] == '=')
        {
            length = commentLength - tagLength - 1;
            return comment + tagLength + 1;
        }
    }
    return nullptr;
}

int16_t ToSample16(float sample)
{
    // Rounds to the nearest integer although the cast cuts toward zero. For -1.0 the sum is
    // -32766.5, which alone would be cut to -32766; the subtraction below brings it to about
    // -32767.5, cut to -32767.
    float scaled = sample * 32767.0f + 0.5f;
    if (scaled < 0.0f)
        scaled -= 0.99999994f;
    // Written as a negated comparison so that NaN also ends here and never reaches the integer
    // cast.
    if (!(scaled > -32768.0f))
        return -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}
} // namespace

void SetMovieClockSource(const MovieClockSource& source)
{
    s_Clock = source;
}

void ResetMovieClockSource()
{
    s_Clock = DefaultClock();
}

void InitYUVToRGBTables()
{
    if (s_TablesReady)
        return;
    // Fixed point with 8 fraction bits. Luma 16 gives 298 * 16 - 4768 = 0, so black maps to 0.
    // Chroma 128 leaves 128, one half, in each of the four chroma tables, which shifts down to 0:
    // grey pixels get no colour offset.
    for (int32_t i = 0; i < 256; ++i)
    {
        s_Tables.y[i] = (298 * i - 4768) >> 8;
        s_Tables.redFromCr[i] = (409 * i - 52224) >> 8;
        s_Tables.greenFromCr[i] = (208 * i - 26496) >> 8;
        s_Tables.greenFromCb[i] = (100 * i - 12672) >> 8;
        s_Tables.blueFromCb[i] = (516 * i - 65920) >> 8;
    }
    // Covers each sum ConvertPixel can form, so no clamp is needed per pixel. Luma entries run
    // from -19 to 278 and blue ones from -258 to 256, the widest pair, which gives -277 to 534.
    for (int32_t i = -384; i < 640; ++i)
        s_Tables.saturate[i + 384] = static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
    s_TablesReady = true;
}

const YUVToRGBTables& GetYUVToRGBTables()
{
    // Builds the tables when needed, so a conversion does not depend on a texture having woken
    // first.
    InitYUVToRGBTables();
    return s_Tables;
}

namespace
{
// `saturate` points at the entry for 0, so negative indices are valid. Byte 0, the alpha, is not
// written: it keeps the 255 that InitVideoMemory stored.
inline void ConvertPixel(const YUVToRGBTables& t, const uint8_t* saturate, int32_t luma, int32_t red, int32_t green,
                         int32_t blue, uint8_t* pixel)
{
    const int32_t y = t.y[luma];
    pixel[1] = saturate[y + red];
    pixel[2] = saturate[y - green];
    pixel[3] = saturate[y + blue];
}
} // namespace

// The image must hold width * height * 4 bytes and the planes must cover the picture; nothing is
// checked here beyond null pointers, so ConvertFrame tests both first.
void ConvertYUV420ToARGB(const MoviePlanes& planes, uint8_t* image)
{
    if (planes.cb == nullptr || planes.cr == nullptr || planes.y == nullptr || image == nullptr)
        return;
    const YUVToRGBTables& t = GetYUVToRGBTables();
    const uint8_t* saturate = t.saturate + 384;
    const int32_t width = planes.width;
    const int32_t height = planes.height;
    const size_t rowBytes = size_t(width) * 4u;
    const uint8_t* lumaStart = planes.y + ptrdiff_t(planes.offsetY) * planes.yStride + planes.offsetX;
    // One chroma sample serves a block of 2 x 2 pixels, so the picture offset is halved: an offset
    // of 16, 8 starts luma at column 16 of row 8 and chroma at column 8 of row 4.
    const ptrdiff_t chromaStart = ptrdiff_t(planes.offsetY / 2) * planes.uvStride + planes.offsetX / 2;
    const uint8_t* cbStart = planes.cb + chromaStart;
    const uint8_t* crStart = planes.cr + chromaStart;
    for (int32_t row = 0; row < height; row += 2)
    {
        const uint8_t* luma0 = lumaStart + ptrdiff_t(row) * planes.yStride;
        const uint8_t* luma1 = luma0 + planes.yStride;
        const uint8_t* cb = cbStart + ptrdiff_t(row / 2) * planes.uvStride;
        const uint8_t* cr = crStart + ptrdiff_t(row / 2) * planes.uvStride;
        // Source row 0 goes to the last destination row.
        uint8_t* out0 = image + size_t(height - 1 - row) * rowBytes;
        // The image is written bottom up, so the second row of a pair lies before the first. At
        // the last row of an odd height this points one row in front of the image, and `pair`
        // keeps it from being written.
        uint8_t* out1 = out0 - rowBytes;
        // The last row of an odd height is converted alone.
        const bool pair = row + 1 < height;
        int32_t column = 0;
        for (; column + 1 < width; column += 2)
        {
            // Worked out once for the block, then combined with the luma of its four pixels.
            const int32_t red = t.redFromCr[*cr];
            const int32_t green = t.greenFromCb[*cb] + t.greenFromCr[*cr];
            const int32_t blue = t.blueFromCb[*cb];
            ++cb;
            ++cr;
            ConvertPixel(t, saturate, luma0[column], red, green, blue, out0 + size_t(column) * 4u);
            ConvertPixel(t, saturate, luma0[column + 1], red, green, blue, out0 + size_t(column + 1) * 4u);
            if (pair)
            {
                ConvertPixel(t, saturate, luma1[column], red, green, blue, out1 + size_t(column) * 4u);
                ConvertPixel(t, saturate, luma1[column + 1], red, green, blue, out1 + size_t(column + 1) * 4u);
            }
        }
        // With a width of 5 the loop stops at column 4, with cb and cr already on the third
        // sample, the one that belongs to this column.
        if (column < width)
        {
            // The last column of an odd width, alone.
            const int32_t red = t.redFromCr[*cr];
            const int32_t green = t.greenFromCb[*cb] + t.greenFromCr[*cr];
            const int32_t blue = t.blueFromCb[*cb];
            ConvertPixel(t, saturate, luma0[column], red, green, blue, out0 + size_t(column) * 4u);
            if (pair)
                ConvertPixel(t, saturate, luma1[column], red, green, blue, out1 + size_t(column) * 4u);
        }
    }
}

// The library state behind one movie. Each track passes three stages: its records are initialised,
// its stream is found, its decoder is made. Each stage has its own flag, here or in MoviePlayback,
// so Cleanup can undo a load that stopped at any of them.
struct MoviePlayback::Streams
{
    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state theoraStream;
    theora_info theoraInfo;
    theora_comment theoraComment;
    theora_state theoraState;
    ogg_stream_state vorbisStream;
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state vorbisDsp;
    vorbis_block vorbisBlock;
    // Header packets read so far; a track is ready for its decoder at three.
    int32_t theoraHeaders = 0;
    int32_t vorbisHeaders = 0;
    // Which records hold library state that Cleanup clears.
    bool theoraRecords = false;
    bool vorbisRecords = false;
};

MoviePlayback::MoviePlayback()
    : m_Streams(ORVEX_NEW(Streams, kMemVideo))
{
    m_AudioBuffer = static_cast<int16_t*>(ORVEX_MALLOC_ALIGNED(kMemAudioData, kAudioBufferBytes, 16));
    std::memset(m_AudioBuffer, 0, kAudioBufferBytes);
    // The framer lives as long as the playback; a new movie or a rewind only resets it.
    ogg_sync_init(&m_Streams->sync);
}

MoviePlayback::~MoviePlayback()
{
    // Runs first because it needs the stream records that are deleted below.
    Cleanup();
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    // The clip's link is cleared only while it still names this playback; a clip since given to
    // another one keeps that link.
    if (m_AudioClip != nullptr && hooks.getClipMoviePlayback != nullptr && hooks.setClipMoviePlayback != nullptr &&
        hooks.getClipMoviePlayback(m_AudioClip) == this)
        hooks.setClipMoviePlayback(m_AudioClip, nullptr);
    ORVEX_FREE(kMemAudioData, m_AudioBuffer);
    ogg_sync_clear(&m_Streams->sync);
    ORVEX_DELETE(m_Streams, kMemVideo);
    if (m_Download != nullptr)
        m_Download->Release();
    SetAudioChannel(nullptr);
}

// Returns to the state before a load, and may run at any stage or twice, since each flag is
// cleared with what it guards. The data pointer, size and read position stay, which lets Rewind
// load the same bytes again.
void MoviePlayback::Cleanup()
{
    Streams& s = *m_Streams;
    // Decoders go before the info records they were made from.
    if (m_HasVideo)
        Theora().clear(&s.theoraState);
    if (m_TheoraFound)
        ogg_stream_clear(&s.theoraStream);
    if (s.theoraRecords)
    {
        Theora().commentClear(&s.theoraComment);
        Theora().infoClear(&s.theoraInfo);
        s.theoraRecords = false;
    }
    if (m_HasAudio)
    {
        vorbis_block_clear(&s.vorbisBlock);
        vorbis_dsp_clear(&s.vorbisDsp);
    }
    if (m_VorbisFound)
        ogg_stream_clear(&s.vorbisStream);
    if (s.vorbisRecords)
    {
        vorbis_comment_clear(&s.vorbisComment);
        vorbis_info_clear(&s.vorbisInfo);
        s.vorbisRecords = false;
    }
    s.theoraHeaders = 0;
    s.vorbisHeaders = 0;
    m_Open = false;
    m_HasAudio = false;
    m_VorbisFound = false;
    m_HasVideo = false;
    m_TheoraFound = false;
}

// Hands the framer the next piece of the movie and returns its size, or 0 at the end of the data
// or without a buffer. A movie of 10000 bytes arrives as 4096, 4096 and 1808.
int32_t MoviePlayback::ReadNextChunk()
{
    if (m_Data == nullptr || m_ReadPosition >= m_DataSize)
        return 0;
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(kChunkBytes, m_DataSize - m_ReadPosition));
    char* buffer = ogg_sync_buffer(&m_Streams->sync, kChunkBytes);
    if (buffer == nullptr)
        return 0;
    std::memcpy(buffer, m_Data + m_ReadPosition, size_t(count));
    ogg_sync_wrote(&m_Streams->sync, count);
    m_ReadPosition += uint32_t(count);
    return count;
}

// The page is offered to both streams; libogg refuses a page whose serial number is not the
// stream's own, so only its owner takes it.
void MoviePlayback::QueuePage()
{
    Streams& s = *m_Streams;
    if (m_TheoraFound)
        ogg_stream_pagein(&s.theoraStream, &s.page);
    if (m_VorbisFound)
        ogg_stream_pagein(&s.vorbisStream, &s.page);
}

// Collects the opening pages, which Ogg places before all others, and keeps the first Theora and
// the first Vorbis stream. Fails if the data runs out before an ordinary page is seen.
bool MoviePlayback::FindStreams()
{
    Streams& s = *m_Streams;
    for (;;)
    {
        if (ReadNextChunk() == 0)
            return false;
        while (ogg_sync_pageout(&s.sync, &s.page) > 0)
        {
            // The first ordinary page ends the search. It already carries stream data, so it is
            // queued, not dropped.
            if (!ogg_page_bos(&s.page))
            {
                QueuePage();
                return true;
            }
            // A temporary stream takes the packet out of the page, so that each codec can be asked
            // whether it knows it.
            ogg_stream_state probe;
            ogg_stream_init(&probe, ogg_page_serialno(&s.page));
            ogg_stream_pagein(&probe, &s.page);
            ogg_packet packet;
            if (ogg_stream_packetout(&probe, &packet) != 1)
            {
                ogg_stream_clear(&probe);
                return false;
            }
            if (!m_TheoraFound && Theora().decodeHeader(&s.theoraInfo, &s.theoraComment, &packet) >= 0)
            {
                // The bytes are copied and the probe is not cleared: the buffers it points to now
                // belong to the member, and Cleanup frees them.
                std::memcpy(&s.theoraStream, &probe, sizeof(probe));
                s.theoraHeaders = 1;
                m_TheoraFound = true;
            }
            else if (!m_VorbisFound && vorbis_synthesis_headerin(&s.vorbisInfo, &s.vorbisComment, &packet) >= 0)
            {
                std::memcpy(&s.vorbisStream, &probe, sizeof(probe));
                s.vorbisHeaders = 1;
                m_VorbisFound = true;
            }
            else
                ogg_stream_clear(&probe);
        }
    }
}

// Reads on until each found track has its three headers; FindStreams counted the first. On failure
// it has already called Cleanup, so the caller only returns.
bool MoviePlayback::ReadHeaders()
{
    Streams& s = *m_Streams;
    ogg_packet packet;
    while ((m_TheoraFound && s.theoraHeaders < 3) || (m_VorbisFound && s.vorbisHeaders < 3))
    {
        while (m_TheoraFound && s.theoraHeaders < 3)
        {
            // 0 means the packet needs another page, so the walk goes on to the other track and
            // then to the input. A negative result is a gap in the data, which ends the load when
            // it falls among the headers.
            const int result = ogg_stream_packetout(&s.theoraStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || Theora().decodeHeader(&s.theoraInfo, &s.theoraComment, &packet) < 0)
            {
                ConsolePrintf("Error parsing Theora stream headers; corrupt stream?\n");
                Cleanup();
                return false;
            }
            ++s.theoraHeaders;
        }
        while (m_VorbisFound && s.vorbisHeaders < 3)
        {
            const int result = ogg_stream_packetout(&s.vorbisStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&s.vorbisInfo, &s.vorbisComment, &packet) < 0)
            {
                ConsolePrintf("Error parsing Vorbis stream headers; corrupt stream?\n");
                Cleanup();
                return false;
            }
            ++s.vorbisHeaders;
        }
        if (!((m_TheoraFound && s.theoraHeaders < 3) || (m_VorbisFound && s.vorbisHeaders < 3)))
            break;
        // Pages already in the framer are used before more data is read. Some may be left when the
        // headers are complete; Decode picks them up.
        if (ogg_sync_pageout(&s.sync, &s.page) > 0)
            QueuePage();
        else if (ReadNextChunk() == 0)
        {
            std::fprintf(stderr, "End of file while searching for codec headers.\n");
            Cleanup();
            return false;
        }
    }
    return true;
}

bool MoviePlayback::LoadMovieData(const uint8_t* data, uint32_t size)
{
    // Frees the previous movie first, so one playback can load again and again. With null data
    // that movie is gone as well.
    Cleanup();
    if (data == nullptr)
    {
        ORVEX_REPORT(kLogModeError, 0, "MoviePlayback::LoadMovieData got NULL!");
        return false;
    }
    Streams& s = *m_Streams;
    // The records must exist before FindStreams, which parses the first headers into them.
    Theora().infoInit(&s.theoraInfo);
    Theora().commentInit(&s.theoraComment);
    s.theoraRecords = true;
    vorbis_info_init(&s.vorbisInfo);
    vorbis_comment_init(&s.vorbisComment);
    s.vorbisRecords = true;
    // A new movie starts from an empty framer.
    ogg_sync_reset(&s.sync);
    m_Data = data;
    m_DataSize = size;
    m_Open = true;
    m_ReadPosition = 0;

    if (!FindStreams())
    {
        Cleanup();
        return false;
    }
    if (!ReadHeaders())
        return false;

    if (m_TheoraFound)
    {
        const theora_info& info = s.theoraInfo;
        // The picture must lie inside the coded frame and stay below the cap.
        const bool pictureFits = info.frame_width > 0 && info.frame_height > 0 &&
                                 info.frame_width <= kMaximumPictureSide && info.frame_height <= kMaximumPictureSide &&
                                 uint64_t(info.offset_x) + info.frame_width <= info.width &&
                                 uint64_t(info.offset_y) + info.frame_height <= info.height;
        // A rejected picture makes no decoder. m_HasVideo is set only after decodeInit succeeds,
        // so Cleanup does not clear a decoder that was never made.
        if (!pictureFits || Theora().decodeInit(&s.theoraState, &s.theoraInfo) != 0)
        {
            ConsolePrintf("Error parsing Theora stream headers; corrupt stream?\n");
            Cleanup();
            return false;
        }
        m_HasVideo = true;
        // An array rather than a literal, because the library takes a non-const pointer.
        char tag[] = "DURATION";
        const char* value = Theora().commentQuery(&s.theoraComment, tag, 0);
        if (value != nullptr)
            ParseDuration(value, std::strlen(value), m_Duration);
    }
    else
    {
        // Without a Theora stream the records go now; clearing the flag keeps Cleanup from freeing
        // them twice.
        Theora().commentClear(&s.theoraComment);
        Theora().infoClear(&s.theoraInfo);
        s.theoraRecords = false;
    }

    if (m_VorbisFound)
    {
        if (vorbis_synthesis_init(&s.vorbisDsp, &s.vorbisInfo) != 0)
        {
            ConsolePrintf("Error parsing Vorbis stream headers; corrupt stream?\n");
            Cleanup();
            return false;
        }
        vorbis_block_init(&s.vorbisDsp, &s.vorbisBlock);
        m_HasAudio = true;
        size_t length = 0;
        // Read after the Theora tag, so when both tracks carry a valid duration the sound's wins.
        if (const char* value = VorbisCommentQuery(s.vorbisComment, "DURATION", length))
            ParseDuration(value, length, m_Duration);
        const int32_t frameBytes = s.vorbisInfo.channels * 2;
        // Rounded down to whole frames of one 16-bit sample per channel. With 6 channels a frame
        // is 12 bytes, and 1000 bytes would give 996. DecodeAudio reports a full buffer only when
        // the fill equals this size, which a part frame would prevent.
        m_AudioBufferSize = frameBytes > 0 ? (kAudioBufferBytes / frameBytes) * frameBytes : 0;
    }
    else
    {
        vorbis_comment_clear(&s.vorbisComment);
        vorbis_info_clear(&s.vorbisInfo);
        s.vorbisRecords = false;
        m_AudioBufferSize = 0;
    }

    // The playing and loop flags are not reset, so a looping movie plays on after Rewind has
    // loaded it again.
    m_Started = false;
    m_FrameReady = false;
    m_AudioBufferFull = false;
    m_AudioBufferFill = 0;
    // -1 stands for no known sound position; GetMovieTime counts it as 0.
    m_AudioGranule = -1;
    m_FrameTime = 0.0;
    m_EndOfData = false;
    m_LastTime = 0.0;
    m_AudioDecodeTime = 0.0;

    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    // When the hook reports the clip as not loaded, the clip is set up for this movie's sound, and
    // the outcome becomes the result of the load.
    if (m_AudioClip != nullptr && m_HasAudio && GetMovieAudioChannelCount() >= 1 && hooks.getClipLoadState != nullptr &&
        !hooks.getClipLoadState(m_AudioClip))
        return hooks.initClipMovieStream != nullptr ? hooks.initClipMovieStream(m_AudioClip, this) : false;
    return true;
}

// Can be called repeatedly while a download grows: false means not enough data yet or a failed
// load. A null download drops the one held before.
bool MoviePlayback::LoadFromStream(WWW* download)
{
    if (download != m_Download)
    {
        // The new download is retained before the old one is released.
        if (download != nullptr)
            download->Retain();
        if (m_Download != nullptr)
            m_Download->Release();
        m_Download = download;
    }
    if (download == nullptr)
        return false;
    download->LockData();
    const size_t size = download->GetSizeNoWait();
    // A running download waits for enough bytes to hold the headers; a
    // finished one loads whatever it holds (a short movie would otherwise
    // never play).
    if (size < kMinimumStreamBytes && !download->IsDone())
    {
        download->UnlockData();
        return false;
    }
    // Sizes are kept in 32 bits, so a larger download is cut at that limit. The pointer is used
    // under the lock; Update fetches it again under its own.
    const bool loaded = LoadMovieData(download->GetDataNoWait(),
                                      static_cast<uint32_t>(std::min<size_t>(size, std::numeric_limits<uint32_t>::max())));
    download->UnlockData();
    return loaded;
}

double MoviePlayback::Now() const
{
    return s_Clock.realtimeSinceStartup != nullptr ? s_Clock.realtimeSinceStartup() : 0.0;
}

// A query also moves the clock: it stores the last time and, without sound, may shift the start
// time.
double MoviePlayback::GetMovieTime(bool audioActive)
{
    double t;
    if (m_HasAudio && audioActive)
    {
        if (!m_Started)
            t = 0.0;
        else
        {
            // Sound position at the last decode, plus the time since then, less the clip's queue.
            // In 44100 Hz stereo the queue lasts 65536 / 176400 = 0.37 s, so with the position at
            // 88200 samples, decoded 0.1 s ago, the time is 2.0 + 0.1 - 0.37 = 1.73 s.
            const double rate = double(GetMovieAudioRate());
            const double channels = double(GetMovieAudioChannelCount());
            t = (Now() - m_StartTime) - m_AudioDecodeTime + std::max(0.0, double(m_AudioGranule) / rate) -
                kClipQueueBytes / (channels * rate * 2.0);
        }
    }
    else
    {
        // While frames are captured at a fixed rate, the frame time replaces real time, so the
        // movie keeps step with the captured frames however long each takes.
        const int32_t capture = s_Clock.captureFrameRate != nullptr ? s_Clock.captureFrameRate() : 0;
        t = capture > 0 && s_Clock.frameTime != nullptr ? s_Clock.frameTime() : Now();
        t -= m_StartTime;
        // At most 0.1 s ahead per query, and never back: a time before the
        // last one holds the clock there (moving it 0.1 s ahead instead would
        // drop frames each time the clock starts again).
        if (t > m_LastTime + kMaximumClockStep)
        {
            // Moving the start keeps later queries continuous. With a last time of 2.0 and a
            // reading of 2.5, the start moves by 0.4 and the movie stands at 2.1.
            m_StartTime += t - m_LastTime - kMaximumClockStep;
            t = m_LastTime + kMaximumClockStep;
        }
        else if (t < m_LastTime)
        {
            m_StartTime += t - m_LastTime;
            t = m_LastTime;
        }
    }
    // Stored on both paths, so when the sound stops the silent clock goes on from the time the
    // sound had reached.
    m_LastTime = t;
    return t;
}

// Fills the sound buffer until it is full or the packets run out. Returns whether it used a packet
// or copied samples, which Decode needs to tell work from an idle pass.
bool MoviePlayback::DecodeAudio(bool audioActive)
{
    Streams& s = *m_Streams;
    bool progressed = false;
    const int32_t channels = s.vorbisInfo.channels;
    while (m_HasAudio && audioActive && !m_AudioBufferFull)
    {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&s.vorbisDsp, &pcm);
        if (available <= 0)
        {
            ogg_packet packet;
            if (ogg_stream_packetout(&s.vorbisStream, &packet) <= 0)
                break;
            progressed = true;
            // A packet that does not decode is skipped, and the loop takes the next one.
            if (vorbis_synthesis(&s.vorbisBlock, &packet) == 0)
                vorbis_synthesis_blockin(&s.vorbisDsp, &s.vorbisBlock);
            continue;
        }
        // Counted in samples per channel: 4096 free bytes in stereo hold 4096 / 2 / 2 = 1024.
        const int32_t room = ((m_AudioBufferSize - m_AudioBufferFill) / 2) / channels;
        const int32_t taken = std::min<int32_t>(available, room);
        int16_t* out = m_AudioBuffer + m_AudioBufferFill / 2;
        for (int32_t i = 0; i < taken; ++i)
            for (int32_t c = 0; c < channels; ++c)
                *out++ = ToSample16(pcm[c][i]);
        // Samples that did not fit stay in the decoder and come first at the next call.
        vorbis_synthesis_read(&s.vorbisDsp, taken);
        m_AudioBufferFill += taken * channels * 2;
        if (m_AudioBufferFill == m_AudioBufferSize)
            m_AudioBufferFull = true;
        // The decoder's position counts all available samples, so those not yet taken are
        // subtracted: position 5000 with 1024 available and 300 taken gives 4276. Without a known
        // position the samples are just counted.
        if (s.vorbisDsp.granulepos >= 0)
            m_AudioGranule = s.vorbisDsp.granulepos - available + taken;
        else
            m_AudioGranule += taken;
        // Belongs to the position above: GetMovieTime runs on from this pair, so both must change
        // together.
        m_AudioDecodeTime = Now() - m_StartTime;
        progressed = true;
    }
    return progressed;
}

// Converts the frame decoded last into the texture's image.
void MoviePlayback::ConvertFrame()
{
    Streams& s = *m_Streams;
    uint8_t* image = m_Texture != nullptr ? m_Texture->GetImageBuffer() : nullptr;
    if (image == nullptr)
        return;
    yuv_buffer yuv;
    if (Theora().decodeYUVout(&s.theoraState, &yuv) != 0)
        return;
    const theora_info& info = s.theoraInfo;
    MoviePlanes planes;
    planes.y = yuv.y;
    planes.cb = yuv.u;
    planes.cr = yuv.v;
    planes.yStride = yuv.y_stride;
    planes.uvStride = yuv.uv_stride;
    planes.width = int32_t(info.frame_width);
    planes.height = int32_t(info.frame_height);
    planes.offsetX = int32_t(info.offset_x);
    planes.offsetY = int32_t(info.offset_y);
    // A frame whose planes do not cover the picture, or an image of another
    // size, is skipped.
    const int64_t right = int64_t(planes.offsetX) + planes.width;
    const int64_t bottom = int64_t(planes.offsetY) + planes.height;
    // Chroma sides round up, as an odd picture edge still needs its sample: a right edge of 641
    // needs 321 columns. The image must match the picture exactly, because the conversion writes
    // by the picture's size.
    const bool covered = yuv.y != nullptr && yuv.u != nullptr && yuv.v != nullptr && yuv.y_stride >= right &&
                         right <= yuv.y_width && bottom <= yuv.y_height && (right + 1) / 2 <= yuv.uv_width &&
                         (bottom + 1) / 2 <= yuv.uv_height && yuv.uv_stride >= (right + 1) / 2;
    if (!covered || m_Texture->GetDataWidth() != planes.width || m_Texture->GetDataHeight() != planes.height)
        return;
    ConvertYUV420ToARGB(planes, image);
}

// Each pass decodes sound, decodes pictures up to one that is not late, reads input if either
// still lacks some, and then queues sound or shows the frame. It ends when a frame is shown, when
// there is nothing to do until the clock moves on, or at the end of the data. True means a frame
// came due in this call.
bool MoviePlayback::Decode()
{
    if (m_Data == nullptr && !m_HasAudio && !m_HasVideo)
        return false;
    Streams& s = *m_Streams;
    // Without a clip and a playing channel the sound is not decoded at all, and the silent clock
    // runs the movie.
    const bool audioActive = m_AudioClip != nullptr && m_Channel != nullptr && m_Channel->IsPlaying();
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    for (;;)
    {
        // A pass that reads, decodes, queues, shows and starts nothing would
        // repeat forever (a clip that never drains at the end of the data).
        bool progressed = DecodeAudio(audioActive);

        ogg_packet packet;
        while (m_HasVideo && !m_FrameReady)
        {
            const int result = ogg_stream_packetout(&s.theoraStream, &packet);
            if (result == 0)
                break;
            progressed = true;
            if (result < 0)
                continue;
            const int decoded = Theora().decodePacketin(&s.theoraState, &packet);
            m_FrameTime = Theora().granuleTime(&s.theoraState, s.theoraState.granulepos);
            // Late frames are still decoded, because later ones build on them, but are not kept.
            // At movie time 2.00 a frame for 1.96 is passed over and one for 2.04 is held.
            if (decoded >= 0 && GetMovieTime(audioActive) <= m_FrameTime)
                m_FrameReady = true;
        }

        // Pages the framer already holds (the header walk reads ahead) go to
        // the streams before the end of the data is concluded.
        const bool wantsInput = (!m_FrameReady && m_HasVideo) || (!m_AudioBufferFull && m_HasAudio && audioActive);
        // Input is wanted only while a frame or sound is missing, which limits how far decoding
        // runs ahead.
        if (wantsInput)
        {
            bool queued = false;
            while (ogg_sync_pageout(&s.sync, &s.page) > 0)
            {
                QueuePage();
                m_EndOfData = false;
                queued = true;
            }
            // Decodes the new pages first, before reading more or deciding that the data has
            // ended.
            if (queued)
                continue;
        }
        // All bytes are read and the framer is empty, but a frame is still missing. In a running
        // download this only means waiting, which Update sorts out.
        if (!m_FrameReady && (!m_AudioBufferFull || !audioActive) && m_ReadPosition >= m_DataSize)
        {
            m_EndOfData = true;
            return false;
        }
        if (wantsInput)
        {
            if (ReadNextChunk() > 0)
                progressed = true;
            while (ogg_sync_pageout(&s.sync, &s.page) > 0)
            {
                QueuePage();
                m_EndOfData = false;
            }
        }

        bool wrote = false;
        // Taken before the start below, so the pass that starts the movie is followed by another
        // that can show its first frame.
        const bool wasStarted = m_Started;
        if (m_Started)
        {
            // If the clip refuses the buffer, it stays full and is offered again later.
            if (m_HasAudio && audioActive && m_AudioBufferFull && hooks.queueMovieAudio != nullptr &&
                hooks.queueMovieAudio(m_AudioClip, m_AudioBuffer, uint32_t(m_AudioBufferSize)))
            {
                m_AudioBufferFill = 0;
                m_AudioBufferFull = false;
                progressed = true;
            }
            // A frame decoded early waits here, over several Update calls if need be, until the
            // clock reaches its time.
            if (m_FrameReady && m_FrameTime <= GetMovieTime(audioActive))
            {
                ConvertFrame();
                wrote = true;
                m_FrameReady = false;
            }
        }

        const bool audioSettled = !m_HasAudio || !audioActive || m_AudioBufferFull;
        if (!wasStarted)
        {
            // The clock starts only once the first frame and a full sound buffer are ready, so the
            // time spent filling them does not count as movie time.
            if ((!m_HasVideo || m_FrameReady) && audioSettled)
            {
                m_StartTime = Now();
                m_Started = true;
                progressed = true;
            }
        }
        else if (audioSettled && (m_FrameReady || !m_HasVideo))
            return wrote;

        // A movie too short to fill the sound buffer starts once all its data has been read.
        if (!m_Started && m_ReadPosition >= m_DataSize)
        {
            m_StartTime = Now();
            m_Started = true;
            progressed = true;
        }
        if (wrote)
            return true;
        if (!progressed)
            return false;
    }
}

// Does nothing unless a movie is loaded and playing. True means a frame came due and the texture
// has an image for it.
bool MoviePlayback::Update()
{
    if (!m_HasAudio && !m_HasVideo)
        return false;
    if (!m_Playing)
        return false;
    if (m_Download != nullptr)
    {
        m_Download->LockData();
        // Fetched on each call, as the download may have grown. The read position is an offset, so
        // it stays valid with the new pointer.
        m_Data = m_Download->GetDataNoWait();
        m_DataSize = static_cast<uint32_t>(
            std::min<size_t>(m_Download->GetSizeNoWait(), std::numeric_limits<uint32_t>::max()));
        m_ReadPosition = std::min(m_ReadPosition, m_DataSize);
    }
    // Decode comes first in the condition, so sound plays on even without a texture.
    const bool result = Decode() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    bool end = m_EndOfData;
    if (m_Download != nullptr)
    {
        m_Download->UnlockData();
        // Running out of bytes ends the movie only when the download is complete.
        end = end && m_Download->IsDone();
    }
    if (end)
    {
        // Comes after the unlock, because Rewind takes the lock itself. A loop keeps its channel
        // and queued sound; a movie that ends gives up both.
        if (m_Loop)
            Rewind();
        else
        {
            m_Playing = false;
            if (m_Channel != nullptr)
            {
                StopChannel();
                ClearClipQueue();
            }
        }
    }
    return result;
}

void MoviePlayback::StopChannel()
{
    if (m_Channel == nullptr)
        return;
    // The member is cleared before Stop, so code that Stop runs finds no channel here, and the
    // reference is held until Stop has returned.
    MovieAudioChannel* channel = m_Channel;
    m_Channel = nullptr;
    channel->Stop();
    channel->Release();
}

void MoviePlayback::ClearClipQueue()
{
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    if (m_AudioClip != nullptr && hooks.clearMovieAudioQueue != nullptr)
        hooks.clearMovieAudioQueue(m_AudioClip);
}

// Does not rewind: a movie that has run to its end needs Stop or Rewind first, or the next Update
// ends it again.
void MoviePlayback::Play()
{
    m_Playing = true;
    if (m_AudioClip != nullptr && m_Channel != nullptr)
        m_Channel->UpdatePauseState(false);
}

// The start time is left as it is. After a pause, the silent clock's limit of 0.1 s per query
// keeps the movie from jumping ahead by the whole pause.
void MoviePlayback::Pause()
{
    m_Playing = false;
    if (m_Channel != nullptr)
        m_Channel->UpdatePauseState(true);
}

// Leaves the movie loaded at its beginning. The channel is released, so sound needs
// SetAudioChannel again before the next Play.
void MoviePlayback::Stop()
{
    m_Playing = false;
    StopChannel();
    ClearClipQueue();
    Rewind();
}

// There is no seeking: the decoders are dropped and the headers parsed again from the first byte.
// Without data only the cleanup remains.
void MoviePlayback::Rewind()
{
    Cleanup();
    ogg_sync_reset(&m_Streams->sync);
    if (m_Download != nullptr)
    {
        m_Download->LockData();
        m_Data = m_Download->GetDataNoWait();
        m_DataSize = static_cast<uint32_t>(
            std::min<size_t>(m_Download->GetSizeNoWait(), std::numeric_limits<uint32_t>::max()));
    }
    if (m_Data != nullptr)
        LoadMovieData(m_Data, m_DataSize);
    if (m_Download != nullptr)
        m_Download->UnlockData();
    m_StartTime = s_Clock.frameTime != nullptr ? s_Clock.frameTime() : 0.0;
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel != nullptr)
        m_Channel->SetLoop(loop);
}

void MoviePlayback::SetAudioChannel(MovieAudioChannel* channel)
{
    // Retained before the old channel is released, so setting the same channel again cannot drop
    // its last reference.
    if (channel != nullptr)
        channel->Retain();
    if (m_Channel != nullptr)
        m_Channel->Release();
    m_Channel = channel;
    // A new channel takes over the loop setting, which may have been chosen before it existed.
    if (m_Channel != nullptr)
        m_Channel->SetLoop(m_Loop);
}

void MoviePlayback::SetAudioClip(Object* clip)
{
    // No reference is taken, unlike for the channel. The hook gives the clip a link back to this
    // playback.
    m_AudioClip = clip;
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    if (clip != nullptr && hooks.setClipMoviePlayback != nullptr)
        hooks.setClipMoviePlayback(clip, this);
}

int32_t MoviePlayback::GetMovieAudioChannelCount() const
{
    // The info record is valid only while the track exists, so this and the getters below answer 0
    // without one.
    return m_HasAudio ? m_Streams->vorbisInfo.channels : 0;
}

int32_t MoviePlayback::GetMovieAudioRate() const
{
    return m_HasAudio ? int32_t(m_Streams->vorbisInfo.rate) : 0;
}

int32_t MoviePlayback::GetMovieWidth() const
{
    // The visible picture's width, not the coded frame's, which Theora pads to multiples of 16.
    // ConvertFrame skips frames unless the texture has exactly this size.
    return m_HasVideo ? int32_t(m_Streams->theoraInfo.frame_width) : 0;
}

int32_t MoviePlayback::GetMovieHeight() const
{
    return m_HasVideo ? int32_t(m_Streams->theoraInfo.frame_height) : 0;
}

int32_t MoviePlayback::GetMovieBitrate() const
{
    int64_t bitrate = 0;
    // A video track without a stated rate counts as 500000; with sound at a nominal 128000 the
    // result is 628000.
    if (m_HasVideo)
        bitrate = m_Streams->theoraInfo.target_bitrate != 0 ? m_Streams->theoraInfo.target_bitrate : 500000;
    if (m_HasAudio)
    {
        const vorbis_info& info = m_Streams->vorbisInfo;
        if (info.bitrate_nominal > 0)
            bitrate += info.bitrate_nominal;
        else if (info.bitrate_upper > 0)
            bitrate += info.bitrate_upper;
    }
    // Summed in 64 bits and then limited, so large header values cannot turn the result negative.
    return static_cast<int32_t>(std::clamp<int64_t>(bitrate, 0, std::numeric_limits<int32_t>::max()));
}
