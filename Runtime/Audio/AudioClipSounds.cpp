// The audio manager's kit sounds for legacy clips: a download read through
// four file callbacks (every read bounded by the bytes received so far, each
// access under the download's own lock) and a movie's audio track drained
// from the clip's queue.

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Video/Textures/MoviePlayback.h"
#include "Runtime/Web/DownloadStream.h"

namespace
{
// One open of a download by the kit: the stream (its own reference), the
// read position and the size announced at open.
struct DownloadCursor
{
    DownloadStream* stream = nullptr;
    // Byte offset of the next read. Reads advance it by what they copied, and an accepted seek
    // replaces it.
    uint64_t position = 0;
    // Snapshot taken at open and not refreshed afterwards; seeks are checked against it.
    uint64_t totalSize = 0;
};

// The download of the clip the sound was made for (null when none).
DownloadStream* StreamOfUserData(void* userData)
{
    // Walks from the user data to the layer's instance, then its sample clip, then the legacy
    // record; a missing link ends the walk with null.
    SoundHandle::Instance* instance = SoundUserDataGeneric::OwnerOf<SoundHandle::Instance>(userData);
    SampleClip* clip = instance != nullptr ? instance->GetSampleClip() : nullptr;
    // The type check has to come before the cast below: an instance may belong to another kind of
    // SampleClip, which has no legacy record.
    if (clip == nullptr || !clip->IsDerivedFrom(AudioClip::GetTypeStatic()))
        return nullptr;
    AudioClip::LegacyData* legacy = static_cast<AudioClip*>(clip)->GetLegacyData();
    return legacy != nullptr ? legacy->stream : nullptr;
}
} // namespace

// The incoming user data is only read here, to find the download. The handle given back carries
// all that close, read and seek need, so they ignore their user data.
FMOD::Result AudioDownloadFileOpen(const char*, uint32_t* fileSize, void** handle, void** userData)
{
    DownloadStream* stream = userData != nullptr ? StreamOfUserData(*userData) : nullptr;
    if (stream == nullptr)
        return FMOD::kResultInvalidParam;
    // Both values are read under one lock so that they describe the same moment of the download.
    stream->Lock();
    const bool hasData = stream->HasData();
    const uint64_t total = stream->GetTotalSize();
    stream->Unlock();
    if (!hasData)
        return FMOD::kResultNotReady;
    // Made only after every check has passed, so a refused open leaves no cursor or reference
    // behind.
    DownloadCursor* cursor = ORVEX_NEW(DownloadCursor, kMemAudio);
    // The cursor's own reference keeps the stream alive until the close callback, even if the clip
    // drops its reference earlier.
    stream->Retain();
    cursor->stream = stream;
    cursor->totalSize = total;
    // The kit's size is 32 bits wide: a total of 5,000,000,000 bytes is announced as
    // 4,294,967,295, while the cursor keeps the full value.
    if (fileSize != nullptr)
        *fileSize = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    *handle = cursor;
    return FMOD::kResultOK;
}

FMOD::Result AudioDownloadFileClose(void* handle, void*)
{
    DownloadCursor* cursor = static_cast<DownloadCursor*>(handle);
    if (cursor == nullptr)
        return FMOD::kResultInvalidParam;
    // Pairs with the Retain at open and must precede the delete, since the pointer lives in the
    // cursor.
    cursor->stream->Release();
    ORVEX_DELETE(cursor, kMemAudio);
    return FMOD::kResultOK;
}

FMOD::Result AudioDownloadFileRead(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead, void*)
{
    DownloadCursor* cursor = static_cast<DownloadCursor*>(handle);
    // Cleared first so that every early return reports zero bytes.
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (cursor == nullptr)
        return FMOD::kResultInvalidParam;
    DownloadStream& stream = *cursor->stream;
    stream.Lock();
    const uint64_t available = stream.GetBytesSoFar();
    const uint8_t* data = stream.GetData();
    // Also protects the unsigned subtraction below, which would wrap to a huge count if the
    // position lay past the received bytes.
    if (available < cursor->position || (data == nullptr && available > 0))
    {
        stream.Unlock();
        return FMOD::kResultNotReady;
    }
    // With 1000 bytes received, position 900 and a request for 256, this gives 100: those are
    // copied, the position becomes 1000 and the result is end of file.
    const uint64_t count = std::min<uint64_t>(available - cursor->position, size);
    // The copy stays inside the lock because the data pointer was fetched under it.
    if (count > 0)
        std::memcpy(buffer, data + cursor->position, static_cast<size_t>(count));
    stream.Unlock();
    cursor->position += count;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<uint32_t>(count);
    return count < size ? FMOD::kResultFileEOF : FMOD::kResultOK;
}

FMOD::Result AudioDownloadFileSeek(void* handle, uint32_t position, void*)
{
    DownloadCursor* cursor = static_cast<DownloadCursor*>(handle);
    if (cursor == nullptr)
        return FMOD::kResultInvalidParam;
    DownloadStream& stream = *cursor->stream;
    stream.Lock();
    const uint64_t available = stream.GetBytesSoFar();
    stream.Unlock();
    // A position equal to the received count is accepted; a read there yields zero bytes unless
    // more have arrived. A refused seek leaves the old position in place.
    if (position > available || position > cursor->totalSize)
        return FMOD::kResultFileCouldNotSeek;
    cursor->position = position;
    return FMOD::kResultOK;
}

SoundHandle::Instance* AudioManager::CreateFMODSoundFromStream(DownloadStream* stream, FMOD::SoundType type,
                                                               FMOD::SampleFormat format, int32_t frequency,
                                                               int32_t channels, bool realtime, bool compressed,
                                                               AudioClip* clip)
{
    // These early exits leave the last error text and code untouched; only a failed creation sets
    // them.
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr || stream == nullptr)
        return nullptr;
    FMOD::CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.numChannels = channels;
    info.defaultFrequency = frequency;
    info.format = format;
    info.decodeBufferSize = 16384;
    info.suggestedSoundType = type;
    info.userOpen = &AudioDownloadFileOpen;
    info.userClose = &AudioDownloadFileClose;
    info.userRead = &AudioDownloadFileRead;
    info.userSeek = &AudioDownloadFileSeek;
    uint32_t mode = type == FMOD::kSoundTypeMPEG
                        ? FMOD::kModeMPEGSearch | FMOD::kModeSoftware | FMOD::kMode3D | FMOD::kModeLoopOff
                        : FMOD::kModeIgnoreTags | FMOD::kModeSoftware | FMOD::kMode3D | FMOD::kModeLoopOff;
    // Realtime wins over compressed: with both set, the sound is a stream.
    mode |= realtime     ? FMOD::kModeCreateStream
            : compressed ? FMOD::kModeCreateCompressedSample
                         : FMOD::kModeCreateSample;
    // Raw data has no header, so the kit relies on the format, rate and channel count filled in
    // above.
    if (type == FMOD::kSoundTypeRaw)
        mode |= FMOD::kModeOpenRaw;
    SoundHandle::Instance* instance = nullptr;
    // The sound's user data (the layer's instance record) leads the open
    // callback to the clip and its download.
    const FMOD::Result result = m_SoundManager->CreateFMODSound(&instance, "", mode, clip, 0, 0, &info);
    if (result != FMOD::kResultOK)
    {
        m_LastErrorText = FMODResultText(result);
        m_LastErrorCode = result;
        return nullptr;
    }
    return instance;
}

SoundHandle::Instance* AudioManager::CreateFMODSoundForMovie(AudioClip* clip)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr || clip == nullptr)
        return nullptr;
    // Without a movie, the rate and channel count below are passed as zero.
    MoviePlayback* movie = clip->GetLegacyData() != nullptr ? clip->GetLegacyData()->movie : nullptr;
    FMOD::CreateSoundInfo info = {};
    info.size = sizeof(info);
    // The track's length isn't known up front, so the largest value stands in. In bytes, for
    // 16-bit stereo at 48000 Hz (192,000 bytes a second), that is about 6.2 hours.
    info.length = 0xFFFFFFFFu;
    // Counted in samples: 4096 at 48000 Hz is roughly 85 ms per decode block.
    info.decodeBufferSize = 4096;
    info.format = FMOD::kSampleFormatPCM16;
    info.defaultFrequency = movie != nullptr ? movie->GetMovieAudioRate() : 0;
    info.numChannels = movie != nullptr ? movie->GetMovieAudioChannelCount() : 0;
    info.pcmReadCallback = &AudioClip::moviepcmread;
    // The user-open mode means there is no file to read, hence the null name below; samples come
    // solely from the PCM read callback.
    const uint32_t mode = FMOD::kModeIgnoreTags | FMOD::kModeOpenUser | FMOD::kModeCreateStream | FMOD::kModeSoftware |
                          FMOD::kMode3D | FMOD::kModeLoopOff;
    SoundHandle::Instance* instance = nullptr;
    const FMOD::Result result = m_SoundManager->CreateFMODSound(&instance, nullptr, mode, clip, 0, 0, &info);
    if (result != FMOD::kResultOK)
    {
        m_LastErrorText = FMODResultText(result);
        m_LastErrorCode = result;
        return nullptr;
    }
    return instance;
}
