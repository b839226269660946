/*
 * Turns a plug-in's effect definition into FMOD DSP units and routes the kit's callbacks back to
 * the plug-in's functions. A record copies the definition once and builds the kit description
 * around the trampolines; CreateDSP then allocates a zeroed state for each unit, gives it a record
 * reference and hands it over as the unit's user data. The trampolines begin by fetching that
 * state, and create and process also refresh it from the shared host clock. A state ends in the
 * release trampoline, or in CreateDSP when the kit makes no unit.
 */
#include "Runtime/Audio/NativeEffectHost.h"

#include <atomic>

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// Goes up when CreateDSP allocates a state and down in FreeState. It is only a tally that guards
// no other data, so relaxed order is enough.
std::atomic<int32_t> s_LiveStates{0};

// Copies a text of at most `capacity` bytes (the field's size), always
// terminated.
void CopyBoundedText(char* destination, const char* source, size_t capacity)
{
    size_t length = 0;
    // The bound is tested before the character is read, so a source that fills its field without a
    // terminator is not read past the end. With a capacity of 16 at most 15 characters are copied
    // and the terminator lands at index 15 or earlier.
    while (length + 1 < capacity && source[length] != '\0')
        ++length;
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

char* DuplicateText(const char* text)
{
    // A null text becomes an allocated empty string, so every entry can be freed the same way.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(ORVEX_MALLOC(kMemAudio, length + 1));
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

FMOD::Result PluginResult(int32_t result)
{
    return result == 0 ? FMOD::kResultOK : FMOD::kResultUnsupported;
}

// The unit's state through its user data: a kit error as it is, no state 36.
FMOD::Result GetState(FMOD::DSPState* dspState, NativeEffectState*& state)
{
    state = nullptr;
    void* userData = nullptr;
    FMOD::Result result = dspState->instance->getUserData(&userData);
    if (result != FMOD::kResultOK)
        return result;
    state = static_cast<NativeEffectState*>(userData);
    return state != nullptr ? FMOD::kResultOK : FMOD::kResultInvalidHandle;
}

// The unit's state, then the plug-in function `call` picks (null counts as
// success): its failure becomes 80.
template<class Call>
FMOD::Result ForwardToPlugin(FMOD::DSPState* dspState, Call&& call)
{
    NativeEffectState* state = nullptr;
    const FMOD::Result result = GetState(dspState, state);
    if (result != FMOD::kResultOK)
        return result;
    // The clock is not refreshed on this path: the plug-in sees the tick, rate and flags left by
    // the unit's last create or process call.
    return PluginResult(call(*state, state->hostRecord->definition));
}

void RefreshFromClock(NativeEffectState& state)
{
    const NativeEffectHostClock& clock = GetNativeEffectHostClock();
    // The mixer's mute bit is set from the main thread while the mixer runs
    // this: the flags change by one atomic exchange, so neither loses a bit.
    std::atomic_ref<uint32_t> flags(state.flags);
    const uint32_t clockBits = clock.flags.load(std::memory_order_relaxed) & kNativeEffectStateClockBits;
    uint32_t old = flags.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so the new value is worked out again from the current flags.
    // With flags 9 (side chain and active) and clock bits 3 (active and paused) the result is (9 &
    // ~3) | 3 = 11: the side-chain bit survives.
    while (!flags.compare_exchange_weak(old, (old & ~static_cast<uint32_t>(kNativeEffectStateClockBits)) | clockBits,
                                        std::memory_order_relaxed))
    {
    }
    state.currentDSPTick = clock.dspTick.load(std::memory_order_relaxed);
    state.sampleRate = static_cast<uint32_t>(clock.sampleRate.load(std::memory_order_relaxed));
    state.dspBufferSize = clock.dspBufferLength.load(std::memory_order_relaxed);
}

NativeEffectSpatializerData* NewSpatializerData()
{
    NativeEffectSpatializerData* data =
        static_cast<NativeEffectSpatializerData*>(ORVEX_CALLOC(kMemAudio, 1, sizeof(NativeEffectSpatializerData)));
    // Index i * 5 walks the diagonal of a 4x4 matrix (0, 5, 10, 15), so on the zeroed block both
    // matrices start as identity.
    for (int32_t i = 0; i < 4; ++i)
    {
        data->listenerMatrix[i * 5] = 1.0f;
        data->sourceMatrix[i * 5] = 1.0f;
    }
    return data;
}

void FreeState(NativeEffectState* state)
{
    if (state->spatializerData != nullptr)
        ORVEX_FREE(kMemAudio, state->spatializerData);
    // Dropping the reference may destroy the record, so callers must be finished with its
    // definition before they come here. The side-chain buffer and effectData belong to the creator
    // and are left alone.
    if (state->hostRecord != nullptr)
        state->hostRecord->Release();
    ORVEX_FREE(kMemAudio, state);
    s_LiveStates.fetch_sub(1, std::memory_order_relaxed);
}
} // namespace

NativeEffectHostClock& GetNativeEffectHostClock()
{
    // The language guards the first construction, so the main thread and the mixer thread may both
    // ask for the clock without an order between them.
    static NativeEffectHostClock s_Clock;
    return s_Clock;
}

int32_t GetLiveNativeEffectStateCount()
{
    return s_LiveStates.load(std::memory_order_relaxed);
}

NativeEffectRecord::NativeEffectRecord(const NativeEffectDefinition& source)
{
    std::memset(&description, 0, sizeof(description));
    // Zeroing first matters for a plug-in that declares a smaller struct: the fields it lacks stay
    // zero, and the trampolines treat its missing callbacks as null.
    std::memset(&definition, 0, sizeof(definition));
    // The definition is the plug-in's: only as many bytes as it declares.
    const size_t definitionSize =
        source.structSize != 0 && source.structSize < sizeof(definition) ? source.structSize : sizeof(definition);
    std::memcpy(&definition, &source, definitionSize);
    // The raw copy above may bring in a name with no terminator, so the name is copied again with
    // its bound.
    CopyBoundedText(definition.name, source.name, sizeof(definition.name));
    if (definition.parameters == nullptr)
        definition.parameterCount = 0;

    const uint32_t count = definition.parameterCount;
    const size_t stride =
        definition.parameterStructSize != 0 ? definition.parameterStructSize : sizeof(NativeEffectParameterDefinition);
    if (count != 0)
    {
        parameters = static_cast<NativeEffectParameterDefinition*>(
            ORVEX_CALLOC(kMemAudio, count, sizeof(NativeEffectParameterDefinition)));
        kitParameters =
            static_cast<FMOD::DSPParameterDesc*>(ORVEX_CALLOC(kMemAudio, count, sizeof(FMOD::DSPParameterDesc)));
        descriptionTexts = static_cast<char**>(ORVEX_CALLOC(kMemAudio, count, sizeof(char*)));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source.parameters);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Entries are read at the plug-in's stride but copied at no more than the host's size.
            // With a stride of 48, entry 2 starts at byte 96 and its 48 bytes end after max, so
            // defaultValue and the display fields stay zero; a longer entry loses only its tail.
            std::memcpy(&parameters[i], bytes + i * stride,
                        stride < sizeof(NativeEffectParameterDefinition) ? stride
                                                                         : sizeof(NativeEffectParameterDefinition));
            const NativeEffectParameterDefinition& parameter = parameters[i];
            FMOD::DSPParameterDesc& kit = kitParameters[i];
            kit.min = parameter.min;
            kit.max = parameter.max;
            kit.defaultValue = parameter.defaultValue;
            CopyBoundedText(kit.name, parameter.name, sizeof(kit.name));
            CopyBoundedText(kit.label, parameter.unit, sizeof(kit.label));
            descriptionTexts[i] = DuplicateText(parameter.description);
            // The kit entry and the parameter copy share this one allocation, which the destructor
            // frees once, through descriptionTexts.
            kit.description = descriptionTexts[i];
            // The copies point at the host's own text.
            parameters[i].description = descriptionTexts[i];
        }
    }
    // From here the definition refers to the host's own array, or to null when the count is 0.
    definition.parameters = parameters;

    CopyBoundedText(description.name, definition.name, sizeof(description.name));
    description.channels = 0;
    description.create = &NativeEffectCreate;
    description.release = &NativeEffectRelease;
    description.reset = &NativeEffectReset;
    description.read = &NativeEffectProcess;
    description.setPosition = &NativeEffectSetPosition;
    description.numParameters = static_cast<int32_t>(count);
    description.paramDesc = kitParameters;
    description.setParameter = &NativeEffectSetParameter;
    description.getParameter = &NativeEffectGetParameter;
}

NativeEffectRecord::~NativeEffectRecord()
{
    // The loop runs by definition.parameterCount, so that count must stay as the constructor left
    // it. The null test covers a record without parameters.
    for (uint32_t i = 0; descriptionTexts != nullptr && i < definition.parameterCount; ++i)
        ORVEX_FREE(kMemAudio, descriptionTexts[i]);
    if (descriptionTexts != nullptr)
        ORVEX_FREE(kMemAudio, descriptionTexts);
    if (kitParameters != nullptr)
        ORVEX_FREE(kMemAudio, kitParameters);
    if (parameters != nullptr)
        ORVEX_FREE(kMemAudio, parameters);
}

void NativeEffectRecord::Release()
{
    // The count is a plain integer, so retains and releases of one record must not overlap.
    // Nothing may touch the record after a call that drops the last reference.
    if (--referenceCount == 0)
        ORVEX_DELETE(this, kMemAudio);
}

const NativeEffectParameterDefinition& NativeEffectRecord::GetParameter(uint32_t index) const
{
    // The index is not checked: it must be below definition.parameterCount.
    return parameters[index];
}

NativeEffectHandle::NativeEffectHandle(const NativeEffectDefinition& definition)
    : record(ORVEX_NEW(NativeEffectRecord, kMemAudio, definition)), present(true)
{
}

void NativeEffectHandle::Release()
{
    // Handles have no destructor and copying one does not retain, so the reference goes only
    // through this call, made on one copy. Units already created keep the record alive through
    // their own references.
    if (record != nullptr)
        record->Release();
    record = nullptr;
}

FMOD::DSP* NativeEffectHandle::CreateDSP(FMOD::System* system, void* userData, float* sideChainBuffer,
                                         NativeEffectSpatializerData** spatializerData) const
{
    if (spatializerData != nullptr)
        *spatializerData = nullptr;
    FMOD::DSP* dsp = nullptr;
    // A handle without a record makes a built-in kit unit, which gets no state: userData and
    // sideChainBuffer are not used.
    if (record == nullptr)
    {
        if (dspType == FMOD::kDSPTypeNone || system->createDSPByType(dspType, &dsp) != FMOD::kResultOK)
            return nullptr;
        return dsp;
    }

    NativeEffectState* state = static_cast<NativeEffectState*>(ORVEX_CALLOC(kMemAudio, 1, sizeof(NativeEffectState)));
    s_LiveStates.fetch_add(1, std::memory_order_relaxed);
    state->structSize = static_cast<uint32_t>(offsetof(NativeEffectState, hostReserved));
    state->effectData = userData;
    state->hostRecord = record;
    record->Retain();
    state->sideChainBuffer = sideChainBuffer;
    state->hostClock = &GetNativeEffectHostClock();
    state->hostAPIVersion = kNativeEffectHostAPIVersion;
    // This bit lies outside kNativeEffectStateClockBits, so clock refreshes leave it in place.
    if ((record->definition.flags & kNativeEffectWantsSideChain) != 0)
        state->flags |= kNativeEffectStateSideChain;

    // Each unit finds its own state through its user data.
    record->description.userData = state;
    const FMOD::Result result = system->createDSP(&record->description, &dsp);
    // The description serves every unit of the record, so the state is lent to it only for this
    // one call, and two CreateDSP calls on the same record must not overlap.
    record->description.userData = nullptr;
    if (result != FMOD::kResultOK || dsp == nullptr)
    {
        // The create callback may have run: its spatializer data goes too.
        FreeState(state);
        return nullptr;
    }
    // Read only now because the create trampoline allocates the data. The state still owns it, so
    // the pointer is good only until the unit is released.
    if (spatializerData != nullptr)
        *spatializerData = state->spatializerData;
    return dsp;
}

FMOD::Result NativeEffectCreate(FMOD::DSPState* dspState)
{
    NativeEffectState* state = nullptr;
    FMOD::Result result = GetState(dspState, state);
    if (result != FMOD::kResultOK)
        return result;
    // Refreshed before the plug-in's create runs, so that it can already size its buffers by the
    // sample rate and block length.
    RefreshFromClock(*state);
    state->dsp = dspState->instance;
    const NativeEffectDefinition& definition = state->hostRecord->definition;
    if ((definition.flags & kNativeEffectIsSpatializer) != 0 && state->spatializerData == nullptr)
        state->spatializerData = NewSpatializerData();
    // A failure is only reported: the state is not freed here, because CreateDSP still holds it.
    result = definition.create != nullptr ? PluginResult(definition.create(state)) : FMOD::kResultOK;
    dspState->pluginData = state;
    return result;
}

FMOD::Result NativeEffectProcess(FMOD::DSPState* dspState, float* input, float* output, uint32_t length,
                                 int32_t inChannels, int32_t outChannels)
{
    NativeEffectState* state = nullptr;
    FMOD::Result result = GetState(dspState, state);
    if (result != FMOD::kResultOK)
        return result;
    RefreshFromClock(*state);
    const NativeEffectDefinition& definition = state->hostRecord->definition;
    const bool sideChain = state->sideChainBuffer != nullptr && (state->flags & kNativeEffectStateSideChain) != 0;
    // True when the tick moved on by exactly one block since the last call: from 4096 to 5120 with
    // a length of 1024. The subtraction is unsigned, so a tick that went backwards gives a huge
    // difference and counts as a gap.
    const bool consecutive = state->currentDSPTick - state->previousDSPTick == length;
    // A side chain nobody wrote in the previous block holds stale samples.
    const size_t sideChainFloats = static_cast<size_t>(length) * static_cast<size_t>(inChannels > 0 ? inChannels : 0);
    if (sideChain && !consecutive)
        std::memset(state->sideChainBuffer, 0, sideChainFloats * sizeof(float));
    if (definition.process != nullptr)
        result = PluginResult(definition.process(state, input, output, length, inChannels, outChannels));
    // Stored after the plug-in ran, so during the call it can compare both ticks itself. It is
    // stored even when the plug-in fails.
    state->previousDSPTick = state->currentDSPTick;
    // In an unbroken run the buffer is emptied only after the plug-in has read it, so the next
    // block starts from silence. For 1024 frames and 2 input channels that is 2048 floats, or 8192
    // bytes.
    if (sideChain && consecutive)
        std::memset(state->sideChainBuffer, 0, sideChainFloats * sizeof(float));
    return result;
}

FMOD::Result NativeEffectReset(FMOD::DSPState* dspState)
{
    return ForwardToPlugin(dspState, [](NativeEffectState& state, const NativeEffectDefinition& definition)
                           { return definition.reset != nullptr ? definition.reset(&state) : 0; });
}

FMOD::Result NativeEffectSetPosition(FMOD::DSPState* dspState, uint32_t position)
{
    return ForwardToPlugin(dspState,
                           [=](NativeEffectState& state, const NativeEffectDefinition& definition) {
                               return definition.setPosition != nullptr ? definition.setPosition(&state, position) : 0;
                           });
}

FMOD::Result NativeEffectSetParameter(FMOD::DSPState* dspState, int32_t index, float value)
{
    // The index is the position in the definition's parameter array, because the kit's
    // descriptions were built in the same order.
    return ForwardToPlugin(
        dspState, [=](NativeEffectState& state, const NativeEffectDefinition& definition)
        { return definition.setFloatParameter != nullptr ? definition.setFloatParameter(&state, index, value) : 0; });
}

FMOD::Result NativeEffectGetParameter(FMOD::DSPState* dspState, int32_t index, float* value, char* valueText)
{
    return ForwardToPlugin(dspState,
                           [=](NativeEffectState& state, const NativeEffectDefinition& definition)
                           {
                               return definition.getFloatParameter != nullptr
                                          ? definition.getFloatParameter(&state, index, value, valueText)
                                          : 0;
                           });
}

FMOD::Result NativeEffectRelease(FMOD::DSPState* dspState)
{
    NativeEffectState* state = nullptr;
    FMOD::Result result = GetState(dspState, state);
    if (result != FMOD::kResultOK)
        return result;
    // Cleared first, so a callback that still reaches the unit gets an invalid-handle result from
    // GetState instead of a freed state.
    dspState->instance->setUserData(nullptr);
    const NativeEffectDefinition& definition = state->hostRecord->definition;
    result = definition.release != nullptr ? PluginResult(definition.release(state)) : FMOD::kResultOK;
    // The state goes even when the plug-in reports a failure. It must come after the plug-in's
    // release, which still uses the state and the definition.
    FreeState(state);
    return result;
}
