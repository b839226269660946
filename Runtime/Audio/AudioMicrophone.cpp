// The audio manager's microphone: the recording drivers by name and the
// recording into a clip made for it (a mono open-user sample that the kit
// fills while it records).

#include <cstdio>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Log/LogMessage.h"

namespace
{
// The kit's own limit of a sound's length in bytes.
constexpr uint64_t kMaxRecordingBytes = UINT32_MAX;

void ReportRecording(const char* message, FMOD::Result result)
{
    ORVEX_ERROR("%s. result=%d (%s)", message, static_cast<int>(result), FMODResultText(result));
}

// The whole structure is compared byte by byte, so two identifiers match only when all their
// fields do.
bool SameGuid(const FMOD::GUID& a, const FMOD::GUID& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool HasName(const dynamic_array<CoreString>& names, const CoreString& name)
{
    for (const CoreString& known : names)
        if (known == name)
            return true;
    return false;
}
} // namespace

// Rebuilds the cached name list from the kit and answers a copy of it. Without a kit system, or
// when the driver count cannot be read, the list stays empty, so old names do not survive a failed
// listing.
dynamic_array<CoreString> AudioManager::GetRecordDevices()
{
    m_RecordDeviceNames.clear();
    if (m_FMODSystem == nullptr)
        return m_RecordDeviceNames;
    int32_t count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != FMOD::kResultOK)
        return m_RecordDeviceNames;
    for (int32_t i = 0; i < count; ++i)
    {
        // The zeroed 256-byte buffer is offered to the kit as 255 bytes, which leaves room for a
        // terminator.
        char name[256] = {};
        FMOD::GUID guid = {};
        m_FMODSystem->getRecordDriverInfo(i, name, 255, &guid);
        CoreString unique(name);
        // Counts up until the name is free in the list built so far. Three drivers called "Mic"
        // become "Mic", "Mic 1" and "Mic 2"; drivers "Mic", "Mic 1", "Mic" also end with "Mic 2",
        // because "Mic 1" is already taken.
        for (int32_t suffix = 1; HasName(m_RecordDeviceNames, unique); ++suffix)
        {
            char numbered[280];
            std::snprintf(numbered, sizeof(numbered), "%s %i", name, suffix);
            unique = CoreString(numbered);
        }
        // One entry is added per driver whatever getRecordDriverInfo answered, which keeps the
        // position in the list equal to the driver index that GetRecordDeviceIndex returns.
        m_RecordDeviceNames.push_back(unique);
    }
    return m_RecordDeviceNames;
}

// Looks the name up in the cached list first, then falls back to the preferred device by
// identifier, and last to driver 0. A null name is searched as an empty one.
int32_t AudioManager::GetRecordDeviceIndex(const char* name)
{
    if (m_FMODSystem == nullptr)
        return -1;
    // The list is filled here only when it is empty; otherwise the names come from the last
    // GetRecordDevices call, including its numbered suffixes.
    if (m_RecordDeviceNames.empty())
        GetRecordDevices();
    const CoreString wanted(name != nullptr ? name : "");
    for (size_t i = 0; i < m_RecordDeviceNames.size(); ++i)
        if (m_RecordDeviceNames[i] == wanted)
            return static_cast<int32_t>(i);
    int32_t count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != FMOD::kResultOK)
        return 0;
    const FMOD::GUID none = {};
    // A preference still at its zeroed default answers driver 0 without querying the drivers.
    if (SameGuid(m_PreferredRecordDevice, none))
        return 0;
    for (int32_t i = 0; i < count; ++i)
    {
        FMOD::GUID guid = {};
        char ignored[256];
        if (m_FMODSystem->getRecordDriverInfo(i, ignored, 255, &guid) == FMOD::kResultOK &&
            SameGuid(guid, m_PreferredRecordDevice))
            return i;
    }
    return 0;
}

// Picks a sample format the driver supports, sizes a mono buffer for the whole recording and
// creates an empty sound of that size. Answers null after logging when the driver, the size or the
// creation fails.
SoundHandle::Instance* AudioManager::CreateRecordingSound(int32_t device, int32_t lengthSeconds, int32_t frequency,
                                                          AudioClip* clip)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return nullptr;
    uint32_t caps = 0;
    int32_t minFrequency = 0, maxFrequency = 0;
    FMOD::Result result = m_FMODSystem->getRecordDriverCaps(device, &caps, &minFrequency, &maxFrequency);
    if (result != FMOD::kResultOK)
    {
        ReportRecording("Failed to get record driver caps", result);
        return nullptr;
    }
    // PCM16 is the first choice and also what remains when the driver reports none of the tested
    // formats. A driver offering both PCM16 and float therefore records in PCM16.
    FMOD::SampleFormat format = FMOD::kSampleFormatPCM16;
    uint32_t bytesPerSample = 2;
    if (caps & FMOD::kCapsOutputFormatPCM16)
        ;
    else if (caps & FMOD::kCapsOutputFormatPCM8)
        format = FMOD::kSampleFormatPCM8, bytesPerSample = 1;
    else if (caps & FMOD::kCapsOutputFormatPCM24)
        format = FMOD::kSampleFormatPCM24, bytesPerSample = 3;
    else if (caps & FMOD::kCapsOutputFormatPCM32)
        format = FMOD::kSampleFormatPCM32, bytesPerSample = 4;
    else if (caps & FMOD::kCapsOutputFormatFloat)
        format = FMOD::kSampleFormatFloat, bytesPerSample = 4;
    // Computed wide: a length the kit's 32-bit description cannot hold is
    // refused like a failed creation.
    const uint64_t bytes = uint64_t(bytesPerSample) * uint64_t(lengthSeconds) * uint64_t(frequency);
    // Ten seconds at 44100 Hz in PCM16 need 2 * 10 * 44100 = 882000 bytes. At 48000 Hz in PCM16,
    // 44739 seconds still fit in 32 bits and 44740 do not. The sign tests matter because a
    // negative value converts to a huge unsigned one.
    if (lengthSeconds <= 0 || frequency <= 0 || bytes > kMaxRecordingBytes)
    {
        ReportRecording("Failed to create sound clip for recording", FMOD::kResultInvalidParam);
        return nullptr;
    }
    FMOD::CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.numChannels = 1;
    info.defaultFrequency = frequency;
    info.format = format;
    info.length = static_cast<uint32_t>(bytes);
    SoundHandle::Instance* instance = nullptr;
    result = m_SoundManager->CreateFMODSound(
        &instance, nullptr, FMOD::kModeOpenUser | FMOD::kModeSoftware | FMOD::kMode3D, clip, 0, 0, &info);
    if (result != FMOD::kResultOK)
    {
        ReportRecording("Failed to create sound clip for recording", result);
        return nullptr;
    }
    return instance;
}

// Checks the arguments before producing the clip, then creates the sound, starts the recording and
// only then hands the sound to the clip. Each failure after the clip exists must destroy what was
// made so far.
int32_t AudioManager::StartMicrophone(int32_t device, bool loop, int32_t lengthSeconds, int32_t frequency)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return 0;
    if (lengthSeconds <= 0)
    {
        ORVEX_ERROR("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency <= 0)
    {
        ORVEX_ERROR("Frequency must be greater than zero (0)");
        return 0;
    }
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    clip->Reset();
    SoundHandle::Instance* instance = CreateRecordingSound(device, lengthSeconds, frequency, clip);
    if (instance == nullptr)
    {
        DestroyAndFreeObject(clip);
        return 0;
    }
    // Recording must write into the sound that holds the samples: m_FSB when the instance has one,
    // else m_Sound.
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    const FMOD::Result result = m_FMODSystem->recordStart(device, sound, loop);
    if (result != FMOD::kResultOK)
    {
        // The clip has not received the instance yet, so it is destroyed separately, and before
        // the clip it was created for.
        DestroySoundInstance(instance);
        DestroyAndFreeObject(clip);
        ReportRecording("Starting Microphone failed", result);
        return 0;
    }
    clip->InitRecordingClip(instance);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

// True means that a stop was requested: a kit error is only logged and does not change the answer.
bool AudioManager::StopRecording(int32_t device)
{
    if (m_FMODSystem == nullptr)
        return false;
    ORVEX_FMOD_CHECK(m_FMODSystem->recordStop(device));
    return true;
}

// The kit's result is not examined; the answer starts as false, which is also what a missing kit
// system gives.
bool AudioManager::IsRecording(int32_t device)
{
    bool recording = false;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->isRecording(device, &recording);
    return recording;
}

int32_t AudioManager::GetRecordPosition(int32_t device)
{
    uint32_t position = 0;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->getRecordPosition(device, &position);
    return static_cast<int32_t>(position);
}

// Both limits are zeroed first, so a caller without a kit system reads 0 and 0 along with the
// false result.
bool AudioManager::GetRecordDeviceCaps(int32_t device, int32_t& minFrequency, int32_t& maxFrequency)
{
    minFrequency = maxFrequency = 0;
    if (m_FMODSystem == nullptr)
        return false;
    uint32_t caps = 0;
    const FMOD::Result result = m_FMODSystem->getRecordDriverCaps(device, &caps, &minFrequency, &maxFrequency);
    if (result != FMOD::kResultOK)
    {
        ReportRecording("Failed to get record driver caps", result);
        return false;
    }
    return true;
}
