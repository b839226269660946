#pragma once

// One opened video as the playback layer sees it: a back end opens a file, a
// byte range of a resource file or a URL, describes it (VideoMediaInfo),
// seeks, decodes frames into CPU images (RGBA, or 8-bit Y/Cb/Cr planes) and
// hands out each audio track's decoded samples. The factory below picks the
// back end from the path's extension.
//
// Every decode, seek and skip answers false while the media is not open.
// Each decoded or skipped frame advances the frame counter by one and the
// presentation time by one frame's duration.
//
// Threading: not thread-safe. Decoding, seeking, skipping and rewinding run
// on one thread at a time under the caller's lock; the description and the
// time conversions read values fixed at open, from any thread. The abort
// flag is the one field written by one thread and read by another.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Video/VideoMediaInfo.h"

class ImageReference;

// The access mode of an open: reading (ASCII 'r'), the only one played.
constexpr int32_t kVideoMediaOpenRead = 'r';

// What a decode reports of the frame it produced.
struct VideoFrameInfo
{
    int64_t frame = 0;
    // Seconds.
    double time = 0.0;
};

class VideoMedia
{
public:
    VideoMedia() = default;
    VideoMedia(const VideoMedia&) = delete;
    VideoMedia& operator=(const VideoMedia&) = delete;
    // Closes and frees everything.
    virtual ~VideoMedia() = default;

    // The media's own description (owned by the media).
    virtual const VideoMediaInfo* GetInfo() const = 0;
    // Whether the back end decodes through the platform's own pipeline.
    virtual bool HasCapability() const { return false; }
    // Out-of-range tracks are ignored.
    virtual void SetAudioTrackEnabled(uint16_t track, bool enabled) = 0;
    virtual bool DecodeNextInto(ImageReference& image);
    // Swaps the track's decoded interleaved samples into `samples`; the
    // caller's previous buffer, emptied, becomes the track's.
    virtual bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) = 0;
    virtual bool SeekToTime(double seconds);
    // False when not open, for a negative frame or one at or beyond the
    // count; true at once for the current frame.
    virtual bool SeekToFrame(int64_t frame) = 0;
    virtual bool SeekToFrameAndDecode(int64_t frame, ImageReference& image);
    virtual bool SeekToTimeAndDecode(double seconds, ImageReference& image);
    virtual int32_t GetFirstConstant() const { return 0; }
    virtual int32_t GetSecondConstant() const { return 0; }
    virtual int32_t GetThirdConstant() const { return 0; }
    virtual int32_t GetFourthConstant() const { return 0; }
    // Frame count / frame rate (seconds).
    virtual double GetDuration() const;
    virtual uint64_t GetFrameCount() const;
    virtual void GetFrameRange(uint64_t& first, uint64_t& last) const;
    // rate x seconds + 0.5, truncated.
    virtual int64_t TimeToFrame(double seconds) const;
    virtual double FrameToTime(int64_t frame) const;
    virtual const CoreString& GetPath() const = 0;
    virtual void* GetNativeReader() const { return nullptr; }
    // The source path is the clip's original file; the open does not use it.
    virtual bool Open(const char* path, const char* sourcePath, uint64_t offset, uint64_t size, int32_t mode,
                      const VideoMediaInfo* request);
    // Offset 0 is the start of the file and size 0 runs to its end; the
    // request carries the wanted alpha mode (may be null).
    virtual bool Open(const char* path, uint64_t offset, uint64_t size, int32_t mode,
                      const VideoMediaInfo* request) = 0;
    virtual bool Open(const char* path, int32_t mode, const VideoMediaInfo* request);
    // Releases the decoders and the container; the media may be opened again.
    virtual void Close() = 0;
    // The next frame as 32-bit RGBA.
    virtual bool DecodeRGBA(ImageReference& image, VideoFrameInfo* info) = 0;
    // The next frame as 8-bit planes (Y carries the alpha plane beside it
    // when the stream has one).
    virtual bool DecodePlanes(ImageReference* y, ImageReference* cb, ImageReference* cr, VideoFrameInfo* info) = 0;
    // Decodes forward without output; 0 frames is a no-op answering true.
    virtual bool SkipFrames(int64_t count) = 0;
    // Back to frame 0 at time 0 with the audio decoders reset.
    virtual bool Rewind() = 0;
    virtual void RequestAbort() { m_Abort.store(true, std::memory_order_relaxed); }
    virtual bool IsAborted() const { return m_Abort.load(std::memory_order_relaxed); }
    // Three planes rather than Y with interleaved CbCr.
    virtual bool HasSeparatePlanes() const { return true; }
    virtual bool RendersToTexture() const { return false; }

protected:
    // The rate the conversions use; a back end may keep it more precisely
    // than the description's float.
    virtual double GetFrameRateValue() const;

private:
    std::atomic<bool> m_Abort{false};
};

// A time or frame value truncated to a 64-bit integer, saturating beyond its
// range (0 for a NaN).
int64_t SaturatingFrameFromDouble(double value);

// The kind of a path: its extension (cut at a '?'), else by its scheme.
VideoMediaKind GetVideoMediaKindForPath(const char* path);
// A new, closed media of the kind (label kMemVideo); null for kinds without
// a back end.
VideoMedia* CreateVideoMedia(VideoMediaKind kind);
// The media of the path's kind opened whole for reading (with the request's
// alpha mode, when given); null when there is none or the open fails.
VideoMedia* CreateAndOpenVideoMediaForPath(const char* path, const VideoMediaInfo* request = nullptr);
void DestroyVideoMedia(VideoMedia* media);
// True for the kinds a video player accepts (0, 1 and 4).
bool IsPlayableVideoPath(const char* path);
