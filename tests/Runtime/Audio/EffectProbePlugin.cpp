// A native plug-in that exports audio effect definitions for the host's
// tests. Build "a" offers "ProbeGain" (one parameter) and "ProbeSpatializer"
// (a spatializer); build "b" offers a second "ProbeGain" (two parameters, so
// the tests can tell which one the host kept) and "ProbeExtra".
// "ProbeSetDefinitionCount" shortens the list, as a plug-in that stops
// offering a definition.

#include <cstdint>
#include <cstring>

#include "Runtime/Audio/NativeEffectHost.h"

namespace
{
NativeEffectParameterDefinition s_Parameters[2] = {
    {"gain", "x", "output gain", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f},
    {"mix", "%", "dry/wet", 0.0f, 100.0f, 50.0f, 1.0f, 1.0f},
};

NativeEffectDefinition MakeDefinition(const char* name, uint32_t parameters, uint32_t flags)
{
    NativeEffectDefinition definition = {};
    definition.structSize = sizeof(NativeEffectDefinition);
    definition.parameterStructSize = sizeof(NativeEffectParameterDefinition);
    definition.apiVersion = kNativeEffectHostAPIVersion;
    definition.parameterCount = parameters;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.parameters = s_Parameters;
    return definition;
}

#ifdef ORVEX_EFFECT_PROBE_B
NativeEffectDefinition s_Definitions[2] = {MakeDefinition("ProbeGain", 2, 0), MakeDefinition("ProbeExtra", 0, 0)};
#else
NativeEffectDefinition s_Definitions[2] = {MakeDefinition("ProbeGain", 1, 0),
                                           MakeDefinition("ProbeSpatializer", 0, kNativeEffectIsSpatializer)};
#endif
NativeEffectDefinition* s_List[2] = {&s_Definitions[0], &s_Definitions[1]};
int32_t s_Count = 2;
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) int32_t OrvexGetAudioEffectDefinitions(void** definitions)
    {
        *definitions = s_List;
        return s_Count;
    }

    __attribute__((visibility("default"))) void ProbeSetDefinitionCount(int32_t count)
    {
        s_Count = count;
    }
}
