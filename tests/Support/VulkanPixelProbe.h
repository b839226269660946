#pragma once

// The common part of the probes that draw on the Vulkan device over Mesa's
// software device and read the result back (the render loops' lit cube and
// shadow map, the renderers' skinned strip): the scene's named values
// of the command line, the engine's start on the device, and the read-back
// of a render texture into a file.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"

class Camera;
class GameObject;
class RenderTexture;

inline constexpr int kVulkanProbeSkipped = 77;

// The scene's named values: <name>=<v>[,<v>...] arguments.
using VulkanProbeValues = std::map<std::string, std::vector<float>>;

// False (told on stderr) for an argument that is not a list of numbers or a
// wanted name with another count of values.
bool ParseVulkanProbeValues(int argc, char** argv, const std::vector<std::pair<const char*, size_t>>& wanted,
                            VulkanProbeValues& values);

// The rotation of Euler angles in degrees (z, then x, then y).
Quaternionf VulkanProbeEulerDegrees(float x, float y, float z);

// The camera of a game object made with a "Camera" component, placed and
// set up from <x>,<y>,<z>,<ex>,<ey>,<ez>,<fov>,<near>,<far> (Euler degrees)
// on the forward path without HDR, multisampling or occlusion culling;
// null without the component.
Camera* SetupVulkanProbeCamera(GameObject& cameraObject, const std::vector<float>& values);

// Starts the engine as the player does (ReflectionProbeEngine.h) on the
// factory's Vulkan device without a window, pointed at Mesa's software
// device, with the built-in resources of `dataFolder` and the pipeline cache
// in `cacheFolder`; every logged message printed as "log <type> <text>".
// 0 when it runs on Vulkan; kVulkanProbeSkipped ("skip <reason>" printed)
// without the loader or the software device; 1 otherwise (told on stderr,
// the engine stopped).
int StartVulkanProbeEngine(const char* program, const char* cacheFolder, const char* dataFolder);
// Stops what StartVulkanProbeEngine started.
void StopVulkanProbeEngine();

// Binds `target`, reads it back through the device, the rows as the device
// reads them, 4 bytes (r, g, b, a) a pixel, into the file at `path` and
// prints "image <width> <height>"; false (an "error" line printed) when it
// could not be read or written.
bool WriteVulkanProbeImage(RenderTexture& target, const char* path);
