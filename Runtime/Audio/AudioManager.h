#pragma once

// The audio manager: the global manager of manager-table slot 3 (class id 11,
// "AudioManager" in "globalgamemanagers"). It owns the sound kit's system,
// sets up the output from the project's audio settings, builds the fixed
// group tree every sound plays through (under the kit's master group:
// "FX_IgnoreVol" <- "FX_UseVol" and "NoFX_IgnoreVol" <- "NoFX_UseVol", the
// listener volume acting on the two "UseVol" groups), keeps the pause state
// and the DSP-clock bookkeeping behind the scripts' DSP time, runs the audio
// work of the frame (its hooks at player-loop orders 40 and 79), rebuilds
// the kit system within one call when the configuration or the device
// changes (then notifies the engine's callback list and the scripts), and
// shuts it all down. It keeps the five lists of the sources, listeners,
// reverb zones and mixers it drives (AudioListMembers.h) and the native
// effect definitions of the game's plug-ins (NativeEffectHost.h).
//
// Off: with "m_DisableAudio" set, or after an output set-up failed, there is
// no kit system and every operation answers its neutral result at once.
//
// Kit failures that are only reported go through CheckFMODResult, which logs
// "%s(%d) : Error executing %s (%s)" with the call site's file, line and the
// call's text, and the caller carries on.
//
// Threading: main thread. The kit calls the memory and file callbacks from
// its own threads; they touch only their own file object and the allocator.
// The master unit runs on the kit's mixer thread and advances the host clock.
//
// Ownership: the manager owns the kit system, its groups, the master unit,
// the sound manager, the definition list's record references and the kit
// memory it hands out;
// list members own themselves.

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/AudioListMembers.h"
#include "Runtime/Audio/NativeEffectHost.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"

class AudioClip;
class DownloadStream;
class GameObject;
class SoundManager;
struct RuntimeTypeRecord;

// The record exchanged with scripts.
struct AudioConfiguration
{
    int32_t speakerMode = 0;
    int32_t dspBufferSize = 0;
    int32_t sampleRate = 0;
    int32_t realVoiceCount = 0;
    int32_t virtualVoiceCount = 0;
};

// The kit's result text for codes 0..95, "Unknown error." for any other.
const char* FMODResultText(int32_t result);
// Result 0 does nothing; otherwise logs "%s(%d) : Error executing %s (%s)".
// Answers the result.
FMOD::Result CheckFMODResult(FMOD::Result result, const char* file, int32_t line, const char* expression);
#define ORVEX_FMOD_CHECK(call) CheckFMODResult((call), "Runtime/Audio/AudioManager", __LINE__, #call)

// The kit's memory callbacks: the memory type picks the label (1, 2
// "FMODStream", 4 "FMODSample", 8 "FMODExtraDSP", else "FMOD"; low 16 bits).
MemoryLabel GetFMODMemoryLabel(uint32_t type);
void* FMODMemoryAlloc(uint32_t size, uint32_t type);
void* FMODMemoryRealloc(void* pointer, uint32_t size, uint32_t type);
void FMODMemoryFree(void* pointer, uint32_t type);
// The kit's file callbacks over the virtual file system.
FMOD::Result FMODFileOpen(const char* name, uint32_t* fileSize, void** handle, void** userData);
FMOD::Result FMODFileClose(void* handle, void* userData);
FMOD::Result FMODFileRead(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead, void* userData);
FMOD::Result FMODFileSeek(void* handle, uint32_t position, void* userData);

class AudioManager : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioManager(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(AudioManager, GlobalGameManager)

    // The settings' defaults; clears the recording and output device
    // identifiers.
    void Reset() override;
    void CheckConsistency() override;
    // ApplySettings.
    void AwakeAfterLoad(int32_t awakeMode) override;
    // Shutdown, then the manager's own clean-up.
    void CleanupBeforeDestroy() override;

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::ChannelGroup* GetMasterChannelGroup() const { return m_ChannelGroup_FMODMaster; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    // The sound layer's manager while the kit system runs, else null.
    SoundManager* GetSoundManager() const { return m_SoundManager; }

    bool Init();
    bool InitOutputDevice();
    void Shutdown();
    void CloseFMOD();
    void ReloadAfterDeviceChange();
    void RerouteReverbDSPs();

    void ApplySettings();
    AudioConfiguration GetConfiguration();
    bool SetConfiguration(const AudioConfiguration& configuration);
    void DispatchConfigurationChanged();

    void Update();
    void FixedUpdate();
    void ProcessScheduledSources();

    void SetListenerPause(bool pause);
    bool GetListenerPause() const { return m_ListenerPause; }
    void SetApplicationPause(bool pause);
    bool GetApplicationPause() const { return m_ApplicationPause; }
    void UpdatePauseState();
    bool IsPausedForSource(bool ignoreListenerPause) const
    {
        return m_ApplicationPause || (m_ListenerPause && !ignoreListenerPause);
    }
    void SetVolume(float volume);
    float GetVolume() const { return m_CurrentVolume; }
    uint64_t GetDSPClock();
    double GetDSPTime();

    // Null or all zero: the kit's default driver.
    bool SetOutputDevice(const FMOD::GUID* identifier);
    int32_t GetOutputDriverCount();
    void SetPreferredRecordDevice(const FMOD::GUID* identifier);
    const FMOD::GUID& GetPreferredRecordDevice() const { return m_PreferredRecordDevice; }
    const FMOD::GUID& GetCurrentOutputDevice() const { return m_CurrentOutputDevice; }
    // The kit's system callback.
    static FMOD::Result SystemCallback(FMOD::System* system, int32_t type, void* data1, void* data2);

    // List maintenance of the members.
    void AddPlayingSource(AudioSourceMember& source);
    // Unlinks from the scheduled and the playing list.
    void RemoveSource(AudioSourceMember& source);
    void ScheduleSource(AudioSourceMember& source, double startValue);
    void UnscheduleSource(AudioSourceMember& source);
    void AddListener(AudioListenerMember& listener);
    void RemoveListener(AudioListenerMember& listener);
    void AddReverbZone(AudioReverbZoneMember& zone);
    void RemoveReverbZone(AudioReverbZoneMember& zone);
    // A mixer joins at the front of its list.
    void AddMixer(AudioMixerMember& mixer);
    void RemoveMixer(AudioMixerMember& mixer);
    // The lists themselves, for the mixers' walks over their kind.
    List<AudioMixerMember>& GetMixerList() { return m_Mixers; }
    List<AudioSourceMember>& GetPlayingSourceList() { return m_Sources; }
    // The most recently linked listener, or null.
    AudioListenerMember* GetCurrentListener() const;

    // 1 (fixed step) when the object or an ancestor carries a component of
    // the class "Rigidbody" (or one derived from it), else 2.
    int32_t GetVelocityUpdateMode(const GameObject* gameObject);
    bool IsSpatializerEnabled() const { return !m_SpatializerPlugin.empty(); }

    // The plug-ins' effect definitions, rebuilt on each call (null, count 0,
    // while audio is off or when there are none).
    NativeEffectHandle* GetNativeEffectDefinitions(uint32_t& count);
    dynamic_array<NativeEffectHandle*> GetSpatializerDefinitions();
    // The spatializer named by "m_SpatializerPlugin", or null.
    NativeEffectHandle* GetSpatializerDefinition();

    // Settings.
    // Kit sounds of legacy clips: a download (its bytes read through four
    // file callbacks bounded by the bytes present) and a movie's audio track
    // (PCM drained from the clip's queue). Null without a kit system; a
    // failure is recorded as the last kit error.
    SoundHandle::Instance* CreateFMODSoundFromStream(DownloadStream* stream, FMOD::SoundType type,
                                                     FMOD::SampleFormat format, int32_t frequency, int32_t channels,
                                                     bool realtime, bool compressed, AudioClip* clip);
    SoundHandle::Instance* CreateFMODSoundForMovie(AudioClip* clip);

    // The microphone: recording drivers by name (a repeated driver name is
    // told apart by " 1", " 2", ...), recording into a clip made for it.
    dynamic_array<CoreString> GetRecordDevices();
    // -1 without a kit system; an unknown name uses the preferred recording
    // device, else driver 0.
    int32_t GetRecordDeviceIndex(const char* name);
    // The new clip's instance identifier, or 0.
    int32_t StartMicrophone(int32_t device, bool loop, int32_t lengthSeconds, int32_t frequency);
    bool StopRecording(int32_t device);
    bool IsRecording(int32_t device);
    int32_t GetRecordPosition(int32_t device);
    bool GetRecordDeviceCaps(int32_t device, int32_t& minFrequency, int32_t& maxFrequency);
    SoundHandle::Instance* CreateRecordingSound(int32_t device, int32_t lengthSeconds, int32_t frequency,
                                                AudioClip* clip);

    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    CoreString m_SpatializerPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;

    // The configuration the kit system was last initialised with.
    struct AppliedConfiguration
    {
        int32_t speakerMode = 2;
        int32_t sampleRate = 0;
        int32_t dspBufferSize = 0;
        int32_t virtualVoiceCount = 512;
        int32_t realVoiceCount = 32;
        bool virtualizeEffects = false;
    };
    const AppliedConfiguration& GetAppliedConfiguration() const { return m_Applied; }
    uint32_t GetDriverCaps() const { return m_DriverCaps; }
    int32_t GetControlPanelSpeakerMode() const { return m_ControlPanelSpeakerMode; }
    const CoreString& GetLastErrorText() const { return m_LastErrorText; }
    int32_t GetLastErrorCode() const { return m_LastErrorCode; }
    uint64_t GetTotalPausedDSPClock() const { return m_AccPausedTicks; }
    bool IsReloadRequested() const { return m_ReloadRequested; }
    int32_t GetProfilerCaptureFlags() const { return m_ProfilerCaptureFlags; }

private:
    bool CheckInitResult(FMOD::Result result, const char* message);
    bool CreateMasterDSP();
    bool CreateChannelGroups();
    void ReleaseDefinitions();

    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    NativeEffectHandle m_MasterDSPHandle;
    SoundManager* m_SoundManager = nullptr;

    float m_CurrentVolume = 1.0f;
    bool m_ListenerPause = false;
    bool m_ApplicationPause = false;

    List<AudioSourceMember> m_Sources;
    List<AudioListenerMember> m_Listeners;
    List<AudioSourceMember> m_ScheduledSources;
    List<AudioMixerMember> m_Mixers;
    List<AudioReverbZoneMember> m_ReverbZones;

    uint32_t m_DriverCaps = 0;
    int32_t m_ControlPanelSpeakerMode = 2;
    AppliedConfiguration m_Applied;
    CoreString m_LastErrorText;
    int32_t m_LastErrorCode = 0;
    uint64_t m_AccPausedTicks = 0;
    uint64_t m_PauseStartTicks = 0;
    bool m_PauseStartRecorded = false;
    uint32_t m_DefaultDSPBufferLength = 0;

    bool m_ConfigurationChangedPending = false;
    bool m_DeviceWasChanged = false;
    bool m_ReloadRequested = false;
    int32_t m_ConfigurationChangeDepth = 0;

    dynamic_array<NativeEffectHandle> m_EffectDefinitions;
    FMOD::GUID m_PreferredRecordDevice = {};
    // Recording-device names by driver index, as last listed.
    dynamic_array<CoreString> m_RecordDeviceNames;
    FMOD::GUID m_CurrentOutputDevice = {};
    int32_t m_ProfilerCaptureFlags = 1;
    // The "Rigidbody" class, looked up once (null: not registered).
    const RuntimeTypeRecord* m_RigidbodyType = nullptr;
    bool m_RigidbodyTypeLooked = false;
};

// The manager of slot 3, or null.
AudioManager* GetAudioManagerPtr();
// The manager of slot 3 (the caller knows there is one).
AudioManager& GetAudioManager();
// True when there is no manager or audio is off.
bool IsAudioDisabled();

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}
