#include "Runtime/Audio/AudioCustomFilter.h"

#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptHooks.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/ObjectModel/Behaviour.h"

namespace
{
// Every script filter's block goes through one array, under one lock.
Mutex& FilterLock()
{
    static Mutex lock;
    return lock;
}
dynamic_array<float>& FilterArray()
{
    static dynamic_array<float> array(kMemAudio);
    return array;
}

// Every record alive, for the kit's tear-down and rebuild.
List<AudioCustomFilter>& Records()
{
    static List<AudioCustomFilter> records;
    return records;
}

FMOD::Result FilterCheck(FMOD::Result result, int32_t line, const char* text)
{
    return CheckFMODResult(result, "Runtime/Audio/AudioCustomFilter", line, text);
}

// The record's own description: the unit runs at its input's channel count.
FMOD::DSPDescription Description(AudioCustomFilter* filter)
{
    FMOD::DSPDescription description = {};
    std::strncpy(description.name, "Script filter", sizeof(description.name) - 1);
    description.channels = 0;
    description.read = &AudioCustomFilter::ReadCallback;
    description.userData = filter;
    return description;
}

} // namespace

AudioCustomFilter::AudioCustomFilter(Behaviour& behaviour) : m_Behaviour(behaviour), m_Node(this)
{
    Records().push_back(m_Node);
}

AudioCustomFilter::~AudioCustomFilter()
{
    Release();
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    const AudioScriptHooks& hooks = GetAudioScriptHooks();
    m_Domain = hooks.getCurrentDomain != nullptr ? hooks.getCurrentDomain() : nullptr;
    m_Invoke = hooks.invokeFilterRead;
    if (m_DSP != nullptr)
        return;
    const FMOD::DSPDescription description = Description(this);
    if (FilterCheck(manager->GetFMODSystem()->createDSP(&description, &m_DSP), __LINE__,
                    "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)") != FMOD::kResultOK)
    {
        m_DSP = nullptr;
        return;
    }
    // The behaviour's enable turns a new unit on. A unit made again after a
    // tear-down has no enable coming: it runs as it did before, unless its
    // behaviour was disabled meanwhile (which could not reach a missing unit).
    SetBypass(m_BypassSaved ? m_SavedBypassState || !m_Behaviour.GetEnabled() : true);
}

void AudioCustomFilter::SaveBypassStates()
{
    Records().ForEach(
        [](AudioCustomFilter& filter)
        {
            if (filter.m_DSP == nullptr)
                return;
            filter.m_BypassSaved = FilterCheck(filter.m_DSP->getBypass(&filter.m_SavedBypassState), __LINE__,
                                               "result = dsp->getBypass(&customFilter->m_SavedBypassState)") ==
                                   FMOD::kResultOK;
        });
}

void AudioCustomFilter::RestoreBypassStates()
{
    Records().ForEach(
        [](AudioCustomFilter& filter)
        {
            if (filter.m_DSP != nullptr && filter.m_BypassSaved)
                filter.SetBypass(filter.m_SavedBypassState);
        });
}

FMOD::DSP* AudioCustomFilter::GetDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::SetBypass(bool bypass)
{
    // A bypass set now replaces the one kept across a tear-down.
    m_BypassSaved = false;
    m_Enabled.store(!bypass, std::memory_order_release);
    if (m_DSP != nullptr)
        m_DSP->setBypass(bypass);
}

void AudioCustomFilter::Release()
{
    if (m_DSP == nullptr)
        return;
    // The kit's release returns once the mixer has left the unit.
    FilterCheck(m_DSP->release(), __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

FMOD::Result AudioCustomFilter::ReadCallback(FMOD::DSPState* state, float* in, float* out, uint32_t length,
                                             int32_t inChannels, int32_t)
{
    void* userData = nullptr;
    state->instance->getUserData(&userData);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    // A disabled behaviour leaves the output as it is (its unit passes the
    // input on).
    if (filter == nullptr || !filter->m_Enabled.load(std::memory_order_acquire) || filter->m_Invoke == nullptr)
        return FMOD::kResultUnsupported;
    const uint32_t count = length * static_cast<uint32_t>(inChannels > 0 ? inChannels : 0);
    filter->m_InCallback.store(true, std::memory_order_release);
    FMOD::Result result = FMOD::kResultOK;
    {
        Mutex::AutoLock lock(FilterLock());
        dynamic_array<float>& array = FilterArray();
        if (array.size() != count)
            array.resize_uninitialized(count);
        std::memcpy(array.data(), in, size_t(count) * sizeof(float));
        if (filter->m_Invoke(&filter->m_Behaviour, filter->m_Domain, array.data(), count, inChannels))
            std::memcpy(out, array.data(), size_t(count) * sizeof(float));
        else
            result = FMOD::kResultUnsupported;
    }
    filter->m_InCallback.store(false, std::memory_order_release);
    return result;
}

AudioCustomFilter* GetCustomFilterOfDSP(FMOD::DSP* dsp)
{
    if (dsp == nullptr)
        return nullptr;
    FMOD::DSPType type = FMOD::kDSPTypeMixer;
    char name[32] = {};
    if (dsp->getType(&type) != FMOD::kResultOK || type != FMOD::kDSPTypeUnknown ||
        dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr) != FMOD::kResultOK ||
        std::strcmp(name, "Script filter") != 0)
        return nullptr;
    void* userData = nullptr;
    dsp->getUserData(&userData);
    return static_cast<AudioCustomFilter*>(userData);
}
