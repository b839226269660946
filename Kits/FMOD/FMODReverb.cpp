// The kit's 3D reverbs: each is an "SFX Reverb" unit behind a send that
// every live channel feeds. The update sets each channel's send connection
// to the channel's send level (its reverb room, millibels) times the zone's
// weight at the listener (1 inside the minimum distance, falling linearly
// to 0 at the maximum) while the reverb is active, so the reverb hears the
// channels around a listener inside it; the unit plays into the output
// unit, where the engine finds it by name and moves it under the master
// group's chain.

#include <algorithm>
#include <cmath>

#include "Kits/FMOD/FMODInternal.h"

namespace FMOD
{
namespace
{
// The unit's parameters from the record: dry level silent (the send is wet
// only), room, room HF, decay time and HF ratio, reflections and their
// delay, reverb level and delay, diffusion, density, HF reference, room LF,
// LF reference.
void PushProperties(UnitImpl& unit, const ReverbProperties& p)
{
    const float values[14] = {-10000.0f,
                              static_cast<float>(p.room),
                              static_cast<float>(p.roomHF),
                              p.decayTime,
                              p.decayHFRatio,
                              static_cast<float>(p.reflections),
                              p.reflectionsDelay,
                              static_cast<float>(p.reverb),
                              p.reverbDelay,
                              p.diffusion,
                              p.density,
                              p.hfReference,
                              static_cast<float>(p.roomLF),
                              p.lfReference};
    for (int32_t i = 0; i < 14; ++i)
    {
        const DSPParameterDesc& desc = unit.description.paramDesc[i];
        unit.setParameter(i, std::clamp(std::isfinite(values[i]) ? values[i] : desc.defaultValue, desc.min, desc.max));
    }
}

float GainOfSend(int32_t millibels)
{
    return millibels <= -10000 ? 0.0f : std::pow(10.0f, std::min(millibels, 1000) / 2000.0f);
}
} // namespace

Result SystemImpl::createReverb(Reverb** out)
{
    if (out == nullptr)
        return kResultInvalidParam;
    DSP* dsp = nullptr;
    const Result result = createDSPByType(kDSPTypeSFXReverb, &dsp);
    if (result != kResultOK)
        return result;
    ReverbImpl* reverb = new ReverbImpl();
    reverb->system = this;
    reverb->unit = static_cast<UnitImpl*>(dsp);
    {
        Mutex::AutoLock lock(graphLock);
        reverb->send = NewUnit(kDSPTypeMixer);
        std::strcpy(reverb->send->description.name, "Reverb send");
        Connect(reverb->send, reverb->unit, 1.0f);
        Connect(reverb->unit, m_Output0, 1.0f);
        m_Reverbs.push_back(reverb);
    }
    *out = reverb;
    return kResultOK;
}

void SystemImpl::UpdateReverbSends()
{
    if (m_Reverbs.empty())
        return;
    Mutex::AutoLock lock(graphLock);
    for (ReverbImpl* reverb : m_Reverbs)
    {
        const float weight = reverb->active ? reverb->Weight(m_Listener[0]) : 0.0f;
        for (ChannelImpl* channel : m_Channels)
        {
            if (!channel->Live() || channel->unit == nullptr)
                continue;
            const float mix = weight * GainOfSend(channel->reverb.room);
            ConnectionImpl* found = nullptr;
            for (ConnectionImpl* connection : channel->unit->outputs)
                if (connection->output == reverb->send)
                    found = connection;
            if (found == nullptr)
            {
                if (mix == 0.0f)
                    continue;
                found = Connect(channel->unit, reverb->send, 0.0f);
            }
            found->mix.store(mix, std::memory_order_relaxed);
        }
    }
}

void SystemImpl::DropReverb(ReverbImpl* reverb)
{
    Mutex::AutoLock lock(graphLock);
    m_Reverbs.erase(std::remove(m_Reverbs.begin(), m_Reverbs.end(), reverb), m_Reverbs.end());
    for (UnitImpl* unit : {reverb->send, reverb->unit})
    {
        while (!unit->inputs.empty())
            Disconnect(unit->inputs.back());
        while (!unit->outputs.empty())
            Disconnect(unit->outputs.back());
    }
    UnlinkUnit(reverb->send);
    FreeUnit(reverb->send);
}

Result ReverbImpl::release()
{
    system->DropReverb(this);
    // The effect unit goes as any unit does (its release callback last).
    unit->release();
    delete this;
    return kResultOK;
}

Result ReverbImpl::set3DAttributes(const Vector* at, float minimum, float maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) ||
        (at != nullptr && (!std::isfinite(at->x) || !std::isfinite(at->y) || !std::isfinite(at->z))))
        return kResultInvalidFloat;
    if (at != nullptr)
        position = *at;
    minDistance = std::max(minimum, 0.0f);
    maxDistance = std::max(maximum, minDistance);
    return kResultOK;
}

Result ReverbImpl::get3DAttributes(Vector* at, float* minimum, float* maximum)
{
    if (at != nullptr)
        *at = position;
    if (minimum != nullptr)
        *minimum = minDistance;
    if (maximum != nullptr)
        *maximum = maxDistance;
    return kResultOK;
}

Result ReverbImpl::setProperties(const ReverbProperties* record)
{
    if (record == nullptr)
        return kResultInvalidParam;
    properties = *record;
    PushProperties(*unit, properties);
    return kResultOK;
}

Result ReverbImpl::getProperties(ReverbProperties* record)
{
    if (record == nullptr)
        return kResultInvalidParam;
    *record = properties;
    return kResultOK;
}

Result ReverbImpl::setActive(bool value)
{
    active = value;
    return kResultOK;
}

Result ReverbImpl::getActive(bool* value)
{
    if (value == nullptr)
        return kResultInvalidParam;
    *value = active;
    return kResultOK;
}

float ReverbImpl::Weight(const Vector& listener) const
{
    const float dx = listener.x - position.x, dy = listener.y - position.y, dz = listener.z - position.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= minDistance)
        return 1.0f;
    if (distance >= maxDistance)
        return 0.0f;
    return (maxDistance - distance) / (maxDistance - minDistance);
}
} // namespace FMOD
