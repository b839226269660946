/*
 * Connects a movie texture to its playback: bytes come from the stored data or a download, the
 * playback decodes them, and each new frame is uploaded to the device texture. Whether the
 * playback has found an audio or video stream serves as the loaded test throughout, so most calls
 * do nothing until a load has succeeded. Waking tries that load first, and Play and IsReadyToPlay
 * try it again, which lets a download that was too short at first start later. The static
 * functions at the end walk the shared video texture list and pick out the movies.
 */
#include "Runtime/Video/Textures/MovieTexture.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Video/VideoAudioHooks.h"
#include "Runtime/Web/WWW.h"

ORVEX_IMPLEMENT_CLASS(MovieTexture, 152)
IMPLEMENT_OBJECT_SERIALIZE(MovieTexture)

namespace
{
// The awake mode of a movie texture made from a download.
constexpr int32_t kAwakeFromDownload = 4;
constexpr int32_t kWrapClamp = 1;
// The estimate's margin: ready when the rest arrives within this share of
// the movie's duration.
constexpr double kReadyMargin = 1.1;
} // namespace

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The flag lives in the playback, so it passes through a local: writing stores the current
    // value, and only reading hands it back.
    bool loop = m_Playback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        m_Playback.SetLoop(loop);
    transfer.Transfer(m_AudioClip, "m_AudioClip", kMetaNotEditable);
    transfer.Transfer(m_MovieData, "m_MovieData", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(m_ColorSpace, "m_ColorSpace", kMetaHideInEditor);
}

MovieTexture::MovieTexture(MemoryLabel label, ObjectCreationMode mode)
    : BaseVideoTexture(label, mode), m_MovieData(kMemVideo)
{
    m_Playback.SetMovieTexture(this);
    m_TextureSettings.m_WrapMode = kWrapClamp;
}

MovieTexture::~MovieTexture()
{
    // Drops the reference SetMovieDownload took; a movie made from stored data has none.
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

Object* MovieTexture::GetAudioClip() const
{
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    Object* object = m_AudioClip.Resolve();
    return object != nullptr && hooks.asAudioClip != nullptr ? hooks.asAudioClip(object) : nullptr;
}

void MovieTexture::AwakeAfterLoad(int32_t awakeMode)
{
    BaseVideoTexture::AwakeAfterLoad(awakeMode);
    // The clip is attached before loading, so the playback already has it when it opens the
    // streams.
    if (Object* clip = GetAudioClip())
        m_Playback.SetAudioClip(clip);
    LoadMovie();
}

void MovieTexture::CleanupBeforeDestroy()
{
    m_Playback.Cleanup();
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    Object* clip = m_Playback.GetAudioClip();
    // The clip is cleared only if it still points at this playback; one since given to another
    // movie keeps its new link.
    if (clip != nullptr && hooks.getClipMoviePlayback != nullptr && hooks.setClipMoviePlayback != nullptr &&
        hooks.getClipMoviePlayback(clip) == &m_Playback)
        hooks.setClipMoviePlayback(clip, nullptr);
    m_Playback.SetAudioClip(nullptr);
    BaseVideoTexture::CleanupBeforeDestroy();
}

bool MovieTexture::LoadMovie()
{
    bool loaded;
    // A download takes precedence over stored bytes.
    if (m_Download != nullptr)
        loaded = m_Playback.LoadFromStream(m_Download);
    else
        loaded = m_Playback.LoadMovieData(m_MovieData.data() != nullptr ? m_MovieData.data() : nullptr,
                                          uint32_t(m_MovieData.size()));
    // An audio-only movie gets no image here, and the picture size is valid only with video.
    if (m_Playback.HasVideo())
        InitVideoMemory(m_Playback.GetMovieWidth(), m_Playback.GetMovieHeight());
    return loaded;
}

void MovieTexture::Play()
{
    if (!m_Playback.HasAudio() && !m_Playback.HasVideo())
    {
        LoadMovie();
        if (!m_Playback.HasAudio() && !m_Playback.HasVideo())
            return;
    }
    m_Playback.Play();
    m_PausedByList = false;
    m_IsPlaying = true;
}

void MovieTexture::Pause()
{
    // An explicit pause clears the list's mark even when nothing is loaded; otherwise ResumeAll
    // would start the movie again.
    m_PausedByList = false;
    if (!m_Playback.HasAudio() && !m_Playback.HasVideo())
        return;
    m_Playback.Pause();
    m_IsPlaying = false;
}

void MovieTexture::Stop()
{
    m_PausedByList = false;
    if (!m_Playback.HasAudio() && !m_Playback.HasVideo())
        return;
    m_Playback.Stop();
    m_IsPlaying = false;
}

bool MovieTexture::IsPlaying() const
{
    return (m_Playback.HasAudio() || m_Playback.HasVideo()) && m_Playback.IsPlaying();
}

void MovieTexture::Update()
{
    // Uploads only when the playback wrote a new frame, so a call between frames leaves the device
    // texture as it is.
    if ((m_Playback.HasAudio() || m_Playback.HasVideo()) && m_Playback.Update())
        UploadTextureData();
}

// Can be polled: each call retries the load until a stream is found. A movie from stored data is
// then ready at once, while a download must be expected to finish before playback would catch up
// with it.
bool MovieTexture::IsReadyToPlay()
{
    if (!m_Playback.HasAudio() && !m_Playback.HasVideo())
    {
        LoadMovie();
        if (!m_Playback.HasAudio() && !m_Playback.HasVideo())
            return false;
    }
    if (m_Download == nullptr)
        return true;
    if (m_Playback.GetDuration() <= 0.0f)
    {
        // Bytes over progress is the whole size; over the byte rate, the
        // duration. Without progress or a bit rate nothing is known yet.
        m_Download->LockData();
        // Size and progress are read under one lock so that their ratio describes the same moment.
        const double received = double(m_Download->GetSizeNoWait());
        const double progress = double(m_Download->GetProgress());
        m_Download->UnlockData();
        const double byteRate = double(m_Playback.GetMovieBitrate()) * 0.125;
        // Without a bit rate (an audio-only movie whose stream gives none)
        // nothing can be estimated: ready once the download is done.
        if (!(byteRate > 0.0))
            return m_Download->IsDone();
        if (!(progress > 0.0))
            return false;
        // For example, 1000000 bytes at progress 0.25 give a total of 4000000; at 800000 bits per
        // second, or 100000 bytes, the duration is 40 seconds.
        const double total = std::trunc(received / progress);
        const double duration = total / byteRate;
        if (!std::isfinite(duration) || duration <= 0.0)
            return false;
        // Keeping the estimate means later calls skip this block and compare against the same
        // duration.
        m_Playback.SetDuration(float(duration));
    }
    // With a duration of 40 seconds, the movie is ready once less than 44 seconds of download
    // remain.
    return m_Download->GetEstimatedTimeRemaining() < kReadyMargin * double(m_Playback.GetDuration());
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    if (m_Playback.HasAudio() || m_Playback.HasVideo())
        DeleteDeviceTexture();
}

void MovieTexture::UploadToGfxDevice()
{
    if (!m_Playback.HasAudio() && !m_Playback.HasVideo())
        return;
    const int32_t width = m_Playback.HasVideo() ? m_Playback.GetMovieWidth() : 0;
    const int32_t height = m_Playback.HasVideo() ? m_Playback.GetMovieHeight() : 0;
    // An image that already has the right size is kept and only the device texture is made again;
    // otherwise both are rebuilt. Audio-only movies use a size of 0 by 0.
    if (GetImageBuffer() != nullptr && m_Width == width && m_Height == height)
        CreateDeviceTexture();
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(width, height);
    }
    UploadTextureData();
}

void MovieTexture::SetMovieDownload(WWW* download)
{
    // Retaining before releasing keeps the download alive when the same one is set again.
    if (download != nullptr)
        download->Retain();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    Object* clip = hooks.createMovieAudioClip != nullptr ? hooks.createMovieAudioClip() : nullptr;
    m_AudioClip.SetInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
    if (clip != nullptr)
        m_Playback.SetAudioClip(clip);
}

MovieTexture* MovieTexture::CreateFromDownload(WWW* download)
{
    Object* object = Object::Produce(&MovieTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (object == nullptr)
        return nullptr;
    MovieTexture* movie = static_cast<MovieTexture*>(object);
    movie->Reset();
    // The download must be set before waking, because waking resolves the new clip and LoadMovie
    // chooses its source by the download pointer.
    movie->SetMovieDownload(download);
    movie->AwakeAfterLoad(kAwakeFromDownload);
    return movie;
}

void MovieTexture::ResumeAll()
{
    // Walks a copy, so a change to the list during Play cannot disturb the loop.
    const dynamic_array<BaseVideoTexture*> textures(GetVideoTextureList());
    for (BaseVideoTexture* texture : textures)
        if (texture->IsDerivedFrom(MovieTexture::GetTypeStatic()) && texture->IsPausedByList())
            texture->Play();
}

void MovieTexture::ReleaseAll()
{
    const dynamic_array<BaseVideoTexture*> textures(GetVideoTextureList());
    // Attaching null makes each playback release its reference to the sound channel.
    for (BaseVideoTexture* texture : textures)
        if (texture->IsDerivedFrom(MovieTexture::GetTypeStatic()))
            static_cast<MovieTexture*>(texture)->GetMoviePlayback().SetAudioChannel(nullptr);
}

int32_t MovieTexture::GetLiveCount()
{
    int32_t count = 0;
    for (BaseVideoTexture* texture : GetVideoTextureList())
        if (texture->IsDerivedFrom(MovieTexture::GetTypeStatic()))
            ++count;
    return count;
}
