#include "Bindings/AudioBindings.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayableOutput.h"
#include "Runtime/Animation/Director/PlayableValidity.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

namespace
{
void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (!IsMonoLoaded())
        return;
    const ScriptingMethod& method = GetAudioScriptingClasses().invokeOnAudioConfigurationChanged;
    if (!method)
        return;
    ManagedMethodCall call(method);
    call.AddBool(deviceWasChanged);
    call.Invoke(nullptr);
}

// The float arrays handed to scripts, one of each length asked for (held by
// a strong handle; the audio calls are serialised by the clip's and the
// filters' locks, so one array of a length is never in two calls). Dropped
// when the script assemblies are reloaded.
struct FloatArrays
{
    Mutex lock;
    std::vector<std::pair<uint32_t, ManagedObjectHandle>> arrays;
};
FloatArrays& GetFloatArrays()
{
    static FloatArrays arrays;
    return arrays;
}

void DropFloatArrays()
{
    FloatArrays& cache = GetFloatArrays();
    Mutex::AutoLock lock(cache.lock);
    // Without a runtime the handles are gone with it.
    if (IsMonoLoaded())
        for (auto& entry : cache.arrays)
            entry.second.Release();
    cache.arrays.clear();
}

MonoArray* FloatArrayOf(uint32_t count)
{
    FloatArrays& cache = GetFloatArrays();
    Mutex::AutoLock lock(cache.lock);
    for (auto& entry : cache.arrays)
        if (entry.first == count)
            return static_cast<MonoArray*>(entry.second.Resolve());
    MonoArray* array = Scripting::NewArray(Scripting::FindCorlibClass("Single", "System"), count);
    if (array == nullptr)
        return nullptr;
    cache.arrays.emplace_back(count, ManagedObjectHandle());
    cache.arrays.back().second.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(array));
    return array;
}

float* FloatElements(MonoArray* array, uint32_t count)
{
    return static_cast<float*>(const_cast<void*>(Bindings::ValueArrayElements(array, count, sizeof(float))));
}

void* CurrentDomain()
{
    return IsMonoLoaded() ? Scripting::GetCurrentDomain() : nullptr;
}

// Runs `method` on `target` with the argument `add` puts in; false when an
// exception escaped.
template<class AddArguments>
bool InvokeOn(const ScriptingMethod& method, MonoObject* target, int32_t context, AddArguments add)
{
    ManagedMethodCall call(method);
    call.SetTarget(target);
    call.SetContext(context);
    add(call);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    return exception == nullptr;
}

// The clip's PCM reader: the script fills the array, which is copied out.
bool InvokeClipPCMReader(Object* clip, void* domain, float* data, uint32_t count)
{
    const ScriptingMethod& method = GetAudioScriptingClasses().invokePCMReaderCallback_Internal;
    if (!IsMonoLoaded() || !method || clip == nullptr)
        return false;
    ScopedThreadAttach attach(static_cast<MonoDomain*>(domain));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(clip);
    MonoArray* array = FloatArrayOf(count);
    float* elements = FloatElements(array, count);
    if (wrapper == nullptr || elements == nullptr ||
        !InvokeOn(method, wrapper, clip->GetInstanceID(), [array](ManagedMethodCall& call) { call.AddArray(array); }))
        return false;
    std::memcpy(data, elements, size_t(count) * sizeof(float));
    return true;
}

bool InvokeClipSetPosition(Object* clip, void* domain, int32_t position)
{
    const ScriptingMethod& method = GetAudioScriptingClasses().invokePCMSetPositionCallback_Internal;
    if (!IsMonoLoaded() || !method || clip == nullptr)
        return false;
    ScopedThreadAttach attach(static_cast<MonoDomain*>(domain));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(clip);
    return wrapper != nullptr && InvokeOn(method, wrapper, clip->GetInstanceID(),
                                          [position](ManagedMethodCall& call) { call.AddInt(position); });
}

// A behaviour's OnAudioFilterRead with the block and the channel count.
bool InvokeFilterRead(Object* behaviour, void* domain, float* data, uint32_t count, int32_t channels)
{
    if (!IsMonoLoaded() || behaviour == nullptr || !behaviour->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return false;
    MonoBehaviour& script = *static_cast<MonoBehaviour*>(behaviour);
    ScopedThreadAttach attach(static_cast<MonoDomain*>(domain));
    const ScriptingMethod method = script.GetMethod(kScriptSlotAudioFilterRead);
    MonoObject* instance = script.GetInstance();
    MonoArray* array = FloatArrayOf(count);
    float* elements = FloatElements(array, count);
    if (!method || instance == nullptr || elements == nullptr)
        return false;
    std::memcpy(elements, data, size_t(count) * sizeof(float));
    if (!InvokeOn(method, instance, behaviour->GetInstanceID(),
                  [array, channels](ManagedMethodCall& call)
                  {
                      call.AddArray(array);
                      call.AddInt(channels);
                  }))
        return false;
    std::memcpy(data, elements, size_t(count) * sizeof(float));
    return true;
}

// ---- The audio table: AudioSettings, AudioClip, AudioListener, Microphone.
// Calls that need the kit system answer their neutral value without one,
// and say so (naming the call) only while audio is disabled by setting.

FMOD::System* KitSystemOrReport(const char* disabledText)
{
    AudioManager& manager = GetAudioManager();
    FMOD::System* system = manager.GetFMODSystem();
    if (system == nullptr && manager.IsAudioDisabled())
        ORVEX_REPORT_TEXT(kLogModeError, 0, disabledText);
    return system;
}

// The deprecated setters: one field of the configuration changed and applied.
template<int32_t AudioConfiguration::*Field>
void ChangeConfiguration(int32_t value, const char* deprecatedText, const char* failedText)
{
    ORVEX_REPORT_TEXT(kLogModeWarning, 0, deprecatedText);
    AudioManager& manager = GetAudioManager();
    AudioConfiguration configuration = manager.GetConfiguration();
    configuration.*Field = value;
    if (!manager.SetConfiguration(configuration))
        ORVEX_REPORT_TEXT(kLogModeWarning, 0, failedText);
}

int32_t AudioSettings_get_driverCapabilities()
{
    return static_cast<int32_t>(GetAudioManager().GetDriverCaps());
}

int32_t AudioSettings_get_speakerMode()
{
    return GetAudioManager().GetAppliedConfiguration().speakerMode;
}

void AudioSettings_set_speakerMode(int32_t mode)
{
    ChangeConfiguration<&AudioConfiguration::speakerMode>(
        mode,
        "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the "
        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.speakerMode failed");
}

int32_t AudioSettings_get_profilerCaptureFlags()
{
    return GetAudioManager().GetProfilerCaptureFlags();
}

double AudioSettings_get_dspTime()
{
    return GetAudioManager().GetDSPTime();
}

int32_t AudioSettings_get_outputSampleRate()
{
    FMOD::System* system = KitSystemOrReport("Audio system is disabled, so AudioSettings.outputSampleRate cannot be "
                                             "queried. Please check the audio project settings.");
    int32_t rate = 0;
    if (system != nullptr && system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        rate = 0;
    return rate;
}

void AudioSettings_set_outputSampleRate(int32_t rate)
{
    ChangeConfiguration<&AudioConfiguration::sampleRate>(
        rate,
        "Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and "
        "the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.outputSampleRate failed");
}

void AudioSettings_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    FMOD::System* system = KitSystemOrReport("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot "
                                             "be called. Please check the audio project settings.");
    if (system != nullptr)
        CheckFMODResult(system->getDSPBufferSize(reinterpret_cast<uint32_t*>(bufferLength), numBuffers), __FILE__,
                        __LINE__, "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)");
}

void AudioSettings_SetDSPBufferSize(int32_t bufferLength, int32_t /*numBuffers: not used*/)
{
    ChangeConfiguration<&AudioConfiguration::dspBufferSize>(
        bufferLength,
        "SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "SetDSPBufferSize failed");
}

void AudioSettings_INTERNAL_CALL_GetConfiguration(AudioConfiguration* out)
{
    Bindings::WriteStruct(GetAudioManager().GetConfiguration(), out);
}

bool AudioSettings_INTERNAL_CALL_Reset(AudioConfiguration* configuration)
{
    return GetAudioManager().SetConfiguration(Bindings::ReadStruct(configuration));
}

bool AudioSettings_get_orvexAudioDisabled()
{
    return GetAudioManager().IsAudioDisabled();
}

float AudioClip_get_length(MonoObject* self)
{
    const AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr ? clip->GetLength() : 0.0f;
}

int32_t AudioClip_get_samples(MonoObject* self)
{
    const AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr ? static_cast<int32_t>(clip->GetSampleCount()) : 0;
}

int32_t AudioClip_get_channels(MonoObject* self)
{
    const AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr ? clip->GetChannelCount() : 0;
}

int32_t AudioClip_get_frequency(MonoObject* self)
{
    const AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr ? clip->GetFrequency() : 0;
}

bool AudioClip_get_isReadyToPlay(MonoObject* self)
{
    AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr && clip->GetLoadState();
}

int32_t AudioClip_get_loadType(MonoObject* self)
{
    const AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr ? clip->m_LoadType : 0;
}

bool AudioClip_LoadAudioData(MonoObject* self)
{
    AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr && clip->LoadAudioData();
}

bool AudioClip_UnloadAudioData(MonoObject* self)
{
    AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr && clip->UnloadAudioDataChecked();
}

bool AudioClip_get_preloadAudioData(MonoObject* self)
{
    const AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    return clip != nullptr && clip->GetPreloadAudioData();
}

// The sound layer's load state as the script enumeration (0 unloaded,
// 1 loading, 2 loaded, 3 failed); a movie's clip is loaded once ready.
// Only a legacy clip can have a movie: asking any other one would log.
int32_t AudioClip_get_loadState(MonoObject* self)
{
    AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    if (clip == nullptr)
        return 0;
    if (clip->IsLegacy() && clip->GetMoviePlayback() != nullptr)
        return clip->GetLoadState() ? 2 : 0;
    switch (clip->GetSound()->GetLoadState())
    {
    case SoundHandleShared::kLoading:
    case SoundHandleShared::kLoadingSubSound:
        return 1;
    case SoundHandleShared::kLoaded:
        return 2;
    case SoundHandleShared::kFailed:
        return 3;
    default:
        return 0;
    }
}

bool AudioClip_get_loadInBackground(MonoObject* self)
{
    return Bindings::GetRef<AudioClip>(self) != nullptr;
}

// The frames a float array holds for the clip, or -1 with the no-data error
// logged for a clip without channels.
int64_t FramesOf(const AudioClip& clip, MonoArray* data, const char* noDataFormat)
{
    const int32_t channels = clip.GetChannelCount();
    if (channels < 1)
    {
        ORVEX_REPORT(kLogModeError, clip.GetInstanceID(), noDataFormat, clip.GetName());
        return -1;
    }
    return int64_t(Scripting::GetArrayLength(data)) / channels;
}

bool AudioClip_GetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    const AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    if (clip == nullptr)
        return false;
    if (data == nullptr)
    {
        Scripting::RaiseArgumentNullException("data");
        return false;
    }
    const int64_t frames = FramesOf(*clip, data, "AudioClip.GetData failed; AudioClip %s contains no data");
    // No offset check here: the sound refuses a span outside its samples,
    // a negative offset included.
    return frames >= 0 && clip->GetData(FloatElements(data, uint32_t(Scripting::GetArrayLength(data))),
                                        uint32_t(frames), uint32_t(offsetSamples));
}

bool AudioClip_SetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    if (clip == nullptr)
        return false;
    if (data == nullptr)
    {
        Scripting::RaiseArgumentNullException("data");
        return false;
    }
    const int64_t frames = FramesOf(*clip, data, "AudioClip.SetData failed; AudioClip %s contains no data");
    if (frames < 0)
        return false;
    if (offsetSamples < 0 || uint32_t(offsetSamples) >= clip->GetSampleCount())
    {
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
        return false;
    }
    const uintptr_t length = Scripting::GetArrayLength(data);
    if (length == 0)
    {
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid data");
        return false;
    }
    return clip->SetData(FloatElements(data, uint32_t(length)), uint32_t(frames), uint32_t(offsetSamples));
}

MonoObject* AudioClip_Construct_Internal()
{
    Object* clip = Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    clip->AwakeAfterLoad(Bindings::kAwakeFromScript);
    return Scripting::ScriptingWrapperFor(clip);
}

void AudioClip_Init_Internal(MonoObject* self, MonoString* name, int32_t lengthSamples, int32_t channels,
                             int32_t frequency, bool stream)
{
    AudioClip* clip = Bindings::GetRef<AudioClip>(self);
    if (clip == nullptr)
        return;
    Bindings::StringArgument text(name);
    clip->InitScriptClip(text.c_str(), uint32_t(lengthSamples), channels, frequency, stream);
}

float AudioListener_get_volume()
{
    return GetAudioManager().GetVolume();
}

void AudioListener_set_volume(float volume)
{
    GetAudioManager().SetVolume(volume);
}

bool AudioListener_get_pause()
{
    return GetAudioManager().GetListenerPause();
}

void AudioListener_set_pause(bool pause)
{
    GetAudioManager().SetListenerPause(pause);
}

int32_t AudioListener_get_velocityUpdateMode(MonoObject* self)
{
    const AudioListener* listener = Bindings::GetRef<AudioListener>(self);
    return listener != nullptr ? listener->GetVelocityUpdateMode() : 0;
}

void AudioListener_set_velocityUpdateMode(MonoObject* self, int32_t mode)
{
    if (AudioListener* listener = Bindings::GetRef<AudioListener>(self))
        listener->SetVelocityUpdateMode(mode);
}

// The master group and the float array when the channel is one of the
// output's; raises the invalid-channel text otherwise.
FMOD::ChannelGroup* OutputGroupFor(MonoArray* samples, int32_t channel, const char* disabledText,
                                   const char* invalidChannelText)
{
    FMOD::System* system = KitSystemOrReport(disabledText);
    if (system == nullptr)
        return nullptr;
    if (samples == nullptr)
    {
        Scripting::RaiseArgumentNullException("samples");
        return nullptr;
    }
    FMOD::ChannelGroup* master = nullptr;
    if (system->getMasterChannelGroup(&master) != 0 || master == nullptr)
        return nullptr;
    int32_t outputChannels = 0;
    if (system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != 0 || channel < 0 ||
        channel >= outputChannels)
    {
        Scripting::RaiseArgumentException("%s", invalidChannelText);
        return nullptr;
    }
    return master;
}

void AudioListener_GetOutputDataHelper(MonoArray* samples, int32_t channel)
{
    FMOD::ChannelGroup* master =
        OutputGroupFor(samples, channel,
                       "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the "
                       "audio project settings.",
                       "AudioListener.GetOutputDataHelper failed; invalid channel");
    if (master == nullptr)
        return;
    const uint32_t length = uint32_t(Scripting::GetArrayLength(samples));
    master->getWaveData(FloatElements(samples, length), int32_t(length), channel);
}

void AudioListener_GetSpectrumDataHelper(MonoArray* samples, int32_t channel, int32_t window)
{
    FMOD::ChannelGroup* master =
        OutputGroupFor(samples, channel,
                       "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check "
                       "the audio project settings.",
                       "AudioListener.GetSpectrumDataHelper failed; invalid channel");
    if (master == nullptr)
        return;
    const uint32_t length = uint32_t(Scripting::GetArrayLength(samples));
    master->getSpectrum(FloatElements(samples, length), int32_t(length), channel, FMOD::FFTWindow(window));
}

// A recording device by its listed name; -1 for a name no driver has. No
// name (or an empty one) is the manager's default recording device.
int32_t RecordDeviceOf(MonoString* deviceName)
{
    AudioManager& manager = GetAudioManager();
    Bindings::StringArgument name(deviceName);
    if (name.IsNull() || name.c_str()[0] == '\0')
        return manager.GetRecordDeviceIndex("");
    if (manager.GetFMODSystem() == nullptr)
        return -1;
    const dynamic_array<CoreString> names = manager.GetRecordDevices();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name.c_str())
            return int32_t(i);
    return -1;
}

MonoObject* Microphone_Start(MonoString* deviceName, bool loop, int32_t lengthSec, int32_t frequency)
{
    const int32_t device = RecordDeviceOf(deviceName);
    if (device < 0)
        return nullptr;
    return Scripting::ScriptingWrapperForInstanceID(
        GetAudioManager().StartMicrophone(device, loop, lengthSec, frequency));
}

void Microphone_End(MonoString* deviceName)
{
    const int32_t device = RecordDeviceOf(deviceName);
    if (device >= 0)
        GetAudioManager().StopRecording(device);
}

bool Microphone_IsRecording(MonoString* deviceName)
{
    const int32_t device = RecordDeviceOf(deviceName);
    return device >= 0 && GetAudioManager().IsRecording(device);
}

int32_t Microphone_GetPosition(MonoString* deviceName)
{
    const int32_t device = RecordDeviceOf(deviceName);
    return device >= 0 ? GetAudioManager().GetRecordPosition(device) : 0;
}

void Microphone_GetDeviceCaps(MonoString* deviceName, int32_t* minFreq, int32_t* maxFreq)
{
    const int32_t device = RecordDeviceOf(deviceName);
    if (device >= 0)
        GetAudioManager().GetRecordDeviceCaps(device, *minFreq, *maxFreq);
}

MonoArray* Microphone_get_devices()
{
    return Bindings::NewStringArray(GetAudioManager().GetRecordDevices());
}

const char* const kAudioNames[] = {
    "OrvexEngine.AudioSettings::get_driverCapabilities",
    "OrvexEngine.AudioSettings::get_speakerMode",
    "OrvexEngine.AudioSettings::set_speakerMode",
    "OrvexEngine.AudioSettings::get_profilerCaptureFlags",
    "OrvexEngine.AudioSettings::get_dspTime",
    "OrvexEngine.AudioSettings::get_outputSampleRate",
    "OrvexEngine.AudioSettings::set_outputSampleRate",
    "OrvexEngine.AudioSettings::GetDSPBufferSize",
    "OrvexEngine.AudioSettings::SetDSPBufferSize",
    "OrvexEngine.AudioSettings::INTERNAL_CALL_GetConfiguration",
    "OrvexEngine.AudioSettings::INTERNAL_CALL_Reset",
    "OrvexEngine.AudioSettings::get_orvexAudioDisabled",
    "OrvexEngine.AudioClip::get_length",
    "OrvexEngine.AudioClip::get_samples",
    "OrvexEngine.AudioClip::get_channels",
    "OrvexEngine.AudioClip::get_frequency",
    "OrvexEngine.AudioClip::get_isReadyToPlay",
    "OrvexEngine.AudioClip::get_loadType",
    "OrvexEngine.AudioClip::LoadAudioData",
    "OrvexEngine.AudioClip::UnloadAudioData",
    "OrvexEngine.AudioClip::get_preloadAudioData",
    "OrvexEngine.AudioClip::get_loadState",
    "OrvexEngine.AudioClip::get_loadInBackground",
    "OrvexEngine.AudioClip::GetData",
    "OrvexEngine.AudioClip::SetData",
    "OrvexEngine.AudioClip::Construct_Internal",
    "OrvexEngine.AudioClip::Init_Internal",
    "OrvexEngine.AudioListener::get_volume",
    "OrvexEngine.AudioListener::set_volume",
    "OrvexEngine.AudioListener::get_pause",
    "OrvexEngine.AudioListener::set_pause",
    "OrvexEngine.AudioListener::get_velocityUpdateMode",
    "OrvexEngine.AudioListener::set_velocityUpdateMode",
    "OrvexEngine.AudioListener::GetOutputDataHelper",
    "OrvexEngine.AudioListener::GetSpectrumDataHelper",
    // The components' rows come here (AudioComponentBindings.cpp).
    "OrvexEngine.Microphone::Start",
    "OrvexEngine.Microphone::End",
    "OrvexEngine.Microphone::get_devices",
    "OrvexEngine.Microphone::IsRecording",
    "OrvexEngine.Microphone::GetPosition",
    "OrvexEngine.Microphone::GetDeviceCaps",
    nullptr,
};

const void* const kAudioFunctions[] = {
    ObjectBindingSupport::BindingFunction(&AudioSettings_get_driverCapabilities),
    ObjectBindingSupport::BindingFunction(&AudioSettings_get_speakerMode),
    ObjectBindingSupport::BindingFunction(&AudioSettings_set_speakerMode),
    ObjectBindingSupport::BindingFunction(&AudioSettings_get_profilerCaptureFlags),
    ObjectBindingSupport::BindingFunction(&AudioSettings_get_dspTime),
    ObjectBindingSupport::BindingFunction(&AudioSettings_get_outputSampleRate),
    ObjectBindingSupport::BindingFunction(&AudioSettings_set_outputSampleRate),
    ObjectBindingSupport::BindingFunction(&AudioSettings_GetDSPBufferSize),
    ObjectBindingSupport::BindingFunction(&AudioSettings_SetDSPBufferSize),
    ObjectBindingSupport::BindingFunction(&AudioSettings_INTERNAL_CALL_GetConfiguration),
    ObjectBindingSupport::BindingFunction(&AudioSettings_INTERNAL_CALL_Reset),
    ObjectBindingSupport::BindingFunction(&AudioSettings_get_orvexAudioDisabled),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_length),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_samples),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_channels),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_frequency),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_isReadyToPlay),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_loadType),
    ObjectBindingSupport::BindingFunction(&AudioClip_LoadAudioData),
    ObjectBindingSupport::BindingFunction(&AudioClip_UnloadAudioData),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_preloadAudioData),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_loadState),
    ObjectBindingSupport::BindingFunction(&AudioClip_get_loadInBackground),
    ObjectBindingSupport::BindingFunction(&AudioClip_GetData),
    ObjectBindingSupport::BindingFunction(&AudioClip_SetData),
    ObjectBindingSupport::BindingFunction(&AudioClip_Construct_Internal),
    ObjectBindingSupport::BindingFunction(&AudioClip_Init_Internal),
    ObjectBindingSupport::BindingFunction(&AudioListener_get_volume),
    ObjectBindingSupport::BindingFunction(&AudioListener_set_volume),
    ObjectBindingSupport::BindingFunction(&AudioListener_get_pause),
    ObjectBindingSupport::BindingFunction(&AudioListener_set_pause),
    ObjectBindingSupport::BindingFunction(&AudioListener_get_velocityUpdateMode),
    ObjectBindingSupport::BindingFunction(&AudioListener_set_velocityUpdateMode),
    ObjectBindingSupport::BindingFunction(&AudioListener_GetOutputDataHelper),
    ObjectBindingSupport::BindingFunction(&AudioListener_GetSpectrumDataHelper),
    ObjectBindingSupport::BindingFunction(&Microphone_Start),
    ObjectBindingSupport::BindingFunction(&Microphone_End),
    ObjectBindingSupport::BindingFunction(&Microphone_get_devices),
    ObjectBindingSupport::BindingFunction(&Microphone_IsRecording),
    ObjectBindingSupport::BindingFunction(&Microphone_GetPosition),
    ObjectBindingSupport::BindingFunction(&Microphone_GetDeviceCaps),
    nullptr,
};
static_assert(sizeof(kAudioNames) == sizeof(kAudioFunctions), "one function for each name");
// The listener's last row; the components' rows follow it.
constexpr size_t kRowsBeforeComponents = 35;

// The audio table: the rows above with the components' rows in their place.
struct AudioTable
{
    std::vector<const char*> names;
    std::vector<const void*> functions;
};

const AudioTable& GetAudioTable()
{
    static const AudioTable table = []
    {
        AudioTable built;
        const InternalCallTable components = GetAudioComponentCalls();
        size_t count = 0;
        while (components.names[count] != nullptr)
            ++count;
        for (size_t i = 0; kAudioNames[i] != nullptr; ++i)
        {
            if (i == kRowsBeforeComponents)
            {
                built.names.insert(built.names.end(), components.names, components.names + count);
                built.functions.insert(built.functions.end(), components.functions, components.functions + count);
            }
            built.names.push_back(kAudioNames[i]);
            built.functions.push_back(kAudioFunctions[i]);
        }
        built.names.push_back(nullptr);
        built.functions.push_back(nullptr);
        return built;
    }();
    return table;
}

const AudioScriptHooks kAudioScriptHooks = {&InvokeOnAudioConfigurationChanged, &InvokeClipPCMReader,
                                            &InvokeClipSetPosition, &InvokeFilterRead, &CurrentDomain};

void CleanupAudio()
{
    GetGlobalCallbacks().scriptAssembliesReloaded.Unregister(&DropFloatArrays);
    DropFloatArrays();
    SetAudioScriptHooks(nullptr);
    CleanupAudioModule();
}

ModuleEntryPoints AudioEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterAudioInternalCalls;
    entries.initialize = &InitializeAudioModule;
    entries.cleanup = &CleanupAudio;
    return entries;
}

const ModuleRegistration s_AudioModule(kModuleAudio, AudioEntryPoints());
} // namespace

void RegisterAudioInternalCalls()
{
    // Not the wiring list's: the managed calls live in the bindings, above
    // the player that holds the list.
    SetAudioScriptHooks(&kAudioScriptHooks);
    InternalCallTable tables[kAudioBindingTableCount];
    GetAudioBindingTables(tables);
    for (const InternalCallTable& table : tables)
        RegisterInternalCallTable(table);
    if (!GetGlobalCallbacks().scriptAssembliesReloaded.IsRegistered(&DropFloatArrays))
        GetGlobalCallbacks().scriptAssembliesReloaded.Register(&DropFloatArrays);
}

void GetAudioBindingTables(InternalCallTable (&tables)[kAudioBindingTableCount])
{
    const AudioTable& audio = GetAudioTable();
    tables[0] = InternalCallTable{audio.names.data(), audio.functions.data()};
    tables[1] = GetAudioMixerCalls();
    tables[2] = GetAudioMixerSnapshotCalls();
    tables[3] = GetAudioMixerGroupCalls();
    tables[4] = GetWebCamTextureCalls();
    tables[5] = GetMovieTextureCalls();
}

namespace
{
// The output type of the graph's audio outputs.
constexpr uint32_t kAudioPlayableOutputType = 1;

PlayableGraph* ValidGraph(const PlayableHandle* graph)
{
    const PlayableCheck check = CheckGraphHandle(*graph);
    if (check.Passed())
        return graph->Get<PlayableGraph>();
    ORVEX_REPORT_TEXT(kLogModeError, 0, check.message);
    return nullptr;
}
} // namespace

int32_t AudioPlayableGraph_internalAudioOutputCount(PlayableHandle* graph)
{
    const PlayableGraph* target = ValidGraph(graph);
    return target != nullptr ? int32_t(target->GetOutputCountOfType(kAudioPlayableOutputType)) : -1;
}

bool AudioPlayableGraph_InternalGetAudioOutput(PlayableHandle* graph, int32_t index, PlayableHandle* output)
{
    *output = PlayableHandle::Null();
    const PlayableGraph* target = ValidGraph(graph);
    PlayableOutput* found =
        target != nullptr && index >= 0 ? target->GetOutputOfType(kAudioPlayableOutputType, uint32_t(index)) : nullptr;
    if (found == nullptr)
        return false;
    *output = found->GetHandle();
    return true;
}
