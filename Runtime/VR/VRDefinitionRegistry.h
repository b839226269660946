#pragma once

// The VR device definition registry: the process's growable array of
// VRDeviceDefinition copies, in registration order, that runtimes fill
// through VRDefinitionInterface (registered in the plug-in interface
// registry by the start-up registration table) and the device manager
// searches by name. Only definitions whose name the build settings list
// among the enabled VR devices are kept; a later registration of a name
// replaces the earlier one and moves to the end.
//
// Names compare in ASCII lower case (A-Z only), over at most 64 bytes: a
// definition's name need not be terminated. A pointer to an entry stays
// valid until the array changes (the device keeps its own copy). The
// stored copy's library and audio plug-in counts are clamped to 0..5.
//
// The built-in definitions: "stereo" (the window is a quad-buffered stereo
// surface) and "split" (both eyes side by side in the window), registered by
// RegisterBuiltinVRDeviceDefinitions with the other built-in runtimes
// ("OpenVR" after "split", Runtimes/OpenVRRuntime.h), then "None" (no
// device).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/VR/VRDeviceRecords.h"

class CoreString;

// The interface table under kVRDefinitionInterfaceGUID (once; later calls
// leave it as it is).
void RegisterVRDefinitionInterface();
const VRDefinitionInterface& GetVRDefinitionInterface();

void RegisterVRDeviceDefinition(const VRDeviceDefinition& definition);
// The first stored definition whose name equals `name`, or null.
const VRDeviceDefinition* FindVRDeviceDefinition(const char* name);
void RemoveVRDeviceDefinition(const char* name);
// Whether `name` equals an entry of the build settings' enabled VR devices.
bool IsVRDeviceInBuild(const char* name);
// Whether the definition's name field equals `name` (the registry's
// comparison).
bool VRDefinitionNameEquals(const VRDeviceDefinition& definition, const char* name);
int32_t GetVRDeviceDefinitionCount();
const VRDeviceDefinition& GetVRDeviceDefinition(int32_t index);
// Empties the registry (the manager's start-up registers the built-ins
// again; tests).
void ClearVRDeviceDefinitions();

// The built-in runtimes' registration functions, each returning its name,
// and all of them in their order followed by "None".
const char* RegisterStereoVRDeviceDefinition();
const char* RegisterSplitVRDeviceDefinition();
void RegisterBuiltinVRDeviceDefinitions();
