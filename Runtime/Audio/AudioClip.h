#pragma once

// The audio asset (class 83): the serialized description of a piece of sound
// (load type, channels, rate, length, compression format) and the resource
// file span its encoded bytes sit in, with the sound handle of the sound
// layer made from them. A clip read on the loading thread with its data
// preloaded creates its kit sound there, on the background worker queue,
// and hands it to the sound layer after load. The "legacy" clips carry a
// record of their own: the audio track of a legacy movie (PCM bytes queued
// by the movie player and drained by the kit), PCM data that script
// callbacks deliver, clips of downloaded sounds, and microphone recordings.
//
// Threading: main thread, except the background creation job (it touches
// only the pending instance and the completion flag), the queue calls (under
// the process-wide audio queue lock, shared by the movie player and the
// kit's threads) and the kit callbacks of legacy clips (the kit's threads).
// Ownership: the clip owns its handle, its legacy record and the record's
// download stream; the movie is borrowed.

#include <atomic>
#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class DownloadStream;
class MoviePlayback;

// The load types of "m_LoadType".
enum AudioClipLoadType : int32_t
{
    kAudioClipDecompressOnLoad = 0,
    kAudioClipCompressedInMemory = 1,
    kAudioClipStreaming = 2,
};

// The kit sound type for a file extension (compared lower-cased; 0 when
// unknown), and whether that type can stream from a download.
FMOD::SoundType GetAudioTypeFromExtension(const char* extension);
bool IsAudioTypeStreamable(FMOD::SoundType type);
// The type of a URL's extension (the text after its last '.').
FMOD::SoundType GetAudioTypeFromURL(const char* url);

// The file callbacks of a download's kit sound; the open finds the download
// through the sound's user data (the clip of its instance).
FMOD::Result AudioDownloadFileOpen(const char* name, uint32_t* fileSize, void** handle, void** userData);
FMOD::Result AudioDownloadFileClose(void* handle, void* userData);
FMOD::Result AudioDownloadFileRead(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead, void* userData);
FMOD::Result AudioDownloadFileSeek(void* handle, uint32_t position, void* userData);

class AudioClip : public SampleClip
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    ORVEX_DECLARE_CLASS(AudioClip, SampleClip)

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoadOnLoadingThread() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    // The kit mode of the clip's own data.
    uint32_t GetMode() const;
    void RequestSound();
    SoundHandle CreateSound();
    bool Reload();
    bool LoadAudioData();
    void UnloadAudioData() override;
    void OnSoundFailed(FMOD::Result result) override;
    bool UnloadAudioDataChecked();
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    void ReleaseSound();

    // The loading thread's step after the fields were read.
    void StartBackgroundLoad();
    bool IsBackgroundLoadPending() const { return m_BackgroundScheduled; }

    bool GetLoadState();
    float GetLength() const;
    uint32_t GetSampleCount() const;
    int32_t GetChannelCount() const;
    int32_t GetFrequency() const;
    bool GetData(float* data, uint32_t samples, uint32_t offsetSamples) const;
    bool SetData(const float* data, uint32_t samples, uint32_t offsetSamples);
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    const SoundHandle& GetSound() const { return m_Sound; }

    // Legacy clips.
    struct LegacyData;
    LegacyData* CreateLegacyData();
    LegacyData* GetLegacyData() const { return m_Legacy; }
    bool IsLegacy() const { return m_Legacy != nullptr; }
    bool InitStream(DownloadStream* stream, const char* url, MoviePlayback* movie, bool realtime, bool compressed,
                    FMOD::SoundType type);
    void InitMovie(MoviePlayback* movie);
    bool InitScriptClip(const char* name, uint32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);
    bool InitRecordingClip(SoundHandle::Instance* sound);
    void AttachScripting();
    MoviePlayback* GetMoviePlayback() const;
    bool QueueAudioData(const void* bytes, uint32_t count);
    bool GetQueuedAudioData(void* destination, uint32_t count);
    void ClearQueue();

    // Kit callbacks of legacy clips (the kit's threads).
    static FMOD::Result ScriptPCMReadCallback(FMOD::Sound* sound, void* data, uint32_t length);
    static FMOD::Result ScriptPCMSetPositionCallback(FMOD::Sound* sound, int32_t subSound, uint32_t position,
                                                     uint32_t unit);
    static FMOD::Result moviepcmread(FMOD::Sound* sound, void* data, uint32_t length);

    bool IsTrackerFormat() const { return m_IsTrackerFormat; }

    int32_t m_LoadType = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    int32_t m_SubsoundIndex = 0;
    bool m_Legacy3D = false;

private:
    uint32_t GetSoundFlags(uint32_t mode) const;
    // Waits for a scheduled background job and takes what it made.
    void FinishBackgroundLoad(bool integrate);
    static void BackgroundLoadJob(void* clip);
    // Logs once why the resource gave no sound; the clip then asks for
    // none again until it is read anew.
    void ReportResourceFailure(FMOD::Result result);

    SoundHandle m_Sound;
    LegacyData* m_Legacy = nullptr;
    // The background creation: the job's fence, the flag it sets after it
    // stored the pending instance (release order), and that instance.
    JobFence m_BackgroundFence;
    std::atomic<bool> m_BackgroundDone{false};
    bool m_BackgroundScheduled = false;
    SoundHandle::Instance* m_PendingInstance = nullptr;
    int32_t m_PendingResult = 0;
    // The file the clip was read from (named when its resource fails).
    CoreString m_ReadFrom;
    // The kit's reason the resource gave no sound; OK while none failed.
    FMOD::Result m_ResourceFailure = FMOD::kResultOK;
    // Script clips: the invokers taken when scripting was attached, and the
    // float block a PCM read hands to the script (under the PCM lock).
    bool (*m_PCMReader)(Object* clip, void* domain, float* data, uint32_t count) = nullptr;
    bool (*m_SetPosition)(Object* clip, void* domain, int32_t position) = nullptr;
    dynamic_array<float> m_ScriptBuffer;
};

struct AudioClip::LegacyData
{
    FMOD::SoundType soundType = FMOD::kSoundTypeUnknown;
    FMOD::SampleFormat format = FMOD::kSampleFormatNone;
    // Movie clips: PCM bytes queued by the movie player (under the audio
    // queue lock).
    dynamic_array<uint8_t> queue;
    bool script = false;
    uint32_t lengthSamples = 0;
    bool streamFlag = true;
    DownloadStream* stream = nullptr;
    bool isStream = false;
    MoviePlayback* movie = nullptr;
    // 3: the kit sound still has to be created; 0: created.
    int32_t creationState = 3;
    void* domain = nullptr;
    bool realtime = false;
    bool compressed = false;
};

// The queue's limit: a queue never reaches this many bytes.
constexpr uint32_t kAudioClipQueueLimit = 65536;
