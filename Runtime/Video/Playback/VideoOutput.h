#pragma once

// Between a playback and the texture that shows it: the pool of decoded
// frames (VideoFrameQueue) that the decode threads fill ahead of the clock,
// the choice of the frame due at a time, and the copy of that frame into a
// texture. VideoMediaBufferedOutput decodes each frame on the CPU into an
// RGBA image, or (GPU conversion) into 8-bit Y/Cb/Cr planes that presenting
// uploads into hidden plane textures and converts into the target render
// texture through the decode material (VideoDecodeMaterial.h).
// VideoMediaTextureOutput is the pass-through for a media that renders into
// textures itself.
//
// Threading: the frame queue's lock guards the list and every frame's
// bytes; a decode thread takes and fills free frames, the main thread
// selects, presents and releases ready ones. Texture work happens only on
// the main thread.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Textures/Image.h"

class RenderTexture;
class Texture;
class Texture2D;
class VideoMedia;
class VideoPlayback;

// One pooled frame.
struct VideoOutputFrame
{
    // Y (luma, with the alpha plane in its right half when the video has
    // one) or the RGBA image of the CPU conversion.
    Image image;
    // Cb, or the interleaved CbCr plane.
    Image second;
    // Cr (empty for interleaved chroma).
    Image third;
    uint64_t frameIndex = 0;
    // Seconds.
    double time = 0.0;
    // Decoded and not yet recycled.
    bool ready = false;
    // Taken by a decoder, or decoded and waiting.
    bool inUse = false;
    // One interleaved sample array per audio track, made on first use.
    std::vector<dynamic_array<float>> audio;
};

// The output's frames in decode order with their lock.
class VideoFrameQueue
{
public:
    VideoFrameQueue() = default;
    ~VideoFrameQueue();
    VideoFrameQueue(const VideoFrameQueue&) = delete;
    VideoFrameQueue& operator=(const VideoFrameQueue&) = delete;

    void Allocate(size_t count);
    size_t GetSize() const { return m_Frames.size(); }
    // Among ready frames in list order, the one with the smallest
    // non-negative (target - time); the scan stops at the first ready frame
    // that does not improve on the best. Null when none lies at or before
    // the target.
    VideoOutputFrame* FindBest(double target);
    // The first frame neither ready nor in use, now in use; null when none.
    VideoOutputFrame* TakeFree();
    // A failed decode: the frame is free again.
    void GiveBack(VideoOutputFrame* frame);
    void MarkReady(VideoOutputFrame* frame, uint64_t index, double time);
    void ResetAll();
    bool HasFree();
    size_t CountInUse();
    // Moves every frame from the front up to and including `frame` to the
    // back, free.
    void ReleaseUpTo(const VideoOutputFrame* frame);
    // The earliest time among the ready frames.
    bool GetEarliestReadyTime(double& time);
    Mutex& GetLock() { return m_Lock; }

private:
    std::vector<VideoOutputFrame*> m_Frames;
    Mutex m_Lock;
};

// The operations a playback asks of its output.
class VideoOutput
{
public:
    VideoOutput() = default;
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;
    virtual ~VideoOutput() = default;

    virtual void ResetAllFrames() = 0;
    virtual bool HasFreeFrame() = 0;
    // Frames in use at least half the pool.
    virtual bool HasEnoughFrames() = 0;
    virtual size_t GetFramesInUse() = 0;
    virtual bool SelectFrame(VideoPlayback& playback, double time, VideoOutputFrame*& frame) = 0;
    // The frame's samples of a track; null for a null frame or a track it
    // has none for.
    virtual dynamic_array<float>* GetAudioSamples(VideoOutputFrame* frame, uint16_t track) = 0;
    // The target is a render texture with GPU conversion, else a Texture2D
    // with pixel storage; another kind is left untouched.
    virtual bool Present(Texture* target, VideoOutputFrame* frame, VideoPlayback& playback, double time,
                         int64_t& frameIndex) = 0;
    virtual bool BuffersFrames() const = 0;
    virtual bool GetEarliestReadyTime(double& time) = 0;
    // Releases the frames chosen for `oldTime` that lie before `newTime`.
    virtual void ReleaseFramesBefore(VideoPlayback& playback, double oldTime, double newTime) = 0;
    virtual bool DecodeInto(VideoPlayback& playback, int64_t& frameIndex) = 0;
};

class VideoMediaBufferedOutput : public VideoOutput
{
public:
    // Pool of min(pool size, frame count) frames. With GPU conversion (only
    // for the pixel layouts that have planes) the frames are decoded as
    // planes into the plane textures made here, and a decode material
    // without its first pass sets `status` to 8.
    VideoMediaBufferedOutput(VideoMedia& media, bool gpuConversion, uint32_t poolSize, double frameDuration,
                             int32_t& status);
    // Destroys the plane textures (main thread).
    ~VideoMediaBufferedOutput() override;

    void ResetAllFrames() override { m_Queue.ResetAll(); }
    bool HasFreeFrame() override { return m_Queue.HasFree(); }
    bool HasEnoughFrames() override { return m_Queue.CountInUse() * 2 >= m_Queue.GetSize(); }
    size_t GetFramesInUse() override { return m_Queue.CountInUse(); }
    bool SelectFrame(VideoPlayback& playback, double time, VideoOutputFrame*& frame) override;
    dynamic_array<float>* GetAudioSamples(VideoOutputFrame* frame, uint16_t track) override;
    bool Present(Texture* target, VideoOutputFrame* frame, VideoPlayback& playback, double time,
                 int64_t& frameIndex) override;
    bool BuffersFrames() const override { return true; }
    bool GetEarliestReadyTime(double& time) override { return m_Queue.GetEarliestReadyTime(time); }
    void ReleaseFramesBefore(VideoPlayback& playback, double oldTime, double newTime) override;
    bool DecodeInto(VideoPlayback& playback, int64_t& frameIndex) override;

    bool UsesGpuConversion() const { return m_GpuConversion; }
    bool UsesAlpha() const { return m_Alpha; }
    bool HasSeparatePlanes() const { return m_SeparatePlanes; }
    size_t GetPoolSize() const { return m_Queue.GetSize(); }
    // The frame selected for `time` without the lag rule (diagnostics and
    // stepping).
    VideoOutputFrame* FindDueFrame(double time);
    // Y, Cb (or interleaved CbCr) and Cr; null without GPU conversion (and
    // Cr for interleaved chroma).
    Texture2D* GetPlaneTexture(int32_t plane) const;
    // The conversion pass (VideoDecodePass) of this output's layout.
    int32_t GetConversionPass() const;
    // The uploaded planes converted into `target` (null: the active target).
    void Convert(RenderTexture* target);

private:
    void CreateFramePool(uint32_t poolSize);
    void CreatePlaneTextures();
    // The frame's planes to the plane textures. The first upload of a plane
    // goes through its texture (which makes the device texture with its
    // settings); later ones hand the frame's pixels to the device directly,
    // which copies them, leaving the texture's own pixels as they were.
    void UploadPlanes(const VideoOutputFrame& frame);

    VideoMedia& m_Media;
    VideoFrameQueue m_Queue;
    double m_FrameDuration;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    bool m_GpuConversion = false;
    bool m_Alpha = false;
    bool m_SeparatePlanes = true;
    int32_t m_PixelFormat = 0;
    Texture2D* m_Planes[3] = {nullptr, nullptr, nullptr};
    bool m_PlaneOnDevice[3] = {false, false, false};
};

// What a media that renders into textures itself answers beyond VideoMedia
// (VideoMedia::RendersToTexture): the pass-through output forwards to it.
class VideoTextureMediaOperations
{
public:
    virtual ~VideoTextureMediaOperations() = default;
    // Decodes the next frame into the media's own texture.
    virtual bool DecodeNextFrame(int64_t& frameIndex) = 0;
    // The frame the media holds next and its time; false when none.
    virtual bool PeekNextFrame(int64_t& frameIndex, double& time) = 0;
    // Takes the held frame and draws it into `target`.
    virtual bool PresentFrame(Texture* target, int64_t& frameIndex) = 0;
    virtual void ResetFrames() = 0;
};

// The pass-through output: no pool of its own, every operation forwarded to
// the media. Never created by the two back ends here (neither renders into
// textures).
class VideoMediaTextureOutput : public VideoOutput
{
public:
    VideoMediaTextureOutput(VideoMedia& media, VideoTextureMediaOperations& operations, double frameDuration)
        : m_Media(media), m_Operations(operations), m_FrameDuration(frameDuration)
    {
    }

    void ResetAllFrames() override { m_Operations.ResetFrames(); }
    bool HasFreeFrame() override { return true; }
    bool HasEnoughFrames() override { return false; }
    size_t GetFramesInUse() override { return 0; }
    bool SelectFrame(VideoPlayback& playback, double time, VideoOutputFrame*& frame) override;
    dynamic_array<float>* GetAudioSamples(VideoOutputFrame*, uint16_t) override { return nullptr; }
    bool Present(Texture* target, VideoOutputFrame* frame, VideoPlayback& playback, double time,
                 int64_t& frameIndex) override;
    bool BuffersFrames() const override { return false; }
    bool GetEarliestReadyTime(double& time) override;
    void ReleaseFramesBefore(VideoPlayback&, double, double) override {}
    bool DecodeInto(VideoPlayback& playback, int64_t& frameIndex) override;
    // The selection: the media's next frame when it is due at `time`; one
    // more than 5 durations late (not the last) logs the skip and seeks the
    // playback to time + 20 durations.
    bool ConsumeFrame(VideoPlayback& playback, double time);

private:
    VideoMedia& m_Media;
    VideoTextureMediaOperations& m_Operations;
    double m_FrameDuration;
    // Stands for the media's held frame in the playback's calls.
    VideoOutputFrame m_Token;
};

// Whether the GPU conversion serves the pixel layout (0, 1, 3, 4 or 5).
bool IsVideoPixelFormatConvertible(int32_t format);
