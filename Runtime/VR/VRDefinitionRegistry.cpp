#include "Runtime/VR/VRDefinitionRegistry.h"

#include <cstring>

#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/VR/Runtimes/OpenVRRuntime.h"
#include "Runtime/VR/Runtimes/OculusRuntime.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
dynamic_array<VRDeviceDefinition>& Definitions()
{
    static dynamic_array<VRDeviceDefinition> definitions(kMemVR);
    return definitions;
}

// The length of a name field read over at most 64 bytes.
size_t FieldLength(const char* field)
{
    const void* end = std::memchr(field, '\0', kVRNameLength);
    return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - field)
                          : static_cast<size_t>(kVRNameLength);
}

int32_t ClampCount(int32_t count, int32_t limit)
{
    return count < 0 ? 0 : (count > limit ? limit : count);
}

bool EqualLowered(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
    {
        if (ToLowerASCII(a[i]) != ToLowerASCII(b[i]))
            return false;
    }
    return true;
}

void InterfaceRegister(VRDeviceDefinition definition)
{
    RegisterVRDeviceDefinition(definition);
}

void InterfaceInvalidate()
{
    if (VRDevice* device = GetVRDevice())
        device->InvalidateEyeTextures();
}

const VRDefinitionInterface kInterface = {&InterfaceRegister, &InterfaceInvalidate};

void InitDefinitionInterface(void*)
{
    RegisterVRDefinitionInterface();
}

StaticRegistration s_DefinitionInterfaceRegistration("VRDefinitionInterface", &InitDefinitionInterface, nullptr, 0);

VRDeviceDefinition ZeroDefinition(const char* name, const char* displayName)
{
    VRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.name, name, kVRNameLength - 1);
    std::strncpy(definition.displayName, displayName, kVRNameLength - 1);
    return definition;
}

bool StereoInitialize(VRDeviceCallbacks* record)
{
    record->simpleSkybox = 1;
    record->swapEyeOffset = 1;
    return true;
}

bool SplitInitialize(VRDeviceCallbacks* record)
{
    record->stereoModes = 3;
    record->eyeTextureSetCount = 1;
    record->eyeTextureFlags = 8;
    record->deviceViewMode = 3;
    return true;
}

bool AlwaysPresent()
{
    return true;
}
} // namespace

void RegisterVRDefinitionInterface()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry == nullptr || registry->RegisterInterface == nullptr)
        return;
    registry->RegisterInterface(PluginGUID{kVRDefinitionInterfaceGUIDHigh, kVRDefinitionInterfaceGUIDLow},
                                const_cast<VRDefinitionInterface*>(&kInterface));
}

const VRDefinitionInterface& GetVRDefinitionInterface()
{
    return kInterface;
}

bool VRDefinitionNameEquals(const VRDeviceDefinition& definition, const char* name)
{
    return EqualLowered(definition.name, FieldLength(definition.name), name, std::strlen(name));
}

bool IsVRDeviceInBuild(const char* name)
{
    const BuildSettings* build = GetBuildSettings();
    if (build == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const CoreString& entry : build->GetEnabledVRDevices())
    {
        if (EqualLowered(entry.c_str(), entry.size(), name, length))
            return true;
    }
    return false;
}

void RegisterVRDeviceDefinition(const VRDeviceDefinition& definition)
{
    char name[kVRNameLength + 1];
    std::memcpy(name, definition.name, kVRNameLength);
    name[kVRNameLength] = '\0';
    if (!IsVRDeviceInBuild(name))
        return;
    RemoveVRDeviceDefinition(name);
    // The stored copy's counts stay within their name tables.
    VRDeviceDefinition copy = definition;
    copy.libraryCount = ClampCount(copy.libraryCount, kVRMaxLibraries);
    copy.audioPluginCount = ClampCount(copy.audioPluginCount, kVRMaxAudioPlugins);
    Definitions().push_back(copy);
}

const VRDeviceDefinition* FindVRDeviceDefinition(const char* name)
{
    for (const VRDeviceDefinition& definition : Definitions())
    {
        if (VRDefinitionNameEquals(definition, name))
            return &definition;
    }
    return nullptr;
}

void RemoveVRDeviceDefinition(const char* name)
{
    dynamic_array<VRDeviceDefinition>& definitions = Definitions();
    for (size_t i = 0; i < definitions.size(); ++i)
    {
        if (VRDefinitionNameEquals(definitions[i], name))
        {
            definitions.erase(definitions.begin() + i);
            return;
        }
    }
}

int32_t GetVRDeviceDefinitionCount()
{
    return static_cast<int32_t>(Definitions().size());
}

const VRDeviceDefinition& GetVRDeviceDefinition(int32_t index)
{
    return Definitions()[static_cast<size_t>(index)];
}

void ClearVRDeviceDefinitions()
{
    Definitions().clear();
}

const char* RegisterStereoVRDeviceDefinition()
{
    VRDeviceDefinition definition = ZeroDefinition("stereo", "Stereo Display (non head-mounted)");
    definition.isStereoDisplay = 1;
    definition.initialize = &StereoInitialize;
    definition.isPresent = &AlwaysPresent;
    RegisterVRDeviceDefinition(definition);
    return "stereo";
}

const char* RegisterSplitVRDeviceDefinition()
{
    VRDeviceDefinition definition = ZeroDefinition("split", "Split Stereo Display (non head-mounted)");
    definition.flag0 = 1;
    definition.initialize = &SplitInitialize;
    definition.isPresent = &AlwaysPresent;
    RegisterVRDeviceDefinition(definition);
    return "split";
}

void RegisterBuiltinVRDeviceDefinitions()
{
    // The head-mounted runtimes register themselves around these: first the
    // one before "stereo", last the one after "split".
    RegisterOculusVRDeviceDefinition(GetPluginInterfaceRegistry());
    RegisterStereoVRDeviceDefinition();
    RegisterSplitVRDeviceDefinition();
    RegisterOpenVRDeviceDefinition();
    RegisterVRDeviceDefinition(ZeroDefinition("None", ""));
}
