#pragma once

// The engine of the outside reflection probe checks (the probes of
// ReflectionProbeFramesProbe.cpp, ReflectionProbeFacesProbe.cpp and
// ReflectionProbeMipsProbe.cpp): started
// as the player does (object model, every library's hooks, the player's
// frame slots, the display rendering of the shell) on the device the command
// line picks, with the settings managers the player needs at their defaults:
// time, quality (realtime reflection probes on), graphics and the scene's
// render settings; with a data folder, a shader map listing its cube
// filter shaders and its gradient skybox, as a game's lists them.

#include <cstdarg>
#include <cstdint>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Vector3.h"

class ReflectionProbe;

// A log listener printing "log <type> <text>", one line per message.
bool PrintProbeCheckLog(LogType type, const char* format, va_list args);

// False when the start failed (told on stderr). `argv` are the engine's
// command-line options ("-nographics" for the null device); `dataFolder`
// (or null) gives the object store its built-in resource files, as a game's
// data folder does.
bool StartProbeCheckEngine(int argc, const char* const* argv, const char* dataFolder = nullptr);
// The probes, the probe camera and the pooled textures go with the engine's
// objects, then the device; with `finalCleanup` the core's services and
// allocators last. A process with Mesa's software Vulkan driver loaded keeps
// them: the driver's compiler library frees memory of the global operators
// in its own exit handlers, after main returns.
void StopProbeCheckEngine(bool finalCleanup = true);

// A realtime cube probe a script updates, at `position`; HDR off as a loaded
// probe has it on a device without HDR render textures.
ReflectionProbe* MakeScriptedRealtimeProbe(const char* name, const Vector3f& position, int32_t resolution,
                                           int32_t timeSlicing);
