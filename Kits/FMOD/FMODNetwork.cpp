// The DSP network's objects: units, connections and channel groups. Structural changes take the
// system's graph lock, so the mixer never sees a half-made change and a unit
// unlinked here is out of every later pass.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/FMOD/FMODInternal.h"

namespace FMOD
{
namespace
{
// True when `from` is reached by walking `to`'s inputs (adding `from` as an
// input of `to` would then close a loop).
bool FeedsInto(const UnitImpl* to, const UnitImpl* from)
{
    // A unit counts as feeding itself, so adding a unit as its own input is refused as a cycle
    // too.
    if (to == from)
        return true;
    // The walk goes upstream with no record of visited units, so it ends only because the graph is
    // already free of loops. With A feeding B, A.addInput(B) walks B's inputs, meets A and is
    // refused.
    for (const ConnectionImpl* connection : to->inputs)
        if (FeedsInto(connection->input, from))
            return true;
    return false;
}

// Relaxed order makes the one value atomic but publishes nothing else written before it, so this
// suits settings that stand alone. A group of values that must change together needs the graph
// lock instead.
template<typename T>
Result Store(std::atomic<T>& field, T value)
{
    field.store(value, std::memory_order_relaxed);
    return kResultOK;
}

template<typename T>
Result Load(const std::atomic<T>& field, T* out)
{
    if (out == nullptr)
        return kResultInvalidParam;
    *out = field.load(std::memory_order_relaxed);
    return kResultOK;
}

// A NaN or infinity leaves the old value in place. Letting one in would carry it on through the
// products taken in UnitImpl::remove and GroupImpl::Audibility.
Result StoreFinite(std::atomic<float>& field, float value)
{
    if (!std::isfinite(value))
        return kResultInvalidFloat;
    return Store(field, value);
}
} // namespace

// ---- connections

Result ConnectionImpl::setMix(float volume)
{
    return StoreFinite(mix, volume);
}

Result ConnectionImpl::getMix(float* volume)
{
    return Load(mix, volume);
}

Result ConnectionImpl::getInput(DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParam;
    *dsp = input;
    return kResultOK;
}

Result ConnectionImpl::getOutput(DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParam;
    *dsp = output;
    return kResultOK;
}

// ---- units

Result UnitImpl::release()
{
    // Never from inside a callback of the mix: the pass still holds the unit.
    if (InMixerPass())
        return kResultUnsupported;
    // A group's base unit goes with its group: GroupImpl::release unlinks and frees it itself.
    if (baseOf != nullptr)
        return kResultInvalidParam;
    {
        // remove takes the graph lock again while it is held here, so the mutex has to be
        // recursive. The inner scope lets the lock go before the release callback runs, so that
        // callback does not hold up threads waiting for the graph.
        Mutex::AutoLock lock(system->graphLock);
        // A unit inside a chain (a group's head, or between two units) is
        // taken out as remove does, so the chain closes over it.
        if (headOf != nullptr || (!inputs.empty() && !outputs.empty()))
            remove();
        system->UnlinkUnit(this);
    }
    // The mixer has left the unit (it mixes under the lock taken above) and
    // can no longer reach it, so the release callback is the last one.
    if (description.release != nullptr)
        description.release(&state);
    // The callback above still needs the unit's state, so freeing comes after it. Treat the unit
    // as gone once FreeUnit has been called.
    Mutex::AutoLock lock(system->graphLock);
    system->FreeUnit(this);
    return kResultOK;
}

Result UnitImpl::getSystemObject(System** out)
{
    if (out == nullptr)
        return kResultInvalidParam;
    *out = system;
    return kResultOK;
}

Result UnitImpl::addInput(DSP* target, DSPConnection** connection)
{
    UnitImpl* input = static_cast<UnitImpl*>(target);
    if (input == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    // The check and the connection share one hold of the lock. Otherwise two threads adding A to B
    // and B to A could both pass the check and close a loop together.
    if (FeedsInto(input, this))
        return kResultCycle;
    ConnectionImpl* created = system->Connect(input, this, 1.0f);
    if (connection != nullptr)
        *connection = created;
    return kResultOK;
}

// Inputs keep their order. GroupImpl::addDSP puts the unit below at index 0, so following getInput
// (0) from a group's head walks down its chain to the base. Either out pointer may be null.
Result UnitImpl::getInput(int32_t index, DSP** input, DSPConnection** connection)
{
    Mutex::AutoLock lock(system->graphLock);
    if (index < 0 || index >= static_cast<int32_t>(inputs.size()))
        return kResultInvalidParam;
    ConnectionImpl* found = inputs[static_cast<size_t>(index)];
    if (input != nullptr)
        *input = found->input;
    if (connection != nullptr)
        *connection = found;
    return kResultOK;
}

Result UnitImpl::getOutput(int32_t index, DSP** output, DSPConnection** connection)
{
    Mutex::AutoLock lock(system->graphLock);
    if (index < 0 || index >= static_cast<int32_t>(outputs.size()))
        return kResultInvalidParam;
    ConnectionImpl* found = outputs[static_cast<size_t>(index)];
    if (output != nullptr)
        *output = found->output;
    if (connection != nullptr)
        *connection = found;
    return kResultOK;
}

Result UnitImpl::getNumInputs(int32_t* numInputs)
{
    if (numInputs == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    *numInputs = static_cast<int32_t>(inputs.size());
    return kResultOK;
}

Result UnitImpl::getNumOutputs(int32_t* numOutputs)
{
    if (numOutputs == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    *numOutputs = static_cast<int32_t>(outputs.size());
    return kResultOK;
}

Result UnitImpl::disconnectAll(bool disconnectInputs, bool disconnectOutputs)
{
    Mutex::AutoLock lock(system->graphLock);
    // The list is read afresh on each turn because Disconnect shortens it; holding an iterator
    // across the call would not do.
    while (disconnectInputs && !inputs.empty())
        system->Disconnect(inputs.back());
    while (disconnectOutputs && !outputs.empty())
        system->Disconnect(outputs.back());
    return kResultOK;
}

Result UnitImpl::remove()
{
    if (InMixerPass())
        return kResultUnsupported;
    if (baseOf != nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    // Every input feeds every output directly, at the product of the two mixes.
    std::vector<ConnectionImpl*> ins = inputs;
    // Two inputs and two outputs give four new connections, and with either side empty none is
    // made. An input at 0.5 and an output at 0.8 become one connection at 0.4, so the level along
    // the path stays the same.
    std::vector<ConnectionImpl*> outs = outputs;
    for (ConnectionImpl* in : ins)
        for (ConnectionImpl* out : outs)
            system->Connect(in->input, out->output,
                            in->mix.load(std::memory_order_relaxed) * out->mix.load(std::memory_order_relaxed));
    // A removed head hands its place to the unit below it, which is the first input (see addDSP),
    // or to the group's base when it has no inputs. This has to come before the disconnecting
    // below, since it reads the new head through a connection that is still there.
    if (headOf != nullptr)
    {
        GroupImpl* group = headOf;
        headOf = nullptr;
        UnitImpl* below = ins.empty() ? group->base : ins.front()->input;
        below->headOf = group;
        group->head = below;
    }
    while (!inputs.empty())
        system->Disconnect(inputs.back());
    while (!outputs.empty())
        system->Disconnect(outputs.back());
    return kResultOK;
}

Result UnitImpl::setBypass(bool value)
{
    return Store(bypass, value);
}

Result UnitImpl::getBypass(bool* value)
{
    return Load(bypass, value);
}

Result UnitImpl::setActive(bool value)
{
    return Store(active, value);
}

Result UnitImpl::getActive(bool* value)
{
    return Load(active, value);
}

Result UnitImpl::setParameter(int32_t index, float value)
{
    // NaN is refused first because it compares false with both bounds and would slip through the
    // range test further down.
    if (!std::isfinite(value))
        return kResultInvalidFloat;
    if (index < 0 || index >= static_cast<int32_t>(parameters.size()))
        return kResultInvalidParam;
    // The index was checked against the stored values, so description.paramDesc must hold an entry
    // for each of them. Both bounds are themselves allowed.
    const DSPParameterDesc& desc = description.paramDesc[index];
    if (value < desc.min || value > desc.max)
        return kResultInvalidParam;
    // Under the graph lock: the callback never runs beside the unit's read.
    Mutex::AutoLock lock(system->graphLock);
    // The unit's callback hears the value first and may refuse it; the stored value then stays as
    // it was.
    if (description.setParameter != nullptr)
    {
        Result result = description.setParameter(&state, index, value);
        if (result != kResultOK)
            return result;
    }
    parameters[static_cast<size_t>(index)] = value;
    return kResultOK;
}

Result UnitImpl::getParameter(int32_t index, float* value, char* valueText, int32_t valueTextLength)
{
    if (index < 0 || index >= static_cast<int32_t>(parameters.size()))
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    float current = parameters[static_cast<size_t>(index)];
    // The stored value is the default answer. A callback may replace it and write a text of its
    // own into this buffer; without a callback the text comes back empty.
    char text[32] = {};
    if (description.getParameter != nullptr)
    {
        Result result = description.getParameter(&state, index, &current, text);
        if (result != kResultOK)
            return result;
    }
    if (value != nullptr)
        *value = current;
    if (valueText != nullptr && valueTextLength > 0)
    {
        // The last byte is forced to zero so that strlen stays inside the buffer even if the
        // callback filled it. The copy is cut to the caller's length: "12.5" into 4 bytes gives
        // "12." and the terminator.
        text[sizeof(text) - 1] = 0;
        size_t n = std::min(static_cast<size_t>(valueTextLength - 1), std::strlen(text));
        std::memcpy(valueText, text, n);
        valueText[n] = 0;
    }
    return kResultOK;
}

Result UnitImpl::getNumParameters(int32_t* numParameters)
{
    if (numParameters == nullptr)
        return kResultInvalidParam;
    *numParameters = static_cast<int32_t>(parameters.size());
    return kResultOK;
}

// The whole name array is copied, whatever the length of the text in it, so the caller's buffer
// must have room for sizeof(description.name) bytes. Null out pointers are skipped.
Result UnitImpl::getInfo(char* name, uint32_t* version, int32_t* channels, int32_t* configWidth, int32_t* configHeight)
{
    if (name != nullptr)
        std::memcpy(name, description.name, sizeof(description.name));
    if (version != nullptr)
        *version = kFMODKitVersion;
    if (channels != nullptr)
        *channels = description.channels;
    if (configWidth != nullptr)
        *configWidth = 0;
    if (configHeight != nullptr)
        *configHeight = 0;
    return kResultOK;
}

Result UnitImpl::getType(DSPType* out)
{
    if (out == nullptr)
        return kResultInvalidParam;
    *out = type;
    return kResultOK;
}

Result UnitImpl::setUserData(void* value)
{
    userData = value;
    return kResultOK;
}

Result UnitImpl::getUserData(void** value)
{
    if (value == nullptr)
        return kResultInvalidParam;
    *value = userData;
    return kResultOK;
}

// ---- channel groups

Result GroupImpl::release()
{
    if (parent == nullptr)
        return kResultInvalidParam; // the master group lives as long as the system
    if (InMixerPass())
        return kResultUnsupported;
    // The loop below runs over a copy because addGroup takes each child out of this group's own
    // list as it moves it.
    Mutex::AutoLock lock(system->graphLock);
    // Child groups move up to this group's parent; channels stop.
    for (GroupImpl* child : std::vector<GroupImpl*>(children))
        parent->addGroup(child);
    // Again a copy, so the loop stays valid if stopping a channel takes it out of the list.
    for (ChannelImpl* channel : std::vector<ChannelImpl*>(channels))
        channel->stop();
    // The moved children are now in this same list, and erasing by value takes out this group
    // alone.
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    // Units added with addDSP stay the caller's, taken out of the chain.
    while (head != base)
        static_cast<UnitImpl*>(head)->remove();
    // By now the loop above has brought the head down to the base: each remove hands the head to
    // the unit below. The base itself refuses remove and release, so it is unlinked and freed
    // directly.
    system->UnlinkUnit(base);
    system->FreeUnit(base);
    // This comes last, and no member is read after it. The lock still held belongs to the system,
    // not to the group.
    system->DropGroup(this);
    return kResultOK;
}

Result GroupImpl::addGroup(ChannelGroup* group)
{
    GroupImpl* child = static_cast<GroupImpl*>(group);
    if (child == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    // The walk starts at this group, so adding a group to itself is refused along with adding one
    // of its ancestors.
    for (GroupImpl* up = this; up != nullptr; up = up->parent)
        if (up == child)
            return kResultCycle;
    if (child->parent != nullptr)
    {
        // Only the connections into the old parent's base are cut; others leaving the child's head
        // stay. The copy is needed because Disconnect edits the list.
        for (ConnectionImpl* connection : std::vector<ConnectionImpl*>(child->head->outputs))
            if (connection->output == child->parent->base)
                system->Disconnect(connection);
        auto& siblings = child->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    // A group added again to its present parent was erased from the list just above, so it moves
    // to the end and is not listed twice.
    child->parent = this;
    children.push_back(child);
    system->Connect(child->head, base, 1.0f);
    return kResultOK;
}

// Puts the unit on top of the chain as the new head. Units that already serve as a base, a head or
// a channel's own unit are refused, since each of those has a fixed place in the network.
Result GroupImpl::addDSP(DSP* dsp, DSPConnection** connection)
{
    UnitImpl* unit = static_cast<UnitImpl*>(dsp);
    if (unit == nullptr || unit->baseOf != nullptr || unit->headOf != nullptr || unit->channel != nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    // Only the outputs are dropped. Inputs the caller gave the unit stay and mix in beside the
    // chain.
    while (!unit->outputs.empty())
        system->Disconnect(unit->outputs.back());
    // The unit takes the head's place: the head's outputs now leave the unit.
    UnitImpl* old = head;
    for (ConnectionImpl* out : std::vector<ConnectionImpl*>(old->outputs))
    {
        // The mix moves along with the connection. A base feeding its parent at 0.5 ends up
        // feeding the new unit at 1.0, which feeds the parent at 0.5, so the group's level does
        // not change.
        system->Connect(unit, out->output, out->mix.load(std::memory_order_relaxed));
        system->Disconnect(out);
    }
    // The unit below comes first among the unit's inputs (getInput (0)).
    ConnectionImpl* created = system->Connect(old, unit, 1.0f);
    // Connect puts the new input last; the rotation brings it to the front and keeps the order of
    // the rest: {x, y, old} becomes {old, x, y}. UnitImpl::remove relies on this when it picks the
    // next head from the first input.
    std::rotate(unit->inputs.begin(), unit->inputs.end() - 1, unit->inputs.end());
    // The group's head and the unit's headOf mirror each other, so all three assignments belong
    // together under the lock.
    old->headOf = nullptr;
    unit->headOf = this;
    head = unit;
    if (connection != nullptr)
        *connection = created;
    return kResultOK;
}

Result GroupImpl::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    *dsp = head;
    return kResultOK;
}

Result GroupImpl::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return kResultInvalidParam;
    *group = parent;
    return kResultOK;
}

Result GroupImpl::getNumGroups(int32_t* numGroups)
{
    if (numGroups == nullptr)
        return kResultInvalidParam;
    *numGroups = static_cast<int32_t>(children.size());
    return kResultOK;
}

Result GroupImpl::getGroup(int32_t index, ChannelGroup** group)
{
    if (group == nullptr || index < 0 || index >= static_cast<int32_t>(children.size()))
        return kResultInvalidParam;
    *group = children[static_cast<size_t>(index)];
    return kResultOK;
}

Result GroupImpl::getNumChannels(int32_t* numChannels)
{
    if (numChannels == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    *numChannels = static_cast<int32_t>(channels.size());
    return kResultOK;
}

Result GroupImpl::getChannel(int32_t index, Channel** channel)
{
    Mutex::AutoLock lock(system->graphLock);
    if (channel == nullptr || index < 0 || index >= static_cast<int32_t>(channels.size()))
        return kResultInvalidParam;
    *channel = channels[static_cast<size_t>(index)];
    return kResultOK;
}

Result GroupImpl::getName(char* out, int32_t nameLength)
{
    if (out == nullptr || nameLength <= 0)
        return kResultInvalidParam;
    // The name is cut to leave room for the terminator: "master" into 4 bytes gives "mas".
    size_t n = std::min(static_cast<size_t>(nameLength - 1), name.size());
    std::memcpy(out, name.data(), n);
    out[n] = 0;
    return kResultOK;
}

Result GroupImpl::setVolume(float value)
{
    return StoreFinite(volume, value);
}

Result GroupImpl::getVolume(float* value)
{
    return Load(volume, value);
}

Result GroupImpl::setPitch(float value)
{
    // Only finite negatives are answered here. NaN and both infinities fall through to
    // StoreFinite, which answers kResultInvalidFloat. Zero is accepted.
    if (std::isfinite(value) && value < 0.0f)
        return kResultInvalidParam;
    return StoreFinite(pitch, value);
}

Result GroupImpl::getPitch(float* value)
{
    return Load(pitch, value);
}

Result GroupImpl::setMute(bool value)
{
    return Store(mute, value);
}

Result GroupImpl::getMute(bool* value)
{
    return Load(mute, value);
}

Result GroupImpl::setAudibilityFactor(float value)
{
    return StoreFinite(audibility, value);
}

Result GroupImpl::getAudibilityFactor(float* value)
{
    return Load(audibility, value);
}

float GroupImpl::Audibility() const
{
    // The factors multiply up to the master group: 0.5 here inside a parent at 0.8, under a master
    // at 1, gives 0.4.
    float value = 1.0f;
    for (const GroupImpl* up = this; up != nullptr; up = up->parent)
        value *= up->audibility.load(std::memory_order_relaxed);
    return value;
}

Result GroupImpl::getWaveData(float* wave, int32_t numValues, int32_t channelOffset)
{
    // The lock keeps both the choice of head and its history still while the samples are copied.
    // After addDSP or remove the data comes from whichever unit is the head then.
    Mutex::AutoLock lock(system->graphLock);
    return ReadWaveData(system, head->history, wave, numValues, channelOffset);
}

Result GroupImpl::getSpectrum(float* spectrum, int32_t numValues, int32_t channelOffset, FFTWindow window)
{
    Mutex::AutoLock lock(system->graphLock);
    return ReadSpectrum(system, head->history, spectrum, numValues, channelOffset, window);
}
} // namespace FMOD
