/*
 * Carries decoded frames from a media through a fixed pool to a target texture. DecodeInto takes a
 * free frame, fills it without holding the queue lock and marks it ready; SelectFrame picks the
 * ready frame due at a time, and Present copies or converts it, then recycles it while playback
 * runs. Two flags carry a frame's state: both clear is free, inUse alone is being decoded, both
 * set is ready to show. The plane textures and the plane images take their sizes from the same
 * function, so an upload finds matching dimensions. The texture output has no pool and forwards
 * the same steps to the media.
 */
#include "Runtime/Video/Playback/VideoOutput.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/Playback/VideoDecodeMaterial.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/VideoMedia.h"

// Frees the frames without taking the lock, so no decode thread may still hold one when the queue
// goes away.
VideoFrameQueue::~VideoFrameQueue()
{
    for (VideoOutputFrame* frame : m_Frames)
        ORVEX_DELETE(frame, kMemVideo);
}

void VideoFrameQueue::Allocate(size_t count)
{
    Mutex::AutoLock lock(m_Lock);
    // Reserving first means the list does not have to grow between making a frame and storing it.
    m_Frames.reserve(m_Frames.size() + count);
    for (size_t i = 0; i < count; ++i)
        m_Frames.push_back(ORVEX_NEW(VideoOutputFrame, kMemVideo));
}

// With ready frames at 0.00, 0.04 and 0.08 and a target of 0.05, the distances are 0.05, 0.01 and
// -0.03: the second replaces the first, the third ends the scan, and 0.04 is returned. The lock is
// released on return; the ready flag is what keeps TakeFree from handing the frame to a decoder.
VideoOutputFrame* VideoFrameQueue::FindBest(double target)
{
    Mutex::AutoLock lock(m_Lock);
    VideoOutputFrame* best = nullptr;
    for (VideoOutputFrame* frame : m_Frames)
    {
        if (!frame->ready)
            continue;
        const double distance = target - frame->time;
        if (best == nullptr)
        {
            best = frame;
            continue;
        }
        const double bestDistance = target - best->time;
        // A best frame that lies in the future gives way to a later entry that is already due.
        // Equal times stop the scan, so the first of two duplicates wins.
        if (distance < 0.0 || (bestDistance >= 0.0 && distance >= bestDistance))
            break;
        best = frame;
    }
    // The first ready frame becomes the best without a test, so it can still lie after the target;
    // then nothing is due.
    if (best != nullptr && best->time > target)
        return nullptr;
    return best;
}

// The search and the claim happen under one lock, so two decode threads cannot receive the same
// frame.
VideoOutputFrame* VideoFrameQueue::TakeFree()
{
    Mutex::AutoLock lock(m_Lock);
    for (VideoOutputFrame* frame : m_Frames)
        if (!frame->ready && !frame->inUse)
        {
            frame->inUse = true;
            return frame;
        }
    return nullptr;
}

void VideoFrameQueue::GiveBack(VideoOutputFrame* frame)
{
    Mutex::AutoLock lock(m_Lock);
    frame->ready = false;
    frame->inUse = false;
}

void VideoFrameQueue::MarkReady(VideoOutputFrame* frame, uint64_t index, double time)
{
    Mutex::AutoLock lock(m_Lock);
    // A reset while the frame was decoding has made it free: it stays free.
    if (!frame->inUse)
        return;
    // The index and time are written under the same lock as the flag, so a reader that sees the
    // frame ready also sees its own time. inUse stays set until the frame is recycled.
    frame->frameIndex = index;
    frame->time = time;
    frame->ready = true;
}

void VideoFrameQueue::ResetAll()
{
    Mutex::AutoLock lock(m_Lock);
    // Only the flags change; the images and the list order stay, so later decodes reuse the
    // buffers.
    for (VideoOutputFrame* frame : m_Frames)
    {
        frame->ready = false;
        frame->inUse = false;
    }
}

bool VideoFrameQueue::HasFree()
{
    Mutex::AutoLock lock(m_Lock);
    for (const VideoOutputFrame* frame : m_Frames)
        if (!frame->ready && !frame->inUse)
            return true;
    return false;
}

// Counts frames being decoded as well as ready ones, since both have inUse set.
size_t VideoFrameQueue::CountInUse()
{
    Mutex::AutoLock lock(m_Lock);
    size_t count = 0;
    for (const VideoOutputFrame* frame : m_Frames)
        count += frame->inUse ? 1 : 0;
    return count;
}

// With the list A B C D, releasing B leaves C D A B with A and B free, so frames that were passed
// over without being shown are recycled too. A frame not in the list changes nothing.
void VideoFrameQueue::ReleaseUpTo(const VideoOutputFrame* frame)
{
    Mutex::AutoLock lock(m_Lock);
    const auto end = std::find(m_Frames.begin(), m_Frames.end(), frame);
    if (end == m_Frames.end())
        return;
    // Copied out first, because the erase invalidates the iterators and drops the pointers from
    // the list.
    std::vector<VideoOutputFrame*> released(m_Frames.begin(), end + 1);
    m_Frames.erase(m_Frames.begin(), end + 1);
    for (VideoOutputFrame* each : released)
    {
        each->ready = false;
        each->inUse = false;
        m_Frames.push_back(each);
    }
}

bool VideoFrameQueue::GetEarliestReadyTime(double& time)
{
    Mutex::AutoLock lock(m_Lock);
    bool found = false;
    // Looks at the whole list instead of trusting its order. `time` doubles as the running
    // minimum, so `found` is tested before it is read, and with no ready frame it is left
    // untouched.
    for (const VideoOutputFrame* frame : m_Frames)
        if (frame->ready && (!found || frame->time < time))
        {
            time = frame->time;
            found = true;
        }
    return found;
}

// For a refused format, such as 2, the buffered output decodes to RGBA even when GPU conversion
// was requested.
bool IsVideoPixelFormatConvertible(int32_t format)
{
    return format == 0 || format == 1 || format == 3 || format == 4 || format == 5;
}

// Without media info the size stays 0 by 0 and GPU conversion stays off. `status` is written only
// when the decode pass is missing; otherwise it keeps the caller's value.
VideoMediaBufferedOutput::VideoMediaBufferedOutput(VideoMedia& media, bool gpuConversion, uint32_t poolSize,
                                                   double frameDuration, int32_t& status)
    : m_Media(media), m_FrameDuration(frameDuration)
{
    const VideoMediaInfo* info = media.GetInfo();
    if (info != nullptr)
    {
        info->GetSize(m_Width, m_Height);
        m_PixelFormat = info->GetPixelFormat();
        m_GpuConversion = gpuConversion && IsVideoPixelFormatConvertible(m_PixelFormat);
        const int32_t alphaMode = info->GetAlphaMode();
        // Describes the layout of the planes, so it stays false for CPU conversion even when the
        // video has alpha.
        m_Alpha = m_GpuConversion && (alphaMode == kVideoAlphaPlane || alphaMode == kVideoAlphaSplit);
    }
    // Has to be known before CreatePlaneTextures, which derives the chroma width and the number of
    // textures from it.
    m_SeparatePlanes = media.HasSeparatePlanes();
    CreateFramePool(poolSize);
    if (!m_GpuConversion)
        return;
    CreatePlaneTextures();
    // Planes are worth nothing without the pass that converts them.
    if (GetVideoDecodePass(kVideoDecodeYCbCrToRGB1) < 0)
        status = kVideoPlaybackNoDecodeShader;
}

VideoMediaBufferedOutput::~VideoMediaBufferedOutput()
{
    for (Texture2D*& plane : m_Planes)
    {
        if (plane != nullptr)
            DestroyAndFreeObject(plane);
        plane = nullptr;
    }
}

namespace
{
constexpr uint32_t kPlaneHideFlags = kHideAndDontSave;
constexpr int32_t kPlaneFilterPoint = 0;

// The plane sizes of a frame: the Y (or RGBA) image, then the chroma.
struct PlaneSizes
{
    int32_t lumaWidth;
    int32_t height;
    int32_t chromaWidth;
    int32_t chromaHeight;
};

// A 641x361 video with separate planes has 641x361 luma and 321x181 chroma; with alpha that
// becomes 1282x361 and 641x181. Interleaved chroma at 640x360 without alpha is 640x180, since Cb
// and Cr share each row.
PlaneSizes GetPlaneSizes(uint32_t width, uint32_t height, bool alpha, bool separate)
{
    const int32_t w = int32_t(width);
    const int32_t h = int32_t(height);
    const int32_t lumaWidth = alpha ? 2 * w : w;
    // Interleaved chroma keeps two samples a pair of pixels; chroma rounds
    // up as the decoder fills it.
    const int32_t chromaWidth = !separate ? lumaWidth : alpha ? w : (w + 1) / 2;
    return {lumaWidth, h, chromaWidth, (h + 1) / 2};
}

// Gives null when the object or its storage cannot be made; UploadPlanes then skips that plane.
Texture2D* CreatePlaneTexture(const char* name, int32_t width, int32_t height)
{
    Object* object =
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (object == nullptr)
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(object);
    texture->Reset();
    texture->AwakeAfterLoad(0);
    texture->SetHideFlags(kPlaneHideFlags);
    texture->SetName(name);
    if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1))
    {
        DestroyAndFreeObject(texture);
        return nullptr;
    }
    // Point sampling keeps neighbours apart: in an interleaved plane they are Cb and Cr, and with
    // alpha the luma half borders the alpha half, so blending would mix unrelated values.
    texture->SetFilterMode(kPlaneFilterPoint);
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}
} // namespace

void VideoMediaBufferedOutput::CreatePlaneTextures()
{
    const PlaneSizes sizes = GetPlaneSizes(m_Width, m_Height, m_Alpha, m_SeparatePlanes);
    m_Planes[0] = CreatePlaneTexture("VideoDecodeY", sizes.lumaWidth, sizes.height);
    m_Planes[1] = CreatePlaneTexture(m_SeparatePlanes ? "VideoDecodeCb" : "VideoDecodeCbCr", sizes.chromaWidth,
                                     sizes.chromaHeight);
    // For interleaved chroma the third entry stays null, which the upload and the conversion both
    // accept.
    if (m_SeparatePlanes)
        m_Planes[2] = CreatePlaneTexture("VideoDecodeCr", sizes.chromaWidth, sizes.chromaHeight);
}

Texture2D* VideoMediaBufferedOutput::GetPlaneTexture(int32_t plane) const
{
    return plane >= 0 && plane < 3 ? m_Planes[plane] : nullptr;
}

int32_t VideoMediaBufferedOutput::GetConversionPass() const
{
    return ChooseVideoDecodePass(m_SeparatePlanes, m_Alpha, m_PixelFormat);
}

void VideoMediaBufferedOutput::UploadPlanes(const VideoOutputFrame& frame)
{
    const Image* images[3] = {&frame.image, &frame.second, &frame.third};
    for (int32_t plane = 0; plane < 3; ++plane)
    {
        Texture2D* texture = m_Planes[plane];
        const Image& image = *images[plane];
        // Covers the absent third plane of interleaved chroma; a skipped texture keeps what it
        // held before.
        if (texture == nullptr || image.GetData() == nullptr)
            continue;
        const int32_t width = image.GetWidth();
        const int32_t height = image.GetHeight();
        // Straight from the frame only while the device texture has the
        // plane's own size (no padded copy) and the rows lie back to back.
        if (m_PlaneOnDevice[plane] && !texture->UsesSecondTextureID() && texture->GetDataWidth() == width &&
            texture->GetDataHeight() == height && texture->GetGPUWidth() == width &&
            texture->GetGPUHeight() == height && image.GetRowBytes() == width)
        {
            Texture2DUploadRecord record;
            record.id = texture->GetTextureID();
            record.data = image.GetData();
            // Correct only because the test above requires a row to be exactly `width` bytes:
            // 640x360 gives 230400. The factors are widened before multiplying, so the product
            // cannot overflow 32 bits.
            record.size = uint64_t(width) * uint64_t(height);
            record.width = width;
            record.height = height;
            record.format = kTexFormatAlpha8;
            // The pooled frame goes back to the decoder: the device copies.
            record.flags = texture->GetIsReadable() ? uint32_t(kUploadTextureReadable) : 0u;
            record.colorSpace = texture->GetEffectiveColorSpace();
            UploadTexture2DMipChain(record);
            continue;
        }
        // The slower route goes through the texture's own pixels, and also serves frames whose
        // rows are padded or whose size differs from the device texture.
        ImageReference pixels;
        if (!texture->GetWriteImageReference(pixels, 0, 0))
            continue;
        pixels.BlitImage(image);
        texture->UpdateImageDataDontTouchMipmap();
        // Set only once the texture has uploaded itself, because the direct route writes to a
        // device texture that must already exist.
        m_PlaneOnDevice[plane] = true;
    }
}

void VideoMediaBufferedOutput::Convert(RenderTexture* target)
{
    // Reads whatever UploadPlanes last stored, so the upload has to come first.
    BlitVideoPlanes(GetConversionPass(), m_Planes[0], m_Planes[1], m_Planes[2], target);
}

void VideoMediaBufferedOutput::CreateFramePool(uint32_t poolSize)
{
    // A pool size of 8 for a 3-frame video makes 3 frames. A frame count of 0 makes an empty pool,
    // and DecodeInto then always returns false. The comparison is done in 64 bits, so a large
    // count is not cut off.
    const uint64_t count = std::min<uint64_t>(poolSize, m_Media.GetFrameCount());
    m_Queue.Allocate(size_t(count));
}

namespace
{
// The images of one frame for the output's conversion; the sizes come from
// the media's checked size, chroma rounded up as the decoder fills it.
void ShapeFrame(VideoOutputFrame& frame, uint32_t width, uint32_t height, bool gpu, bool alpha, bool separate)
{
    const int32_t w = int32_t(width);
    const int32_t h = int32_t(height);
    if (!gpu)
    {
        // A recycled frame that already has the right size keeps its buffer, so steady playback
        // does not allocate here.
        if (frame.image.GetWidth() != w || frame.image.GetHeight() != h || frame.image.GetData() == nullptr)
            frame.image.ReformatImage(w, h, kTexFormatRGBA32);
        return;
    }
    const PlaneSizes sizes = GetPlaneSizes(width, height, alpha, separate);
    // Testing for data is enough for the planes, because the output's size and layout do not
    // change after construction.
    if (frame.image.GetData() == nullptr)
        frame.image.ReformatImage(sizes.lumaWidth, sizes.height, kTexFormatAlpha8);
    if (frame.second.GetData() == nullptr)
        frame.second.ReformatImage(sizes.chromaWidth, sizes.chromaHeight, kTexFormatAlpha8);
    if (separate && frame.third.GetData() == nullptr)
        frame.third.ReformatImage(sizes.chromaWidth, sizes.chromaHeight, kTexFormatAlpha8);
}
} // namespace

// False means either that no frame was free or that the decode failed; `frameIndex` is left alone
// in both cases.
bool VideoMediaBufferedOutput::DecodeInto(VideoPlayback& playback, int64_t& frameIndex)
{
    VideoOutputFrame* frame = m_Queue.TakeFree();
    if (frame == nullptr)
        return false;
    ShapeFrame(*frame, m_Width, m_Height, m_GpuConversion, m_Alpha, m_SeparatePlanes);
    VideoFrameInfo decoded;
    const bool ok = m_GpuConversion
                        ? m_Media.DecodePlanes(&frame->image, &frame->second,
                                               m_SeparatePlanes ? &frame->third : nullptr, &decoded)
                        : m_Media.DecodeRGBA(frame->image, &decoded);
    if (!ok)
    {
        // Without this the frame would stay in use and the pool would lose one frame with each
        // failed decode.
        m_Queue.GiveBack(frame);
        return false;
    }
    // The samples belong to the frame before it is visible to the main thread.
    const size_t trackCount = playback.GetAudioTrackRecordCount();
    for (size_t track = 0; track < trackCount; ++track)
    {
        if (!playback.IsAudioTrackEnabled(uint16_t(track)))
            continue;
        // The array is indexed by track number, so when track 2 is the first enabled one, empty
        // entries for 0 and 1 are made as well.
        if (frame->audio.size() <= track)
            frame->audio.resize(track + 1);
        // A recycled frame still holds the samples of its previous use.
        frame->audio[track].clear();
        m_Media.TakeAudioSamples(uint16_t(track), frame->audio[track]);
    }
    frameIndex = decoded.frame;
    // Comes last: from here on the main thread may select the frame and read its images and audio.
    m_Queue.MarkReady(frame, uint64_t(decoded.frame), decoded.time);
    return true;
}

VideoOutputFrame* VideoMediaBufferedOutput::FindDueFrame(double time)
{
    // The allowance of 1% of a frame absorbs rounding in the clock: at 0.04 s per frame it is
    // 0.0004 s, so a frame at 0.0400 is already due at 0.0397.
    return m_Queue.FindBest(time + 0.01 * m_FrameDuration);
}

bool VideoMediaBufferedOutput::SelectFrame(VideoPlayback& playback, double time, VideoOutputFrame*& frame)
{
    frame = FindDueFrame(time);
    if (frame == nullptr)
        return false;
    const uint64_t count = m_Media.GetFrameCount();
    // At 0.04 s per frame the limit is 0.2 s: at time 2.0 a frame from 1.7 is 0.3 s late, and
    // playback seeks to 2.8. The last frame is exempt, as no later one could replace it. Testing
    // `count` first keeps `count - 1` from wrapping around at 0.
    if (time - frame->time > 5.0 * m_FrameDuration && count > 0 && frame->frameIndex < count - 1)
    {
        // Too far behind: jump ahead rather than show every late frame.
        playback.SeekToTime(time + 20.0 * m_FrameDuration, nullptr, nullptr);
        frame = nullptr;
        return false;
    }
    return true;
}

dynamic_array<float>* VideoMediaBufferedOutput::GetAudioSamples(VideoOutputFrame* frame, uint16_t track)
{
    // The array belongs to the frame, so the pointer is good only until the frame is recycled and
    // decoded into again.
    if (frame == nullptr || track >= frame->audio.size())
        return nullptr;
    return &frame->audio[track];
}

// Returns true for any non-null frame, even when the target is of the wrong kind and nothing is
// drawn; `frameIndex` changes only if the frame holds pixels.
bool VideoMediaBufferedOutput::Present(Texture* target, VideoOutputFrame* frame, VideoPlayback& playback,
                                       double /*time*/, int64_t& frameIndex)
{
    if (frame == nullptr)
        return false;
    if (m_GpuConversion)
    {
        if (frame->image.GetData() != nullptr && frame->second.GetData() != nullptr)
        {
            UploadPlanes(*frame);
            if (target != nullptr && target->IsDerivedFrom(RenderTexture::GetTypeStatic()))
                Convert(static_cast<RenderTexture*>(target));
            frameIndex = int64_t(frame->frameIndex);
        }
    }
    else if (frame->image.GetData() != nullptr)
    {
        ImageReference pixels;
        Texture2D* texture = target != nullptr && target->IsDerivedFrom(Texture2D::GetTypeStatic())
                                 ? static_cast<Texture2D*>(target)
                                 : nullptr;
        if (texture != nullptr && texture->GetWriteImageReference(pixels, 0, 0))
        {
            pixels.BlitImage(frame->image);
            texture->UpdateImageDataDontTouchMipmap();
        }
        frameIndex = int64_t(frame->frameIndex);
    }
    // Done after the copy, because a released frame may be overwritten by a decode thread at once.
    // While paused the frame stays ready and can be presented again.
    if (playback.IsPlaying())
        m_Queue.ReleaseUpTo(frame);
    return true;
}

// With frames at 0.00, 0.04 and 0.08, going from 0.05 to 0.08 frees the first two. If the frame
// due at `oldTime` lies at or after `newTime`, nothing is released.
void VideoMediaBufferedOutput::ReleaseFramesBefore(VideoPlayback& /*playback*/, double oldTime, double newTime)
{
    VideoOutputFrame* frame = FindDueFrame(oldTime);
    if (frame != nullptr && frame->time < newTime)
        m_Queue.ReleaseUpTo(frame);
}

// Only peeks: the frame stays with the media until Present calls PresentFrame.
bool VideoMediaTextureOutput::ConsumeFrame(VideoPlayback& playback, double time)
{
    int64_t index = -1;
    double frameTime = 0.0;
    // The peek must come first in the condition, since it fills in the time tested after it.
    if (!m_Operations.PeekNextFrame(index, frameTime) || frameTime > time + 0.01 * m_FrameDuration)
        return false;
    const uint64_t count = m_Media.GetFrameCount();
    if (time - frameTime > 5.0 * m_FrameDuration && count > 0 && index >= 0 && uint64_t(index) < count - 1)
    {
        const double target = time + 20.0 * m_FrameDuration;
        LogMessageFormat(__FILE__, __LINE__, kLogModeLog, 0, "VideoMediaTextureOutput::ConsumeFrame skips to frame %gs",
                         target);
        playback.SeekToTime(target, nullptr, nullptr);
        return false;
    }
    return true;
}

bool VideoMediaTextureOutput::SelectFrame(VideoPlayback& playback, double time, VideoOutputFrame*& frame)
{
    // The token's address only signals that a frame is due; it carries no pixels, time or audio.
    frame = ConsumeFrame(playback, time) ? &m_Token : nullptr;
    return frame != nullptr;
}

bool VideoMediaTextureOutput::Present(Texture* target, VideoOutputFrame* frame, VideoPlayback& /*playback*/,
                                      double /*time*/, int64_t& frameIndex)
{
    if (frame == nullptr)
        return false;
    // A local index keeps the caller's value unchanged when the media presents nothing; the call
    // still returns true.
    int64_t index = -1;
    if (m_Operations.PresentFrame(target, index))
        frameIndex = index;
    return true;
}

bool VideoMediaTextureOutput::GetEarliestReadyTime(double& time)
{
    int64_t index = -1;
    return m_Operations.PeekNextFrame(index, time);
}

bool VideoMediaTextureOutput::DecodeInto(VideoPlayback& /*playback*/, int64_t& frameIndex)
{
    return m_Operations.DecodeNextFrame(frameIndex);
}
