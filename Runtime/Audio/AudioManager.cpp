/*
 * Runs the sound kit for the player: builds its system and channel groups, drives the linked
 * members and rebuilds everything when the device or the settings change. ApplySettings compares
 * the wanted settings with m_Applied and goes through Init or through ReloadAfterDeviceChange,
 * which pairs CloseFMOD with Init. Update serves mixers, scheduled starts, listeners, sources and
 * reverb zones before the kit's own update, and acts on reload requests only after it. Pauses are
 * counted in DSP ticks, so that the DSP time stands still meanwhile. The kit gets its memory and
 * files through the callbacks defined here.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

namespace
{
constexpr uint32_t kWantedDebugLevel = 0x09000000;
constexpr uint32_t kStreamBufferSize = 64000;
constexpr uint32_t kStreamBufferRawBytes = 2;
constexpr int32_t kMaxInputChannels = 8;
constexpr int32_t kInitialDefinitionCapacity = 1024;
constexpr int32_t kSystemCallbackType7 = 7;

const char* const kFailedToInitialize = "FMOD failed to initialize ... ";
const char* const kExclusiveAccess =
    "FMOD failed to initialize. This may be because your sound card is configured to give applications exclusive "
    "access, thus preventing Orvex from using this device. You can change this in Control Panel > Audio Devices "
    "and Sound Themes > Playback Device > Properties > Options ... ";
const char* const kDriverCapsMessage = "FMOD failed to get driver capabilities ... ";
const char* const kChannelGroupsMessage = "FMOD failed to setup channel groups ... ";
const char* const kRecursionMessage =
    "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been "
    "aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in "
    "response to device changes.";

// A copy of the bindings' record: the caller's may be a temporary.
AudioScriptHooks s_ScriptHooks;

bool IsZeroGUID(const FMOD::GUID& guid)
{
    return (guid.words[0] | guid.words[1] | guid.words[2] | guid.words[3]) == 0;
}

bool SameGUID(const FMOD::GUID& a, const FMOD::GUID& b)
{
    return std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// NaN becomes the low end.
float ClampFloat(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// The master unit: the mix passes through unchanged and the host clock's
// tick advances by the block.
int32_t MasterDSPProcess(NativeEffectState*, float* input, float* output, uint32_t length, int32_t inChannels,
                         int32_t outChannels)
{
    // Counts frames, not samples: a block of 1024 frames adds 1024 ticks whatever the channel
    // count. The add is atomic because the kit mixes on a thread of its own while other code may
    // read the tick.
    GetNativeEffectHostClock().dspTick.fetch_add(length, std::memory_order_relaxed);
    if (inChannels == outChannels)
    {
        // One copy will do when the layouts match: 1024 stereo frames are 2048 floats, or 8192
        // bytes.
        std::memcpy(output, input, sizeof(float) * length * static_cast<size_t>(outChannels));
        return 0;
    }
    // Output channel c takes input channel c % inChannels: mono fills both stereo sides, and
    // stereo into four channels repeats as 0, 1, 0, 1. Surplus inputs are dropped. With no input
    // the block is silent, and the same test prevents a modulo by zero.
    for (uint32_t frame = 0; frame < length; ++frame)
        for (int32_t channel = 0; channel < outChannels; ++channel)
            output[frame * outChannels + channel] =
                inChannels > 0 ? input[frame * inChannels + channel % inChannels] : 0.0f;
    return 0;
}

NativeEffectDefinition MakeMasterDefinition()
{
    // Zeroed first, so every callback but process stays null. The master unit is then created
    // through the same handle type as the plugin effects.
    NativeEffectDefinition definition = {};
    definition.structSize = sizeof(NativeEffectDefinition);
    definition.parameterStructSize = sizeof(NativeEffectParameterDefinition);
    definition.apiVersion = kNativeEffectHostAPIVersion;
    std::strcpy(definition.name, "MasterDSP");
    definition.process = &MasterDSPProcess;
    return definition;
}

// A kit file handle.
struct KitFileHandle
{
    FileAccessor accessor;
};
} // namespace

void SetAudioScriptHooks(const AudioScriptHooks* hooks)
{
    // Null resets the record to its defaults, so a caller has to test a hook before using it, as
    // DispatchConfigurationChanged does.
    s_ScriptHooks = hooks != nullptr ? *hooks : AudioScriptHooks{};
}

const AudioScriptHooks& GetAudioScriptHooks()
{
    return s_ScriptHooks;
}

// Two kinds of unknown code get different texts: one outside 0 to 95 reads "Unknown error.", while
// one inside the range that the kit cannot name gets the longer sentence.
const char* FMODResultText(int32_t result)
{
    if (result < 0 || result > 95)
        return "Unknown error.";
    const char* text = FMOD::ResultText(result);
    // Codes this kit never answers keep one text of their own.
    return std::strcmp(text, "Unknown error.") == 0 ? "The sound kit reported an error it does not describe. " : text;
}

// Logs a failure and hands the result back, so a kit call can be wrapped in place and still be
// tested. CheckInitResult is the counterpart for set-up, which also stores the error.
FMOD::Result CheckFMODResult(FMOD::Result result, const char* file, int32_t line, const char* expression)
{
    if (result != FMOD::kResultOK)
        ORVEX_ERROR("%s(%d) : Error executing %s (%s)", file, line, expression, FMODResultText(result));
    return result;
}

MemoryLabel GetFMODMemoryLabel(uint32_t type)
{
    // The low 16 bits choose the label and the higher bits are ignored. Allocating, resizing and
    // freeing all map the type here, so a block stays under one label as long as the kit passes
    // the same type.
    switch (type & 0xFFFFu)
    {
    case FMOD::kMemoryStreamFile:
    case FMOD::kMemoryStreamDecode:
        return kMemFMODStream;
    case FMOD::kMemorySampleData:
        return kMemFMODSample;
    case FMOD::kMemoryDSPBuffer:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* FMODMemoryAlloc(uint32_t size, uint32_t type)
{
    // FMOD needs its blocks aligned to 16 bytes, and the resize below keeps to the same alignment.
    return ORVEX_MALLOC_ALIGNED_NULL(GetFMODMemoryLabel(type), size, 16);
}

void* FMODMemoryRealloc(void* pointer, uint32_t size, uint32_t type)
{
    return ORVEX_REALLOC_ALIGNED_NULL(GetFMODMemoryLabel(type), pointer, size, 16);
}

void FMODMemoryFree(void* pointer, uint32_t type)
{
    ORVEX_FREE(GetFMODMemoryLabel(type), pointer);
}

// After a successful open the handle belongs to the kit until it calls FMODFileClose, which
// deletes it.
FMOD::Result FMODFileOpen(const char* name, uint32_t* fileSize, void** handle, void**)
{
    KitFileHandle* file = ORVEX_NEW(KitFileHandle, kMemAudio);
    if (file == nullptr)
        return FMOD::kResultMemory;
    const PathString path = ResolvePath(PathString(name != nullptr ? name : ""));
    if (!file->accessor.Open(path.c_str(), kFileOpenRead))
    {
        // The kit gets no handle from a failed open and so would not close it; it has to be
        // deleted here.
        ORVEX_DELETE(file, kMemAudio);
        return FMOD::kResultFileNotFound;
    }
    if (fileSize != nullptr)
        *fileSize = static_cast<uint32_t>(file->accessor.Size());
    *handle = file;
    return FMOD::kResultOK;
}

FMOD::Result FMODFileClose(void* handle, void*)
{
    KitFileHandle* file = static_cast<KitFileHandle*>(handle);
    if (file == nullptr)
        return FMOD::kResultFileBad;
    // The result is taken before the handle goes. The handle is deleted even when closing fails,
    // so the kit must not use it again.
    const bool closed = file->accessor.Close();
    ORVEX_DELETE(file, kMemAudio);
    return closed ? FMOD::kResultOK : FMOD::kResultFileBad;
}

FMOD::Result FMODFileRead(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead, void*)
{
    KitFileHandle* file = static_cast<KitFileHandle*>(handle);
    if (file == nullptr)
        return FMOD::kResultFileNoHandle;
    uint64_t count = 0;
    if (!file->accessor.Read(size, buffer, &count))
        return FMOD::kResultFileBad;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<uint32_t>(count);
    // A short read is how the end of the file is told: asking for 4096 bytes with 1000 left gives
    // 1000 bytes, a bytesRead of 1000 and kResultFileEOF. A read that ends exactly at the end is
    // still OK.
    return count >= size ? FMOD::kResultOK : FMOD::kResultFileEOF;
}

FMOD::Result FMODFileSeek(void* handle, uint32_t position, void*)
{
    KitFileHandle* file = static_cast<KitFileHandle*>(handle);
    if (file == nullptr)
        return FMOD::kResultFileNoHandle;
    // The position counts from the start of the file, not from the current place.
    return file->accessor.Seek(position, kFileSeekBegin) ? FMOD::kResultOK : FMOD::kResultFileBad;
}

ORVEX_IMPLEMENT_CLASS(AudioManager, 11)
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_EffectDefinitions(kMemAudio)
{
    // The qualified name calls this class's own Reset: virtual dispatch from a constructor cannot
    // reach a derived override, and this makes that plain.
    AudioManager::Reset();
}

// Touches the settings and the device choices only. The running system, the pause flags and the
// member lists stay as they are, and nothing reaches the kit before ApplySettings.
void AudioManager::Reset()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = FMOD::kSpeakerModeStereo;
    // 0 means the kit's own value, for the rate and for the buffer size below. InitOutputDevice
    // puts the real numbers in.
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_PreferredRecordDevice = {};
    m_CurrentOutputDevice = {};
}

void AudioManager::CheckConsistency()
{
    m_Volume = ClampFloat(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = ClampFloat(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = ClampFloat(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = ClampInt(m_DefaultSpeakerMode, 1, 7);
    // 0 lies inside the range on purpose, so the request for the kit's own rate survives the
    // clamp.
    m_SampleRate = ClampInt(m_SampleRate, 0, 96000);
    // 0 asks for the kit's own buffer length; any other length the kit takes
    // within 16..8192 and refuses the rest, which would switch audio off.
    m_DSPBufferSize = m_DSPBufferSize <= 0 ? 0 : ClampInt(m_DSPBufferSize, 16, 8192);
    // The virtual count goes to the kit's init and the real count to setSoftwareChannels; both are
    // kept at 1 or more.
    m_VirtualVoiceCount = ClampInt(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = ClampInt(m_RealVoiceCount, 1, 255);
}

void AudioManager::AwakeAfterLoad(int32_t awakeMode)
{
    GlobalGameManager::AwakeAfterLoad(awakeMode);
    ApplySettings();
}

void AudioManager::CleanupBeforeDestroy()
{
    Shutdown();
    GlobalGameManager::CleanupBeforeDestroy();
}

// Success returns before the stored error is touched, so m_LastErrorCode and its text describe the
// last failure, not the last call. The bool result lets the set-up steps be chained with &&.
bool AudioManager::CheckInitResult(FMOD::Result result, const char* message)
{
    if (result == FMOD::kResultOK)
        return true;
    m_LastErrorText = FMODResultText(result);
    m_LastErrorCode = result;
    ORVEX_ERROR("%s%s", message, m_LastErrorText.c_str());
    return false;
}

// A failed output device closes and releases the system and sets m_DisableAudio, so later calls
// return at once. The other failures after creation return false but keep the system, so callers
// must look at m_FMODSystem and at the groups and not rely on one of them alone.
bool AudioManager::Init()
{
    if (m_DisableAudio)
        return false;

    uint32_t level = 0;
    if (FMODDebugGetLevel(&level) == FMOD::kResultOK && level != kWantedDebugLevel &&
        FMODDebugSetLevel(kWantedDebugLevel) == FMOD::kResultUnsupported)
        ORVEX_ERROR("This version of FMOD does not support debug output. Please rebuild Orvex with the Debug (-D "
                    "postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");

    // CloseFMOD leaves the system object in place, so a rebuild skips this block. FMOD wants its
    // memory callbacks installed before the first system is created, hence the order inside.
    if (m_FMODSystem == nullptr)
    {
        FMODMemoryInitialize(nullptr, 0, &FMODMemoryAlloc, &FMODMemoryRealloc, &FMODMemoryFree, FMOD::kMemoryAll);
        if (!CheckInitResult(FMODSystemCreate(&m_FMODSystem), kFailedToInitialize))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        ORVEX_FMOD_CHECK(m_FMODSystem->setFileSystem(&FMODFileOpen, &FMODFileClose, &FMODFileRead, &FMODFileSeek, -1));
    }

    uint32_t version = 0;
    ORVEX_FMOD_CHECK(m_FMODSystem->getVersion(&version));
    // The stream buffer and the callbacks are set before InitOutputDevice starts the kit.
    if (!CheckInitResult(m_FMODSystem->setStreamBufferSize(kStreamBufferSize, kStreamBufferRawBytes),
                         kFailedToInitialize) ||
        !CheckInitResult(m_FMODSystem->setCallback(&AudioManager::SystemCallback),
                         "FMOD failed to setup system callbacks ... "))
        return false;
    // Every 3D channel's distance gain is its source's rolloff rule (1 for a
    // channel without a source).
    if (!CheckInitResult(m_FMODSystem->set3DRolloffCallback(&AudioSource::RolloffCallback),
                         "FMOD failed to setup channel callbacks ... "))
        return false;

    // The modules that pick the output (a headset's) choose it now.
    GetGlobalCallbacks().audioOutputStarting.Invoke();
    if (!InitOutputDevice())
    {
        // Members that already hold units let go of them while the system still exists; only then
        // is it released.
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }

    if (!CheckInitResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), kChannelGroupsMessage))
        return false;

    // The clock is filled in before CreateMasterDSP. From then on the master unit adds each mixed
    // block to dspTick, and a later store would overwrite what it had counted.
    NativeEffectHostClock& clock = GetNativeEffectHostClock();
    int32_t rate = 0;
    ORVEX_FMOD_CHECK(m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    clock.sampleRate.store(rate, std::memory_order_relaxed);
    uint32_t bufferLength = 0;
    ORVEX_FMOD_CHECK(m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr));
    clock.dspBufferLength.store(bufferLength, std::memory_order_relaxed);
    clock.dspTick.store(GetDSPClock(), std::memory_order_relaxed);

    // Both steps need the master group fetched above. The reverb rerouting comes last because it
    // walks the finished unit graph.
    if (!CreateMasterDSP() || !CreateChannelGroups())
        return false;
    RerouteReverbDSPs();

    // Records the wanted values again, in place of the speaker mode that InitOutputDevice may have
    // lowered. ApplySettings compares against the wanted values; with the lowered mode left here,
    // each call would see a difference and rebuild the system.
    m_Applied.speakerMode = m_DefaultSpeakerMode;
    m_Applied.sampleRate = m_SampleRate;
    m_Applied.dspBufferSize = m_DSPBufferSize;
    m_Applied.virtualVoiceCount = m_VirtualVoiceCount;
    m_Applied.realVoiceCount = m_RealVoiceCount;
    m_Applied.virtualizeEffects = m_VirtualizeEffects;
    // CloseFMOD deletes the sound manager, so a rebuild makes a new one for the restarted system.
    if (m_SoundManager == nullptr)
        m_SoundManager = ORVEX_NEW(SoundManager, kMemAudio, m_FMODSystem);
    return true;
}

bool AudioManager::CreateMasterDSP()
{
    // The handle outlives the kit system: it is made once, used again by each rebuild and released
    // in Shutdown. Only the unit below is new each time.
    if (m_MasterDSPHandle.record == nullptr)
        m_MasterDSPHandle = NativeEffectHandle(MakeMasterDefinition());
    m_MasterDSP = m_MasterDSPHandle.CreateDSP(m_FMODSystem, nullptr, nullptr, nullptr);
    // CreateDSP gives no result code, so a null unit is reported as a memory error.
    // CheckInitResult returns false for it.
    if (m_MasterDSP == nullptr)
        return CheckInitResult(FMOD::kResultMemory, kChannelGroupsMessage);
    ORVEX_FMOD_CHECK(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));
    return true;
}

// Builds two branches below the master: FX_IgnoreVol holds FX_UseVol, and NoFX_IgnoreVol holds
// NoFX_UseVol. The volume is set on the two inner groups, so a channel put straight into an outer
// group keeps its level. Units that the listener adds to FX_IgnoreVol work on both effects groups.
bool AudioManager::CreateChannelGroups()
{
    if (!CheckInitResult(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume),
                         kChannelGroupsMessage) ||
        !CheckInitResult(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume),
                         kChannelGroupsMessage) ||
        !CheckInitResult(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume),
                         kChannelGroupsMessage) ||
        !CheckInitResult(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume),
                         kChannelGroupsMessage))
        return false;
    return CheckInitResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume),
                           kChannelGroupsMessage) &&
           CheckInitResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume),
                           kChannelGroupsMessage) &&
           CheckInitResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume),
                           kChannelGroupsMessage) &&
           CheckInitResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume),
                           kChannelGroupsMessage);
}

// FMOD takes the output, speaker mode, buffer size, mixing format and voice count only before
// init, so all of them are settled first and init is the last step.
bool AudioManager::InitOutputDevice()
{
    // The settings may have been changed since the last check, and a value the kit refuses would
    // fail one of the steps below.
    CheckConsistency();

    int32_t driverCount = 0;
    if (!CheckInitResult(m_FMODSystem->getNumDrivers(&driverCount), "FMOD failed to get number of drivers ... "))
        driverCount = 0;
    // A machine without a sound device still gets a running system on the silent output, so the
    // clock and the rest of the audio code work as usual.
    if ((driverCount == 0 || m_DisableAudio) && !CheckInitResult(m_FMODSystem->setOutput(FMOD::kOutputNoSound),
                                                                 "FMOD failed to initialize nosound device ... "))
        return false;

    int32_t driver = 0;
    m_FMODSystem->getDriver(&driver);
    FMOD::SpeakerMode controlPanelMode = FMOD::kSpeakerModeStereo;
    if (!CheckInitResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, NULL, &controlPanelMode),
                         kDriverCapsMessage))
        return false;
    m_ControlPanelSpeakerMode = controlPanelMode;

    // The fallbacks below change the copy in m_Applied and leave m_DefaultSpeakerMode, the
    // project's own choice, untouched.
    m_Applied.speakerMode = m_DefaultSpeakerMode;
    m_Applied.sampleRate = m_SampleRate;
    m_Applied.dspBufferSize = m_DSPBufferSize;
    m_Applied.virtualVoiceCount = m_VirtualVoiceCount;
    m_Applied.realVoiceCount = m_RealVoiceCount;
    m_Applied.virtualizeEffects = m_VirtualizeEffects;
    // FMOD's mode numbers grow with the speaker count, so the smaller one wins: a project set to
    // 5.1 on a device set to stereo runs in stereo. Matrix stereo is exempt and goes to the kit as
    // asked.
    if (m_ControlPanelSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != FMOD::kSpeakerModeMatrixStereo)
        m_Applied.speakerMode = m_ControlPanelSpeakerMode;

    if (m_FMODSystem->setSpeakerMode(static_cast<FMOD::SpeakerMode>(m_Applied.speakerMode)) != FMOD::kResultOK)
    {
        ORVEX_WARNING("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.");
        m_Applied.speakerMode = FMOD::kSpeakerModeStereo;
        if (!CheckInitResult(m_FMODSystem->setSpeakerMode(FMOD::kSpeakerModeStereo),
                             "FMOD failed to set speaker mode ... "))
            return false;
    }

    // Read once, before the first setDSPBufferSize. Afterwards the kit would report the length set
    // here, and a setting changed back to 0 could no longer find the kit's own length.
    if (m_DefaultDSPBufferLength == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferLength, NULL);
    int32_t bufferCount = 0;
    if (!CheckInitResult(m_FMODSystem->getDSPBufferSize(NULL, &bufferCount),
                         "FMOD failed to get number of DSP buffers"))
        return false;
    const uint32_t bufferLength =
        m_DSPBufferSize != 0 ? static_cast<uint32_t>(m_DSPBufferSize) : m_DefaultDSPBufferLength;
    if (!CheckInitResult(m_FMODSystem->setDSPBufferSize(bufferLength, bufferCount),
                         "FMOD failed to set DSP Buffer size ... "))
        return false;

    int32_t kitRate = 0;
    FMOD::SampleFormat format = FMOD::kSampleFormatPCM16;
    int32_t resampler = 0;
    if (!CheckInitResult(m_FMODSystem->getSoftwareFormat(&kitRate, &format, NULL, NULL, &resampler, NULL),
                         kDriverCapsMessage))
        return false;
    FMOD::Result result = m_FMODSystem->setSoftwareFormat(m_SampleRate != 0 ? m_SampleRate : kitRate, format, 0,
                                                          kMaxInputChannels, resampler);
    // A rate the kit refuses falls back to the rate it reported itself, so an unusual setting does
    // not cost all sound.
    if (result == FMOD::kResultInvalidParam)
        result = m_FMODSystem->setSoftwareFormat(kitRate, format, 0, kMaxInputChannels, resampler);
    if (!CheckInitResult(result, kDriverCapsMessage))
        return false;

    if (!CheckInitResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
                         "FMOD failed to set software channel count ... "))
        return false;

    // A device that will not start gets a second try on the silent output. Only when that fails
    // too does the caller switch audio off.
    result = m_FMODSystem->init(m_VirtualVoiceCount, 0, NULL);
    if (result != FMOD::kResultOK)
    {
        ORVEX_ERROR("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(FMOD::kOutputNoSound);
        result = m_FMODSystem->init(m_VirtualVoiceCount, 0, NULL);
    }
    // Checked after both attempts. The code is not OK, so this returns false as well; only the
    // message is more helpful.
    if (result == FMOD::kResultOutputAllocated)
        return CheckInitResult(result, kExclusiveAccess);
    return CheckInitResult(result, kFailedToInitialize);
}

// FMOD attaches its reverb unit beside the master group, where its sound would pass by the units
// of that group. This finds the reverb among the inputs of the master head's parent and hangs it
// two levels below the head, so that it flows up through the master chain. A missing link ends the
// walk and leaves the graph as it is at that point.
void AudioManager::RerouteReverbDSPs()
{
    if (m_ChannelGroup_FMODMaster == nullptr)
        return;
    FMOD::DSP* dspMaster = nullptr;
    if (ORVEX_FMOD_CHECK(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) != FMOD::kResultOK || dspMaster == nullptr)
        return;
    FMOD::DSP* dspMasterParent = nullptr;
    if (ORVEX_FMOD_CHECK(dspMaster->getOutput(0, &dspMasterParent, NULL)) != FMOD::kResultOK ||
        dspMasterParent == nullptr)
        return;
    FMOD::DSP* dspTarget = nullptr;
    if (ORVEX_FMOD_CHECK(dspMaster->getInput(0, &dspTarget, NULL)) != FMOD::kResultOK || dspTarget == nullptr)
        return;
    // The target is replaced by its own first input, which is the second step down from the master
    // head.
    if (ORVEX_FMOD_CHECK(dspTarget->getInput(0, &dspTarget, NULL)) != FMOD::kResultOK || dspTarget == nullptr)
        return;
    int32_t numInputs = 0;
    if (ORVEX_FMOD_CHECK(dspMasterParent->getNumInputs(&numInputs)) != FMOD::kResultOK)
        return;
    for (int32_t n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if (ORVEX_FMOD_CHECK(dspMasterParent->getInput(n, &dspToBeRerouted, NULL)) != FMOD::kResultOK ||
            dspToBeRerouted == nullptr)
            return;
        char namebuf[32] = {};
        if (ORVEX_FMOD_CHECK(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)) != FMOD::kResultOK)
            return;
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // The arguments mean inputs and outputs: the unit keeps what feeds it and loses only its
        // old outputs, before it gets the new one below.
        ORVEX_FMOD_CHECK(dspToBeRerouted->disconnectAll(false, true));
        ORVEX_FMOD_CHECK(dspTarget->addInput(dspToBeRerouted, NULL));
    }
}

// Takes the kit apart from the users inwards: members, groups, master unit, clips, sound manager,
// then the system's close. Each object has to go while the system still runs. The system object
// itself stays, so that Init can start it again.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Script filters keep their bypass for the rebuild; the sources,
    // listeners, reverb zones and mixers let go of their kit objects.
    AudioCustomFilter::SaveBypassStates();
    m_Sources.ForEach([](AudioSourceMember& source) { source.ReleaseKitObjects(); });
    m_ScheduledSources.ForEach([](AudioSourceMember& source) { source.ReleaseKitObjects(); });
    m_Listeners.ForEach([](AudioListenerMember& listener) { listener.ReleaseFilterDSPs(); });
    m_ReverbZones.ForEach([](AudioReverbZoneMember& zone) { zone.ReleaseReverb(); });
    m_Mixers.ForEach([](AudioMixerMember& mixer) { mixer.ReleaseRuntime(); });

    // The array holds the addresses of the members, so the loop clears the members themselves.
    // SetVolume and ApplySettings take a null group as a sign that there is nothing to set.
    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                     &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            ORVEX_FMOD_CHECK((*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        ORVEX_FMOD_CHECK(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    // The master group was fetched from the kit, not created here, so it is forgotten and not
    // released.
    m_ChannelGroup_FMODMaster = nullptr;
    // Every clip lets go of its sounds and leaves the sound layer; the rest
    // go with the sound manager (every handle then reads empty).
    if (m_SoundManager != nullptr)
    {
        dynamic_array<Object*> clips(kMemTempAlloc);
        Object::FindObjectsOfType(SampleClip::GetTypeStatic(), clips);
        for (Object* clip : clips)
            m_SoundManager->UnloadClip(static_cast<SampleClip*>(clip));
    }
    // Deleted before the system closes, because the remaining sounds it holds belong to that
    // system.
    ORVEX_DELETE(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    ORVEX_FMOD_CHECK(m_FMODSystem->close());
}

void AudioManager::Shutdown()
{
    // The members let go of their kit objects while the system still runs,
    // then leave the lists.
    if (m_FMODSystem != nullptr)
        CloseFMOD();
    // Cleared only after CloseFMOD, which walks these lists to reach the members.
    m_ReverbZones.clear();
    m_Sources.clear();
    m_Listeners.clear();
    m_ScheduledSources.clear();
    m_Mixers.clear();
    if (m_FMODSystem != nullptr)
    {
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    // The units made from these records went with the system, so the records can go now; released
    // earlier, they could be missing under a unit still in use.
    ReleaseDefinitions();
    m_MasterDSPHandle.Release();
}

void AudioManager::ReleaseDefinitions()
{
    for (NativeEffectHandle& handle : m_EffectDefinitions)
        handle.Release();
    // Gives the storage back as well, so the capacity is 0 and the next GetNativeEffectDefinitions
    // reserves again.
    m_EffectDefinitions.clear_dealloc();
}

void AudioManager::ReloadAfterDeviceChange()
{
    if (m_FMODSystem == nullptr)
        return;
    // The sources that let go of their kit objects (playing or waiting to
    // start) are the ones that get them back; letting go takes them off
    // the lists.
    dynamic_array<AudioSourceMember*> sources(kMemTempAlloc);
    // Keeps each source once, in list order, even if it is on both lists, so that
    // RebuildKitObjects runs once for each.
    const auto collect = [&sources](AudioSourceMember& source)
    {
        if (std::find(sources.begin(), sources.end(), &source) == sources.end())
            sources.push_back(&source);
    };
    m_Sources.ForEach(collect);
    m_ScheduledSources.ForEach(collect);
    CloseFMOD();
    // The result is ignored because the pointer tests below decide: Init sets the pointer to null
    // when the output device fails, and a system that stopped later in the set-up still gets its
    // members back.
    Init();
    if (m_FMODSystem != nullptr)
    {
        // Clips stored in a file are read again, which loads their sounds
        // on the new system.
        dynamic_array<Object*> clips(kMemTempAlloc);
        Object::FindObjectsOfType(SampleClip::GetTypeStatic(), clips);
        PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
        for (Object* clip : clips)
            if (clip->IsPersistent() && store != nullptr)
                store->ReloadFromDisk(*clip);
        // Sources, listeners and reverb zones rebuild their kit objects, and
        // the script filters' units made again run as they did.
        for (AudioSourceMember* source : sources)
            source->RebuildKitObjects();
        m_Listeners.ForEach([](AudioListenerMember& listener) { listener.ApplyFilters(); });
        // The script filters' units are made again while the sources and listeners rebuild, so
        // their saved bypass can only be restored after both.
        AudioCustomFilter::RestoreBypassStates();
        m_ReverbZones.ForEach([](AudioReverbZoneMember& zone) { zone.Init(); });
    }
    // Raised even when the rebuild failed, so that the event's receivers also hear of audio that
    // has stopped.
    m_ConfigurationChangedPending = true;
    DispatchConfigurationChanged();
}

// Without a system this starts one. A changed rate, buffer size, speaker mode or voice count
// rebuilds everything, since the kit takes those only before init. A changed virtualize-effects
// setting alone is passed to the playing sources. Volume and rolloff can be set on a running
// system and follow in each case.
void AudioManager::ApplySettings()
{
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        Init();
        m_ListenerPause = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    else if (m_SampleRate != m_Applied.sampleRate || m_DSPBufferSize != m_Applied.dspBufferSize ||
             m_DefaultSpeakerMode != m_Applied.speakerMode || m_VirtualVoiceCount != m_Applied.virtualVoiceCount ||
             m_RealVoiceCount != m_Applied.realVoiceCount)
    {
        // The rebuild can lose the system, so the pointer is tested again before the volumes are
        // set.
        ReloadAfterDeviceChange();
        if (m_FMODSystem == nullptr)
            return;
    }
    else if (m_VirtualizeEffects != m_Applied.virtualizeEffects)
    {
        m_Sources.ForEach([](AudioSourceMember& source) { source.UpdateDSPActiveState(true); });
        m_Applied.virtualizeEffects = m_VirtualizeEffects;
    }

    m_CurrentVolume = m_Volume;
    // A set-up that stopped before the groups existed leaves a system
    // without them.
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        ORVEX_FMOD_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(m_CurrentVolume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        ORVEX_FMOD_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(m_CurrentVolume));
    // The first argument is FMOD's own Doppler scale. At 0 the kit shifts no pitch by itself, so
    // m_DopplerFactor does not act through this call.
    ORVEX_FMOD_CHECK(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// Sets the running volume only. m_Volume keeps the project's value, so the next ApplySettings
// returns to it. The volume is not clamped here, and without the groups m_CurrentVolume stays as
// it was.
void AudioManager::SetVolume(float volume)
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FX_UseVolume == nullptr || m_ChannelGroup_NoFX_UseVolume == nullptr)
        return;
    ORVEX_FMOD_CHECK(m_ChannelGroup_FX_UseVolume->setVolume(volume));
    ORVEX_FMOD_CHECK(m_ChannelGroup_NoFX_UseVolume->setVolume(volume));
    m_CurrentVolume = volume;
}

// Buffer size and rate are asked from the kit, so a setting of 0 shows up as the real number. The
// speaker mode and voice counts come from m_Applied. Without a system the caller gets the default
// record.
AudioConfiguration AudioManager::GetConfiguration()
{
    AudioConfiguration config;
    if (m_FMODSystem == nullptr)
        return config;
    config.speakerMode = m_Applied.speakerMode;
    config.realVoiceCount = m_Applied.realVoiceCount;
    config.virtualVoiceCount = m_Applied.virtualVoiceCount;
    ORVEX_FMOD_CHECK(m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL));
    ORVEX_FMOD_CHECK(m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL));
    return config;
}

// Rebuilds even when nothing differs. The values are clamped first, so a request for 1000 real
// voices runs with 255.
bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_SampleRate = configuration.sampleRate;
    m_RealVoiceCount = configuration.realVoiceCount;
    m_VirtualVoiceCount = configuration.virtualVoiceCount;
    CheckConsistency();
    ReloadAfterDeviceChange();
    // A system object can survive a rebuild whose init did not succeed. The update call reveals
    // that case by answering kResultUninitialized; other errors still count as success.
    return m_FMODSystem != nullptr && m_FMODSystem->update() != FMOD::kResultUninitialized;
}

void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChangedPending)
        return;
    // The flags are copied and cleared before the callbacks run, so a change made inside a
    // callback can raise them again without being wiped afterwards.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChangedPending = false;
    m_DeviceWasChanged = false;
    ++m_ConfigurationChangeDepth;
    // A callback that calls SetConfiguration comes back here through ReloadAfterDeviceChange.
    // Depths 1 and 2 still run the callbacks; depth 3 only logs, which ends the chain. The count
    // falls again on the way out, so the next change starts from 0.
    if (m_ConfigurationChangeDepth > 2)
    {
        ORVEX_ERROR("%s", kRecursionMessage);
    }
    else
    {
        GetGlobalCallbacks().audioConfigurationChanged.Invoke();
        if (GetAudioScriptHooks().invokeOnAudioConfigurationChanged != nullptr)
            GetAudioScriptHooks().invokeOnAudioConfigurationChanged(deviceWasChanged);
    }
    --m_ConfigurationChangeDepth;
}

// Devices are matched by identifier and not by index, since an index can change when devices come
// and go. True means the wanted device is in use; the change event is sent later, from
// DispatchConfigurationChanged.
bool AudioManager::SetOutputDevice(const FMOD::GUID* identifier)
{
    if (m_FMODSystem == nullptr)
        return false;
    // No identifier asks for the default, which is driver 0 in FMOD. This path raises no change
    // event.
    if (identifier == nullptr || IsZeroGUID(*identifier))
    {
        m_CurrentOutputDevice = {};
        return m_FMODSystem->setDriver(0) == FMOD::kResultOK;
    }
    int32_t driverCount = 0;
    int32_t current = -1;
    if (m_FMODSystem->getNumDrivers(&driverCount) != FMOD::kResultOK ||
        m_FMODSystem->getDriver(&current) != FMOD::kResultOK)
        return false;
    char name[64];
    FMOD::GUID guid = {};
    // Already on the wanted device: success, with no switch and no event.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &guid) == FMOD::kResultOK &&
        SameGUID(guid, *identifier))
        return true;
    for (int32_t index = 0; index < driverCount; ++index)
    {
        if (m_FMODSystem->getDriverInfo(index, name, sizeof(name), &guid) != FMOD::kResultOK ||
            !SameGUID(guid, *identifier))
            continue;
        const FMOD::Result result = m_FMODSystem->setDriver(index);
        // The device was found but would not start, so the driver used before is chosen again.
        // Other errors let the search go on.
        if (result == FMOD::kResultOutputInit)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
        if (result == FMOD::kResultOK)
        {
            // Only flags are set, since this can run inside the kit's own callback; Update sends
            // the event after the kit has returned.
            m_ConfigurationChangedPending = true;
            m_DeviceWasChanged = true;
            m_CurrentOutputDevice = *identifier;
            return true;
        }
    }
    return false;
}

// Static because the kit takes a plain function pointer; the manager is looked up through its slot
// and may be gone.
FMOD::Result AudioManager::SystemCallback(FMOD::System* system, int32_t type, void*, void* data2)
{
    if (type == FMOD::kSystemCallbackDeviceListChanged)
    {
        int32_t driverCount = 0;
        const FMOD::Result result = system->getNumDrivers(&driverCount);
        // With no device left there is nothing to switch to, so the current state is kept.
        if (result != FMOD::kResultOK || driverCount == 0)
            return result;
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return FMOD::kResultOK;
        // A copy, because SetOutputDevice writes m_CurrentOutputDevice while it still holds the
        // pointer it was given.
        const FMOD::GUID device = manager->m_CurrentOutputDevice;
        if (!manager->SetOutputDevice(&device))
        {
            ORVEX_WARNING("Default audio device was changed, but the audio system failed to initialize it (%s). "
                          "Attempting to reset sound system.",
                          FMODResultText(FMOD::kResultOutputInit));
            // The system cannot be closed from within its own callback, so the reload is left to
            // Update.
            manager->m_ReloadRequested = true;
        }
        return FMOD::kResultOK;
    }
    if (type == kSystemCallbackType7 && data2 != nullptr)
        return FMOD::kResultInvalidParam;
    return FMOD::kResultOK;
}

int32_t AudioManager::GetOutputDriverCount()
{
    int32_t count = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getNumDrivers(&count) != FMOD::kResultOK)
        return 0;
    return count;
}

void AudioManager::SetPreferredRecordDevice(const FMOD::GUID* identifier)
{
    m_PreferredRecordDevice = identifier != nullptr ? *identifier : FMOD::GUID{};
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    if (!m_Mixers.empty())
    {
        TimeManager* time = GetTimeManagerPtr();
        const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
        const float unscaled = time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
        // Each mixer picks game time or unscaled time, so one that uses the latter goes on while
        // the game is slowed or stopped. Without a time manager both are 0.
        m_Mixers.ForEach([=](AudioMixerMember& mixer) { mixer.Update(mixer.UsesUnscaledTime() ? unscaled : delta); });
    }
    // Started sources join the playing list here and so get their AudioUpdate in the same frame.
    // Listeners go before sources, which then work with this frame's listener position.
    ProcessScheduledSources();
    m_Listeners.ForEach([](AudioListenerMember& listener) { listener.UpdateHook(); });
    m_Sources.ForEach([](AudioSourceMember& source) { source.AudioUpdate(); });
    m_ReverbZones.ForEach([](AudioReverbZoneMember& zone) { zone.Update(); });

    NativeEffectHostClock& clock = GetNativeEffectHostClock();
    int32_t rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL);
    clock.sampleRate.store(rate, std::memory_order_relaxed);
    // The audio module hears every change of the player's pause state as
    // the application pause.
    clock.flags.store(kNativeEffectStateActive | (m_ApplicationPause ? kNativeEffectStatePaused : 0u),
                      std::memory_order_relaxed);

    // Comes after the members, because FMOD applies the 3D attributes they have set during its
    // update.
    ORVEX_FMOD_CHECK(m_FMODSystem->update());
    if (m_ReloadRequested)
    {
        // Cleared before the reload, so that a request raised while the system restarts is kept
        // for the next frame.
        m_ReloadRequested = false;
        ReloadAfterDeviceChange();
    }
    DispatchConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    m_Listeners.ForEach([](AudioListenerMember& listener) { listener.FixedUpdateHook(); });
    m_Sources.ForEach([](AudioSourceMember& source) { source.AudioFixedUpdate(); });
}

void AudioManager::ProcessScheduledSources()
{
    if (m_FMODSystem == nullptr || m_ScheduledSources.empty())
        return;
    // Clock and rate are read once for the whole batch, so sources scheduled with the same delay
    // start on the same sample.
    const uint64_t now = GetDSPClock();
    int32_t rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL);
    while (!m_ScheduledSources.empty())
    {
        AudioSourceMember& source = *m_ScheduledSources.front();
        // Unlinking first is what moves the loop on: each pass takes the new front of the list.
        source.m_ScheduledNode.RemoveFromList();
        const double start = source.GetScheduledStart();
        uint64_t startClock = 0;
        bool delayed = false;
        // 0 starts at once. A positive value is a DSP time in seconds, to which the paused ticks
        // that GetDSPTime subtracts are added back: at 48000 Hz with 24000 paused ticks, 2.0 gives
        // 24000 + 96000 = 120000. A negative value is a delay from now: -0.5 gives now + 24000.
        if (start != 0.0)
        {
            const uint64_t samples = static_cast<uint64_t>(static_cast<double>(rate) * (start < 0.0 ? -start : start));
            startClock = start > 0.0 ? m_AccPausedTicks + samples : now + samples;
            delayed = true;
        }
        m_Sources.push_back(source.m_PlayingNode);
        source.StartScheduled(startClock, delayed);
        // The manager may be paused at this moment, and the new channels have not heard of it yet.
        source.ApplyPauseState();
    }
}

void AudioManager::SetListenerPause(bool pause)
{
    if (pause == m_ListenerPause)
        return;
    m_ListenerPause = pause;
    UpdatePauseState();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (pause == m_ApplicationPause)
        return;
    m_ApplicationPause = pause;
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t clock = GetDSPClock();
    // The two flags are independent. Dropping one while the other holds keeps the pause going and
    // moves no ticks.
    const bool paused = m_ListenerPause || m_ApplicationPause;
    // A flag of its own marks the recorded start: a pause that begins at
    // clock 0 (right after start-up) is a pause too.
    if (paused && !m_PauseStartRecorded)
    {
        m_PauseStartTicks = clock;
        m_PauseStartRecorded = true;
    }
    else if (!paused && m_PauseStartRecorded)
    {
        // A pause from tick 100000 to 148000 adds 48000, one second at 48000 Hz, and GetDSPTime
        // goes on from the value at which it stood.
        m_AccPausedTicks += clock - m_PauseStartTicks;
        m_PauseStartTicks = 0;
        m_PauseStartRecorded = false;
    }
    m_Sources.ForEach([](AudioSourceMember& source) { source.ApplyPauseState(); });
}

uint64_t AudioManager::GetDSPClock()
{
    if (m_FMODSystem == nullptr)
        return 0;
    uint32_t high = 0;
    uint32_t low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<uint64_t>(high) << 32) | low;
}

double AudioManager::GetDSPTime()
{
    if (m_FMODSystem == nullptr)
        return 0.0;
    int32_t rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL);
    if (rate <= 0)
        return 0.0;
    // The kit's clock runs on during a pause, so the tick at which the pause began stands in for
    // it. With a start at 100000, 4000 ticks from earlier pauses and 48000 Hz, the time stays at
    // 96000 / 48000 = 2 seconds.
    const uint64_t clock = (m_ListenerPause || m_ApplicationPause) ? m_PauseStartTicks : GetDSPClock();
    return static_cast<double>(clock - m_AccPausedTicks) / static_cast<double>(rate);
}

void AudioManager::AddPlayingSource(AudioSourceMember& source)
{
    m_Sources.push_back(source.m_PlayingNode);
}

void AudioManager::RemoveSource(AudioSourceMember& source)
{
    // A source can be waiting and playing at once, so both nodes are unlinked.
    source.m_ScheduledNode.RemoveFromList();
    source.m_PlayingNode.RemoveFromList();
}

// Only records the request; ProcessScheduledSources starts the source in the next Update. The sign
// of the value chooses between an absolute time and a delay.
void AudioManager::ScheduleSource(AudioSourceMember& source, double startValue)
{
    source.SetScheduledStart(startValue);
    m_ScheduledSources.push_back(source.m_ScheduledNode);
}

void AudioManager::UnscheduleSource(AudioSourceMember& source)
{
    source.m_ScheduledNode.RemoveFromList();
}

void AudioManager::AddListener(AudioListenerMember& listener)
{
    m_Listeners.push_back(listener.m_Node);
}

void AudioManager::RemoveListener(AudioListenerMember& listener)
{
    listener.m_Node.RemoveFromList();
}

void AudioManager::AddReverbZone(AudioReverbZoneMember& zone)
{
    m_ReverbZones.push_back(zone.m_Node);
}

void AudioManager::RemoveReverbZone(AudioReverbZoneMember& zone)
{
    zone.m_Node.RemoveFromList();
}

void AudioManager::AddMixer(AudioMixerMember& mixer)
{
    // Unlike the other members, a mixer joins at the front (a linked one
    // moves there).
    mixer.m_Node.RemoveFromList();
    m_Mixers.push_front(mixer.m_Node);
}

void AudioManager::RemoveMixer(AudioMixerMember& mixer)
{
    mixer.m_Node.RemoveFromList();
}

AudioListenerMember* AudioManager::GetCurrentListener() const
{
    // AddListener appends, so the last member is the one enabled most recently.
    return m_Listeners.back();
}

// Returns 1, fixed step, when the object or one of its parents has a physics body, else 2, every
// frame.
int32_t AudioManager::GetVelocityUpdateMode(const GameObject* gameObject)
{
    // The type is looked up by name and only once. A failed search is remembered too, so a program
    // without physics does not search again.
    if (!m_RigidbodyTypeLooked)
    {
        m_RigidbodyType = FindTypeByName("Rigidbody");
        m_RigidbodyTypeLooked = true;
    }
    if (m_RigidbodyType == nullptr)
        return 2;
    // Goes up the hierarchy because a body on a parent carries its children along. The walk ends
    // at the first body or above the root.
    for (const GameObject* object = gameObject; object != nullptr;)
    {
        if (object->QueryComponentByType(*m_RigidbodyType) != nullptr)
            return 1;
        const Component* transform = object->QueryTransform();
        const Transform* parent =
            transform != nullptr ? static_cast<const Transform*>(transform)->GetParent() : nullptr;
        object = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return 2;
}

// Brings the table in line with the loaded plugins: entries are marked as absent, those found by
// name are marked as present, new ones are added and the rest are removed. Adding and removing
// move entries, so the returned pointer holds only until the next call.
NativeEffectHandle* AudioManager::GetNativeEffectDefinitions(uint32_t& count)
{
    count = 0;
    if (m_DisableAudio)
        return nullptr;
    if (m_EffectDefinitions.capacity() == 0)
        m_EffectDefinitions.reserve(kInitialDefinitionCapacity);
    // An entry without a record but with a kit effect type does not come from a plugin, so no
    // plugin can confirm it; it counts as present from the start.
    for (NativeEffectHandle& handle : m_EffectDefinitions)
        handle.present = handle.record == nullptr && handle.dspType != FMOD::kDSPTypeNone;

    const uint32_t pluginCount = GetNativePluginCount();
    for (uint32_t plugin = 0; plugin < pluginCount; ++plugin)
    {
        void* list = nullptr;
        const int32_t definitionCount = GetNativePluginAudioEffectDefinitions(plugin, &list);
        NativeEffectDefinition** definitions = static_cast<NativeEffectDefinition**>(list);
        for (int32_t i = 0; definitions != nullptr && i < definitionCount; ++i)
        {
            const NativeEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            bool found = false;
            for (NativeEffectHandle& handle : m_EffectDefinitions)
            {
                // Effects are matched by name, and the comparison is bounded by the size of the
                // name array, so it does not read past the end of that array.
                if (handle.record != nullptr &&
                    std::strncmp(handle.record->GetName(), definition->name, sizeof(definition->name)) == 0)
                {
                    handle.present = true;
                    found = true;
                    break;
                }
            }
            if (!found)
                m_EffectDefinitions.push_back(NativeEffectHandle(*definition));
        }
    }

    for (size_t i = 0; i < m_EffectDefinitions.size();)
    {
        if (m_EffectDefinitions[i].present)
        {
            ++i;
            continue;
        }
        // The last entry fills the gap, and i stays where it is because the moved entry has not
        // been checked yet. The order of the table can therefore change from call to call.
        m_EffectDefinitions[i].Release();
        m_EffectDefinitions[i] = m_EffectDefinitions.back();
        m_EffectDefinitions.pop_back();
    }
    count = static_cast<uint32_t>(m_EffectDefinitions.size());
    return count != 0 ? m_EffectDefinitions.data() : nullptr;
}

// The pointers lead into m_EffectDefinitions and hold only until the table is refreshed again, so
// they are for use at once.
dynamic_array<NativeEffectHandle*> AudioManager::GetSpatializerDefinitions()
{
    dynamic_array<NativeEffectHandle*> spatializers(kMemTempAlloc);
    uint32_t count = 0;
    NativeEffectHandle* definitions = GetNativeEffectDefinitions(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Entries for the kit's own effects have no record and therefore no flags to read.
        if (definitions[i].record != nullptr &&
            (definitions[i].record->definition.flags & kNativeEffectIsSpatializer) != 0)
            spatializers.push_back(&definitions[i]);
    }
    return spatializers;
}

// The name has to match exactly. A chosen plugin that is not loaded gives null, just as choosing
// none does.
NativeEffectHandle* AudioManager::GetSpatializerDefinition()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    dynamic_array<NativeEffectHandle*> spatializers = GetSpatializerDefinitions();
    for (NativeEffectHandle* handle : spatializers)
    {
        if (std::strcmp(handle->record->GetName(), m_SpatializerPlugin.c_str()) == 0)
            return handle;
    }
    return nullptr;
}

AudioManager* GetAudioManagerPtr()
{
    return GetManagerOfClass<AudioManager>(kAudioManagerSlot);
}

// For callers that know the manager exists: the pointer is not tested. Code that can run at
// start-up or shut-down should use GetAudioManagerPtr.
AudioManager& GetAudioManager()
{
    return *GetAudioManagerPtr();
}

bool IsAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    // A missing manager counts as disabled audio.
    return manager == nullptr || manager->IsAudioDisabled();
}
