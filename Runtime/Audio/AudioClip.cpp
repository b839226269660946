#include "Runtime/Audio/AudioClip.h"

#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Video/Textures/MoviePlayback.h"
#include "Runtime/Web/DownloadStream.h"

// Kit calls of the clip are reported under its own file name.
#define ORVEX_CLIP_CHECK_TEXT(call, text) CheckFMODResult((call), "Runtime/Audio/AudioClip", __LINE__, text)

ORVEX_IMPLEMENT_CLASS(AudioClip, 83)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

namespace
{
// The process-wide lock of every clip's movie queue.
Mutex& AudioQueueLock()
{
    static Mutex lock;
    return lock;
}
// Serialises the script clips' PCM reads.
Mutex& ScriptPCMLock()
{
    static Mutex lock;
    return lock;
}

const char* const kNonLegacyText = "Trying to call %s on non-legacy AudioClip!";
const char* const kUnloadWhileLoadingText =
    "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts "
    "may be doing too many dynamic load/unload operations which will negatively affect performance.";
const char* const kTrackerRealtimeText = "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be "
                                         "fully downloaded before they can play.";

constexpr double kBackgroundWaitSeconds = 0.001;
// The awake mode bit of objects read on the loading thread.
constexpr int32_t kAwakeLoadedThreaded = 2;

bool AudioOff()
{
    return IsAudioDisabled() || GetSoundManager() == nullptr;
}

bool IsTrackerType(FMOD::SoundType type)
{
    return type == FMOD::kSoundTypeIT || type == FMOD::kSoundTypeMOD || type == FMOD::kSoundTypeS3M ||
           type == FMOD::kSoundTypeXM;
}

// The clip of a kit sound made by the sound layer (null when foreign).
AudioClip* ClipOfSound(FMOD::Sound* sound)
{
    if (sound == nullptr)
        return nullptr;
    void* userData = nullptr;
    if (sound->getUserData(&userData) != FMOD::kResultOK)
        return nullptr;
    SoundHandle::Instance* instance = SoundUserDataGeneric::OwnerOf<SoundHandle::Instance>(userData);
    if (instance == nullptr)
        return nullptr;
    SampleClip* clip = instance->GetSampleClip();
    if (clip == nullptr || !clip->IsDerivedFrom(AudioClip::GetTypeStatic()))
        return nullptr;
    return static_cast<AudioClip*>(clip);
}

// Saturating float-to-int with NaN as 0.
uint32_t SaturateToUInt(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}
} // namespace

FMOD::SoundType GetAudioTypeFromExtension(const char* extension)
{
    if (extension == nullptr)
        return FMOD::kSoundTypeUnknown;
    const CoreString lower = ToLower(CoreString(extension));
    struct Entry
    {
        const char* extension;
        FMOD::SoundType type;
    };
    static const Entry kTable[] = {
        {"ogg", FMOD::kSoundTypeOggVorbis}, {"mp2", FMOD::kSoundTypeMPEG}, {"mp3", FMOD::kSoundTypeMPEG},
        {"wav", FMOD::kSoundTypeWAV},       {"it", FMOD::kSoundTypeIT},    {"xm", FMOD::kSoundTypeXM},
        {"s3m", FMOD::kSoundTypeS3M},       {"mod", FMOD::kSoundTypeMOD},
    };
    for (const Entry& entry : kTable)
        if (std::strcmp(lower.c_str(), entry.extension) == 0)
            return entry.type;
    return FMOD::kSoundTypeUnknown;
}

bool IsAudioTypeStreamable(FMOD::SoundType type)
{
    return type != FMOD::kSoundTypeUnknown && type != FMOD::kSoundTypeMPEG;
}

namespace
{
// The text after the URL's last '.', ignoring a query or fragment.
CoreString ExtensionOfURL(const char* url)
{
    if (url == nullptr)
        return CoreString();
    const char* end = url + std::strcspn(url, "?#");
    const char* dot = nullptr;
    for (const char* at = url; at < end; ++at)
    {
        if (*at == '.')
            dot = at;
        else if (*at == '/')
            dot = nullptr;
    }
    if (dot == nullptr)
        return CoreString();
    return CoreString(dot + 1, static_cast<CoreString::size_type>(end - dot - 1));
}
} // namespace

FMOD::SoundType GetAudioTypeFromURL(const char* url)
{
    return GetAudioTypeFromExtension(ExtensionOfURL(url).c_str());
}

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode) : SampleClip(label, mode)
{
    m_PreloadAudioData = true;
}

AudioClip::~AudioClip()
{
    ReleaseSound();
    if (m_Legacy != nullptr)
        ORVEX_DELETE(m_Legacy, kMemAudio);
}

void AudioClip::Reset()
{
    Super::Reset();
    m_LoadType = 0;
    m_Channels = 0;
    m_Frequency = 0;
    m_BitsPerSample = 0;
    m_Length = 0.0f;
    m_IsTrackerFormat = false;
    m_SubsoundIndex = 0;
    m_PreloadAudioData = true;
    m_Legacy3D = false;
    m_CompressionFormat = 0;
    m_Resource = StreamedResource();
}

void AudioClip::CheckConsistency()
{
    Super::CheckConsistency();
    // The stored numbers describe the clip; the kit's decoded sound gives
    // the sizes, so these are only kept in range.
    if (m_LoadType < kAudioClipDecompressOnLoad || m_LoadType > kAudioClipStreaming)
        m_LoadType = kAudioClipDecompressOnLoad;
    if (m_Channels < 0)
        m_Channels = 0;
    if (m_Frequency < 0)
        m_Frequency = 0;
    if (m_BitsPerSample < 0)
        m_BitsPerSample = 0;
    if (!(m_Length >= 0.0f) || !std::isfinite(m_Length))
        m_Length = 0.0f;
    if (m_SubsoundIndex < -1)
        m_SubsoundIndex = -1;
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    int32_t loadType = m_LoadType;
    transfer.Transfer(loadType, "m_LoadType");
    m_LoadType = loadType;
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    int32_t compression = m_CompressionFormat;
    transfer.Transfer(compression, "m_CompressionFormat");
    m_CompressionFormat = compression;
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        const char* path = transfer.GetCachedReader().GetPathName();
        m_ReadFrom = CoreString(path != nullptr ? path : "");
        m_ResourceFailure = FMOD::kResultOK;
    }
}

uint32_t AudioClip::GetMode() const
{
    uint32_t mode = FMOD::kMode3D | FMOD::kModeLoopNormal;
    const bool hardware = m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8;
    mode |= hardware ? FMOD::kModeHardware : FMOD::kModeSoftware;
    if (m_IsTrackerFormat)
        mode |= FMOD::kModeAccurateTime;
    int32_t loadType = m_LoadType;
    if (m_Channels > 2 && m_CompressionFormat != 0 && loadType == kAudioClipCompressedInMemory)
        loadType = kAudioClipStreaming;
    else if (m_Channels <= 2 && m_Length < 0.5f && loadType == kAudioClipStreaming)
        loadType = kAudioClipCompressedInMemory;
    if (loadType == kAudioClipDecompressOnLoad)
        mode |= FMOD::kModeCreateSample;
    else if (loadType == kAudioClipCompressedInMemory)
        mode |= FMOD::kModeCreateCompressedSample;
    else
        mode |= FMOD::kModeCreateStream;
    return mode;
}

uint32_t AudioClip::GetSoundFlags(uint32_t mode) const
{
    if ((m_IsTrackerFormat && m_LoadType == kAudioClipCompressedInMemory) || (mode & FMOD::kModeCreateStream))
        return 2;
    return 0;
}

void AudioClip::RequestSound()
{
    // A resource that failed fails again: the clip stays silent rather than
    // starting a sound that only ends in the same error.
    if (AudioOff() || m_Resource.m_Source.empty() || m_ResourceFailure != FMOD::kResultOK)
        return;
    const uint32_t mode = GetMode();
    m_Sound = GetSoundManager()->GetHandle(m_Resource, m_SubsoundIndex, mode | FMOD::kModeNonBlocking,
                                           GetSoundFlags(mode), this, false);
    if (!m_Sound.IsValid())
        ReportResourceFailure(FMOD::kResultFileBad);
}

void AudioClip::OnSoundFailed(FMOD::Result result)
{
    ReportResourceFailure(result);
}

void AudioClip::ReportResourceFailure(FMOD::Result result)
{
    if (m_ResourceFailure != FMOD::kResultOK)
        return;
    m_ResourceFailure = result != FMOD::kResultOK ? result : FMOD::kResultFileBad;
    // The file is there and read, but no decoder takes it: a file that is
    // not a sound (text, say), or a format the kit has no decoder for.
    if (m_ResourceFailure == FMOD::kResultFormat)
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "The audio clip '%s' cannot play its resource '%s': it is not a sound the decoders know (read "
                     "from '%s')",
                     GetName(), m_Resource.m_Source.c_str(), m_ReadFrom.c_str());
    // A sound whose header or data is damaged: the kit's text says which
    // field or part.
    else if (FMOD::IsDamagedWavResult(m_ResourceFailure))
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "The audio clip '%s' cannot play its resource '%s': it is damaged (read from '%s'). %s", GetName(),
                     m_Resource.m_Source.c_str(), m_ReadFrom.c_str(), FMODResultText(m_ResourceFailure));
    else
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "The audio clip '%s' cannot open its resource '%s' (read from '%s')", GetName(),
                     m_Resource.m_Source.c_str(), m_ReadFrom.c_str());
}

// The background job: the kit sound straight from the resource file into
// the pending instance. It touches nothing else of the clip.
void AudioClip::BackgroundLoadJob(void* data)
{
    AudioClip& clip = *static_cast<AudioClip*>(data);
    SoundManager* sounds = GetSoundManager();
    SoundHandle::Instance* instance = nullptr;
    FMOD::Result result = FMOD::kResultUninitialized;
    if (sounds != nullptr)
        result = sounds->CreateFMODSoundFromJob(&instance, clip.m_Resource.m_Source.c_str(), clip.GetMode(), &clip,
                                                static_cast<uint32_t>(clip.m_Resource.m_Size),
                                                static_cast<uint32_t>(clip.m_Resource.m_Offset));
    clip.m_PendingInstance = instance;
    clip.m_PendingResult = result;
    clip.m_BackgroundDone.store(true, std::memory_order_release);
}

void AudioClip::StartBackgroundLoad()
{
    if (AudioOff() || !m_PreloadAudioData || m_LoadType == kAudioClipStreaming || m_Resource.m_Source.empty() ||
        m_BackgroundScheduled)
        return;
    // The kit addresses a resource span with 32-bit numbers; a wider span is
    // left to the main thread's request, which refuses it with its error.
    if (m_Resource.m_Offset > UINT32_MAX || m_Resource.m_Size > UINT32_MAX ||
        m_Resource.m_Offset + m_Resource.m_Size > UINT32_MAX)
        return;
    BackgroundWorkerQueue* queue = GetBackgroundWorkerQueue();
    if (queue == nullptr)
        return;
    m_BackgroundDone.store(false, std::memory_order_relaxed);
    m_PendingInstance = nullptr;
    m_BackgroundScheduled = true;
    queue->ScheduleJobDepends(m_BackgroundFence, &AudioClip::BackgroundLoadJob, this, JobFence());
}

void AudioClip::FinishBackgroundLoad(bool integrate)
{
    if (!m_BackgroundScheduled)
        return;
    // The clip's own flag, set by the job after it stored the instance: no
    // other completion ends the wait.
    while (!m_BackgroundDone.load(std::memory_order_acquire))
        ThreadSleep(kBackgroundWaitSeconds);
    SyncFence(m_BackgroundFence);
    m_BackgroundScheduled = false;
    SoundHandle::Instance* instance = m_PendingInstance;
    m_PendingInstance = nullptr;
    SoundManager* sounds = GetSoundManager();
    if (instance == nullptr)
    {
        if (integrate)
            ReportResourceFailure(static_cast<FMOD::Result>(m_PendingResult));
        return;
    }
    if (sounds == nullptr)
    {
        DestroySoundInstance(instance);
        return;
    }
    // The layer takes the instance either way; one not wanted any more goes
    // through its disposal like any other.
    SoundHandle handle = sounds->IntegrateFMODSound(instance, m_Resource, GetSoundFlags(GetMode()), m_SubsoundIndex,
                                                    SoundHandleShared::kLoading);
    if (integrate)
        m_Sound = handle;
    else
        instance->Dispose();
}

void AudioClip::AwakeAfterLoadOnLoadingThread()
{
    Super::AwakeAfterLoadOnLoadingThread();
    StartBackgroundLoad();
}

void AudioClip::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if ((awakeMode & kAwakeLoadedThreaded) != 0 && m_BackgroundScheduled)
    {
        FinishBackgroundLoad(true);
        return;
    }
    if (m_PreloadAudioData && m_LoadType != kAudioClipStreaming && !m_Sound.IsValid())
        Reload();
}

void AudioClip::CleanupBeforeDestroy()
{
    ReleaseSound();
    Super::CleanupBeforeDestroy();
}

bool AudioClip::Reload()
{
    if (AudioOff())
        return false;
    // A scheduled job finishes before the sound it makes could be released.
    FinishBackgroundLoad(false);
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        GetSoundManager()->UnloadClip(this);
    m_Sound = CreateSound();
    if (!m_Sound.IsValid())
    {
        if (m_Legacy != nullptr && m_Legacy->isStream)
            m_Legacy->creationState = 3;
        return false;
    }
    if (m_Legacy != nullptr)
        m_Legacy->creationState = 0;
    return true;
}

SoundHandle AudioClip::CreateSound()
{
    if (AudioOff())
        return SoundHandle();
    if (m_Legacy == nullptr)
    {
        RequestSound();
        return m_Sound;
    }
    SoundManager& sounds = *GetSoundManager();
    LegacyData& legacy = *m_Legacy;
    if (legacy.stream != nullptr)
    {
        legacy.stream->Lock();
        const bool complete = legacy.stream->IsComplete();
        legacy.stream->Unlock();
        if (!legacy.realtime && !complete)
            return SoundHandle();
        SoundHandle::Instance* instance =
            GetAudioManager().CreateFMODSoundFromStream(legacy.stream, legacy.soundType, legacy.format, m_Frequency,
                                                        m_Channels, legacy.realtime, legacy.compressed, this);
        return sounds.GetHandleFromFMODSound(instance, 0, this);
    }
    if (legacy.movie != nullptr)
    {
        SoundHandle::Instance* instance = GetAudioManager().CreateFMODSoundForMovie(this);
        return sounds.GetHandleFromFMODSound(instance, 0, this);
    }
    if (legacy.isStream)
        return m_Sound;
    if (legacy.script)
    {
        uint32_t mode = FMOD::kModeOpenUser | FMOD::kModeSoftware | FMOD::kMode3D | FMOD::kModeLoopNormal;
        mode |= legacy.streamFlag ? FMOD::kModeCreateStream : FMOD::kModeCreateSample;
        FMOD::CreateSoundInfo info = {};
        info.size = sizeof(info);
        // Computed wide: a length the kit's 32-bit description cannot hold
        // is refused.
        const uint64_t bytes = uint64_t(legacy.lengthSamples) * uint64_t(m_Channels < 0 ? 0 : m_Channels) * 4u;
        if (bytes > UINT32_MAX)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "The audio clip '%s' is too long (%llu bytes)", GetName(),
                         static_cast<unsigned long long>(bytes));
            return SoundHandle();
        }
        info.length = static_cast<uint32_t>(bytes);
        info.numChannels = m_Channels;
        info.defaultFrequency = m_Frequency;
        info.format = FMOD::kSampleFormatFloat;
        info.pcmReadCallback = &AudioClip::ScriptPCMReadCallback;
        info.pcmSetPositionCallback = &AudioClip::ScriptPCMSetPositionCallback;
        info.suggestedSoundType = legacy.soundType;
        ORVEX_CLIP_CHECK_TEXT(sounds.CreateSoundInternal(GetName(), mode, &info, m_Sound, 0, this),
                              "GetSoundManager()->CreateSoundInternal (GetName(), mode, &exinfo, m_Sound, 0, this)");
        return m_Sound;
    }
    RequestSound();
    return m_Sound;
}

bool AudioClip::LoadAudioData()
{
    if (AudioOff())
        return true;
    RequestSound();
    if (!m_PreloadAudioData)
        GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

void AudioClip::UnloadAudioData()
{
    UnloadAudioDataChecked();
}

bool AudioClip::UnloadAudioDataChecked()
{
    if (AudioOff())
        return true;
    FinishBackgroundLoad(false);
    if (m_Sound.IsValid())
    {
        const SoundHandleShared::LoadState state = m_Sound->GetLoadState();
        if (state != SoundHandleShared::kLoaded && state != SoundHandleShared::kFailed)
            ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(), kUnloadWhileLoadingText);
    }
    m_Sound.Release();
    GetSoundManager()->UnloadClip(this);
    if (m_PreloadAudioData)
        GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (AudioOff())
        return SoundChannel();
    if (!m_Sound.IsValid())
        RequestSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startTime != 0)
        ORVEX_CLIP_CHECK_TEXT(channel->setDelay(FMOD::kDelayDSPClockStart, static_cast<uint32_t>(startTime >> 32),
                                                static_cast<uint32_t>(startTime)),
                              "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Orvex_HiWord(startTime), "
                              "Orvex_LoWord(startTime))");
    return channel;
}

void AudioClip::ReleaseSound()
{
    // A scheduled creation finishes first: its sound is disposed of here.
    FinishBackgroundLoad(false);
    if (!AudioOff())
    {
        m_Sound.Release();
        if (!m_Resource.m_Source.empty())
            GetSoundManager()->UnloadClip(this);
    }
    else
        m_Sound = SoundHandle();
    if (m_Legacy != nullptr)
    {
        if (m_Legacy->stream != nullptr)
        {
            DestroyDownloadStream(m_Legacy->stream);
            m_Legacy->stream = nullptr;
        }
        m_Legacy->movie = nullptr;
    }
}

bool AudioClip::GetLoadState()
{
    if (AudioOff())
        return false;
    if (m_Legacy != nullptr)
    {
        if (m_Legacy->isStream && !m_Legacy->script && m_Legacy->creationState != 0)
            return Reload();
        return true;
    }
    const SoundHandleShared::LoadState state = m_Sound->GetLoadState();
    if (state == SoundHandleShared::kFailed)
        ReportResourceFailure(m_Sound.GetInstance()->m_OpenResult);
    return state == SoundHandleShared::kLoaded;
}

float AudioClip::GetLength() const
{
    if (AudioOff() || m_Legacy == nullptr)
        return m_Length;
    if (m_Legacy->movie != nullptr)
        return static_cast<float>(m_Legacy->movie->GetMovieTotalDuration());
    return m_Sound->GetLengthMS() * 0.001f;
}

uint32_t AudioClip::GetSampleCount() const
{
    if (AudioOff() || m_Legacy == nullptr)
        return SaturateToUInt(double(m_Frequency) * double(m_Length));
    if (m_Legacy->movie != nullptr)
    {
        const double duration = m_Legacy->movie->GetMovieTotalDuration();
        if (duration < 0.0)
            return 0;
        return SaturateToUInt(double(m_Frequency) * duration * double(m_Channels));
    }
    return m_Sound->GetLengthPCM();
}

int32_t AudioClip::GetChannelCount() const
{
    if (AudioOff() || m_Legacy == nullptr)
        return m_Channels;
    return m_Sound->GetNumChannels();
}

int32_t AudioClip::GetFrequency() const
{
    if (AudioOff() || m_Legacy == nullptr || !m_Sound.IsValid())
        return m_Frequency;
    return static_cast<int32_t>(m_Sound->GetFrequency());
}

bool AudioClip::GetData(float* data, uint32_t samples, uint32_t offsetSamples) const
{
    if (AudioOff())
        return false;
    return m_Sound->GetData(data, samples, offsetSamples);
}

bool AudioClip::SetData(const float* data, uint32_t samples, uint32_t offsetSamples)
{
    if (AudioOff())
        return false;
    if (!m_Sound->SetData(data, samples, offsetSamples))
        return false;
    GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

AudioClip::LegacyData* AudioClip::CreateLegacyData()
{
    if (m_Legacy == nullptr)
        m_Legacy = ORVEX_NEW(LegacyData, kMemAudio);
    return m_Legacy;
}

bool AudioClip::InitStream(DownloadStream* stream, const char* url, MoviePlayback* movie, bool realtime,
                           bool compressed, FMOD::SoundType type)
{
    CreateLegacyData();
    if (stream == nullptr)
    {
        InitMovie(movie);
        if (movie != nullptr)
        {
            m_Legacy->isStream = true;
            Reload();
        }
        return true;
    }
    if (type == FMOD::kSoundTypeUnknown)
        type = GetAudioTypeFromURL(url);
    if (type == FMOD::kSoundTypeUnknown)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Unable to determine the audio type from the URL (%s) . Please specify the type.",
                     url != nullptr ? url : "");
        return false;
    }
    if (realtime && IsTrackerType(type))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), kTrackerRealtimeText);
        return false;
    }
    if (type == FMOD::kSoundTypeMPEG)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Streaming of '%s' on this platform is not supported",
                     ExtensionOfURL(url).c_str());
        return false;
    }
    if (m_Legacy->stream != nullptr && m_Legacy->stream != stream)
        DestroyDownloadStream(m_Legacy->stream);
    m_Legacy->stream = stream;
    m_Legacy->soundType = type;
    m_Legacy->isStream = true;
    m_Legacy->realtime = realtime;
    m_Legacy->compressed = compressed;
    {
        Mutex::AutoLock lock(AudioQueueLock());
        m_Legacy->queue.reserve(kAudioClipQueueLimit);
    }
    Reload();
    if (movie != nullptr)
    {
        InitMovie(movie);
        m_Legacy->isStream = true;
        Reload();
    }
    return true;
}

void AudioClip::InitMovie(MoviePlayback* movie)
{
    if (AudioOff())
        return;
    CreateLegacyData();
    m_Legacy->movie = movie;
    if (movie == nullptr)
        return;
    m_Legacy->isStream = true;
    if (m_Legacy->stream != nullptr)
    {
        DestroyDownloadStream(m_Legacy->stream);
        m_Legacy->stream = nullptr;
    }
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    m_BitsPerSample = 16;
    m_Legacy->format = FMOD::kSampleFormatPCM16;
    m_Legacy->soundType = FMOD::kSoundTypeRaw;
    m_Legacy->creationState = 3;
}

bool AudioClip::InitScriptClip(const char* name, uint32_t lengthSamples, int32_t channels, int32_t frequency,
                               bool stream)
{
    if (AudioOff())
        return false;
    CreateLegacyData();
    ReleaseSound();
    m_Frequency = frequency;
    m_Channels = channels;
    m_BitsPerSample = 32;
    m_Legacy->script = true;
    m_Legacy->lengthSamples = lengthSamples;
    m_Legacy->streamFlag = stream;
    m_Legacy->format = FMOD::kSampleFormatFloat;
    SetName(name);
    AttachScripting();
    m_Sound = CreateSound();
    return true;
}

bool AudioClip::InitRecordingClip(SoundHandle::Instance* sound)
{
    if (AudioOff())
        return false;
    CreateLegacyData();
    ReleaseSound();
    AttachScripting();
    m_Sound = GetSoundManager()->GetHandleFromFMODSound(sound, 0, this);
    m_Legacy->creationState = 0;
    return true;
}

void AudioClip::AttachScripting()
{
    CreateLegacyData();
    const AudioScriptHooks& hooks = GetAudioScriptHooks();
    m_Legacy->domain = hooks.getCurrentDomain != nullptr ? hooks.getCurrentDomain() : nullptr;
    m_PCMReader = hooks.invokeClipPCMReader;
    m_SetPosition = hooks.invokeClipSetPosition;
}

MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (AudioOff())
        return nullptr;
    if (m_Legacy == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), kNonLegacyText,
                     "class MoviePlayback * __thiscall AudioClip::GetMoviePlayback(void)");
        return nullptr;
    }
    return m_Legacy->movie;
}

bool AudioClip::QueueAudioData(const void* bytes, uint32_t count)
{
    if (AudioOff())
        return false;
    if (m_Legacy == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), kNonLegacyText,
                     "bool __thiscall AudioClip::QueueAudioData(void *,unsigned int)");
        return false;
    }
    Mutex::AutoLock lock(AudioQueueLock());
    dynamic_array<uint8_t>& queue = m_Legacy->queue;
    if (uint64_t(queue.size()) + count >= kAudioClipQueueLimit)
        return false;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i)
        queue.push_back(from[i]);
    return true;
}

bool AudioClip::GetQueuedAudioData(void* destination, uint32_t count)
{
    if (AudioOff())
        return false;
    if (m_Legacy == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), kNonLegacyText,
                     "bool __thiscall AudioClip::GetQueuedAudioData(void **,unsigned int)");
        return false;
    }
    Mutex::AutoLock lock(AudioQueueLock());
    dynamic_array<uint8_t>& queue = m_Legacy->queue;
    if (queue.size() < count)
        return false;
    std::memcpy(destination, queue.data(), count);
    const size_t rest = queue.size() - count;
    std::memmove(queue.data(), queue.data() + count, rest);
    queue.resize_uninitialized(rest);
    return true;
}

void AudioClip::ClearQueue()
{
    if (AudioOff())
        return;
    if (m_Legacy == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), kNonLegacyText, "void __thiscall AudioClip::ClearQueue(void)");
        return;
    }
    Mutex::AutoLock lock(AudioQueueLock());
    m_Legacy->queue.clear();
}

FMOD::Result AudioClip::ScriptPCMReadCallback(FMOD::Sound* sound, void* data, uint32_t length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD::kResultFileEOF;
    if (clip->m_Legacy == nullptr)
    {
        ORVEX_REPORT(kLogModeError, clip->GetInstanceID(), kNonLegacyText,
                     "static FMOD_RESULT __stdcall AudioClip::ScriptPCMReadCallback(FMOD_SOUND *,void *,unsigned "
                     "int)");
        return FMOD::kResultFileEOF;
    }
    if (clip->m_PCMReader == nullptr)
        return FMOD::kResultOK;
    Mutex::AutoLock lock(ScriptPCMLock());
    const uint32_t count = length / 4;
    dynamic_array<float>& buffer = clip->m_ScriptBuffer;
    if (buffer.size() != count)
        buffer.resize_with_value(count, 0.0f);
    if (clip->m_PCMReader(clip, clip->m_Legacy->domain, buffer.data(), count))
        std::memcpy(data, buffer.data(), size_t(count) * 4u);
    return FMOD::kResultOK;
}

FMOD::Result AudioClip::ScriptPCMSetPositionCallback(FMOD::Sound* sound, int32_t subSound, uint32_t position,
                                                     uint32_t unit)
{
    (void)subSound;
    (void)unit;
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD::kResultFileCouldNotSeek;
    if (clip->m_Legacy == nullptr)
    {
        ORVEX_REPORT(kLogModeError, clip->GetInstanceID(), kNonLegacyText,
                     "static FMOD_RESULT __stdcall AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *,int,unsigned "
                     "int,FMOD_TIMEUNIT)");
        return FMOD::kResultFileCouldNotSeek;
    }
    if (clip->m_SetPosition != nullptr)
        clip->m_SetPosition(clip, clip->m_Legacy->domain, static_cast<int32_t>(position));
    return FMOD::kResultOK;
}

FMOD::Result AudioClip::moviepcmread(FMOD::Sound* sound, void* data, uint32_t length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD::kResultFileNotFound;
    if (clip->m_Legacy == nullptr)
    {
        ORVEX_REPORT(kLogModeError, clip->GetInstanceID(), kNonLegacyText,
                     "static FMOD_RESULT __stdcall AudioClip::moviepcmread(FMOD_SOUND *,void *,unsigned int)");
        return FMOD::kResultFileNotFound;
    }
    return clip->GetQueuedAudioData(data, length) ? FMOD::kResultOK : FMOD::kResultNotReady;
}

// The macros of this file end with it.
#undef ORVEX_CLIP_CHECK_TEXT
