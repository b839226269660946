#pragma once

// The internal calls of OrvexEngine.SystemInfo (the first core group, beside
// Coroutine and ScriptableObject): the machine's facts and the current
// graphics device's capabilities, read anew on every call.
//
// The machine's facts are the platform layer's (Platform/Windows/
// SystemInfo.h), which stands above this library: it installs its queries
// as MachineInfoSources while the program loads. Without them (a process
// that does not link the platform, or a null member) a query answers its
// fall-back: battery -1 and status 0, empty texts, the computer name ".",
// family 2, no audio.
//
// Threading: main thread; the record is set while the program loads.

#include "Runtime/Core/Utilities/CoreString.h"

struct MachineInfoSources
{
    float (*getBatteryLevel)() = nullptr;
    int (*getBatteryStatus)() = nullptr;
    CoreString (*getOSVersionString)() = nullptr;
    int (*getOperatingSystemFamily)() = nullptr;
    CoreString (*getProcessorName)() = nullptr;
    CoreString (*getHardwareIdentifier)() = nullptr;
    CoreString (*getDeviceModel)() = nullptr;
    // "." when the machine has no name; cached by the source.
    CoreString (*getComputerName)() = nullptr;
    bool (*supportsAudio)() = nullptr;
};
// The record stays the installer's; null installs none.
void SetMachineInfoSources(const MachineInfoSources* sources);
const MachineInfoSources* GetMachineInfoSources();
