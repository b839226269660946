#pragma once

// The platform media back end of the video media interface: files, byte
// ranges of resource files and URLs opened through the media kit's source
// reader, the first video stream decoded to RGB32 (alpha modes 0 and 1) or
// YV12 (the others), every audio stream to 32-bit float. RGB32 frames are
// turned into bottom-up RGBA (with the "mov" gamma for paths ending in
// ".mov"), YV12 frames copied plane by plane through bottom-up views.
//
// The platform is started once per process, by the first media made; when
// the start fails every open fails after one logged error.
//
// Threading: one thread at a time per media (the playback's lock); the
// start-up is guarded by a process-wide lock.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Video/VideoMedia.h"
#include "Runtime/Video/VideoMediaInfo.h"

struct IMFSample;
struct IMFSourceReader;
class FileByteStream;

class WindowsVideoMedia : public VideoMedia
{
public:
    WindowsVideoMedia();
    ~WindowsVideoMedia() override;

    const VideoMediaInfo* GetInfo() const override { return &m_Info; }
    bool HasCapability() const override { return true; }
    void SetAudioTrackEnabled(uint16_t track, bool enabled) override;
    bool DecodeNextInto(ImageReference& image) override;
    bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) override;
    bool SeekToFrame(int64_t frame) override;
    bool SeekToFrameAndDecode(int64_t frame, ImageReference& image) override;
    bool SeekToTimeAndDecode(double seconds, ImageReference& image) override;
    uint64_t GetFrameCount() const override { return uint64_t(m_FrameCount); }
    // rate x seconds + 0.5, truncated to 32 bits, then widened.
    int64_t TimeToFrame(double seconds) const override;
    const CoreString& GetPath() const override { return m_Path; }
    void* GetNativeReader() const override { return m_Reader; }
    using VideoMedia::Open;
    bool Open(const char* path, const char* hintPath, uint64_t offset, uint64_t size, int32_t mode,
              const VideoMediaInfo* request) override;
    bool Open(const char* path, uint64_t offset, uint64_t size, int32_t mode, const VideoMediaInfo* request) override;
    void Close() override;
    bool DecodeRGBA(ImageReference& image, VideoFrameInfo* info) override;
    bool DecodePlanes(ImageReference* y, ImageReference* cb, ImageReference* cr, VideoFrameInfo* info) override;
    bool SkipFrames(int64_t count) override;
    bool Rewind() override { return SeekToFrame(0); }
    void RequestAbort() override {}
    bool IsAborted() const override { return false; }

    bool IsOpen() const { return m_Opened; }
    // Decodes the frame at or after `frame` (seeking there when the source
    // can), skipping up to 10 samples more than a second early.
    bool DecodeFrameAt(int64_t frame, ImageReference& image);
    // The track list of ReportError: one line per native type of each stream.
    CoreString DescribeTracks() const;
    // Logs "WindowsVideoMedia error ..." as an error (level 0) or a warning
    // (level 2).
    void ReportError(const char* context, int32_t code, int level) const;

    static bool IsPlatformStarted();
    // The next media made starts the platform again (the suites' start-up
    // cases).
    static void ResetPlatformStart();
    // (i / 255) ^ (1.8 / 2.2) x 255.
    static const uint8_t* GetMovGammaTable();

protected:
    double GetFrameRateValue() const override { return m_FrameRate; }

private:
    struct AudioTrack
    {
        int64_t delivered;
        uint16_t stream;
        bool enabled;
    };
    struct SkipState;
    typedef bool (WindowsVideoMedia::*CopyRoutine)(uint8_t* pixels, uint32_t length, void* argument, bool contiguous);
    typedef bool (WindowsVideoMedia::*SampleTest)(IMFSample* sample, void* argument);

    bool IsReadable() const;
    void ReleaseReader();
    bool SelectVideoOutputType(int32_t alphaMode);
    bool InitAudioStreams();
    void ReadVideoFormat();
    // False when the query fails.
    bool CanSeek(bool& seekable) const;
    bool ReadVideoSample(VideoFrameInfo* info, CopyRoutine copy, void* copyArgument, SampleTest test,
                         void* testArgument);
    bool ConvertRGB32ToRGBA(uint8_t* pixels, uint32_t length, void* argument, bool contiguous);
    bool CopyPlanes(uint8_t* pixels, uint32_t length, void* argument, bool contiguous);
    bool SkipEarlySamples(IMFSample* sample, void* argument);

    WindowsVideoMediaInfo m_Info;
    CoreString m_Path;
    uint8_t m_Mode = 255;
    bool m_Opened = false;
    int64_t m_CurrentFrame = 0;
    double m_CurrentTime = 0.0;
    int64_t m_FrameCount = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Stride = 0;
    bool m_IsMov = false;
    double m_FrameRate = 0.0;
    FileByteStream* m_ByteStream = nullptr;
    IMFSourceReader* m_Reader = nullptr;
    dynamic_array<AudioTrack> m_Tracks;
    // The locked buffer's first byte and length, for the copies' bounds.
    const uint8_t* m_LockStart = nullptr;
    uint32_t m_LockLength = 0;
};
