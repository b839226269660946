#pragma once

// The common part of the probes that draw on the Vulkan device over Mesa's
// software device and read the result back (the render loops' lit cube,
// G-buffer and shadow map, the renderers' skinned strip): the scene's named
// values of the command line, the engine's start on the device, the camera's
// set-up and the read-back of a render texture into a file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/ObjectModel/GameObject.h"

class Camera;
class RenderTexture;

inline constexpr int kVulkanProbeSkipped = 77;
// A camera's rendering paths (its "renderingPath" setting).
inline constexpr int32_t kVulkanProbeCameraForward = 1;
inline constexpr int32_t kVulkanProbeCameraDeferredShading = 3;

template<class T>
T* VulkanProbeComponentOf(GameObject& gameObject)
{
    return static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
}

// The scene's named values: <name>=<v>[,<v>...] arguments.
using VulkanProbeValues = std::map<std::string, std::vector<float>>;
using VulkanProbeWanted = std::vector<std::pair<const char*, size_t>>;

// False (told on stderr) for an argument that is not a list of numbers or a
// wanted name with another count of values.
bool ParseVulkanProbeValues(int argc, char** argv, const VulkanProbeWanted& wanted, VulkanProbeValues& values);

// The rotation of Euler angles in degrees (z, then x, then y).
Quaternionf VulkanProbeEulerDegrees(float x, float y, float z);

// The camera of a game object made with a "Camera" component, placed and
// set up from <x>,<y>,<z>,<ex>,<ey>,<ez>,<fov>,<near>,<far> (Euler degrees)
// on `renderingPath` (kVulkanProbeCamera*) without HDR, multisampling or
// occlusion culling; null without the component.
Camera* SetupVulkanProbeCamera(GameObject& cameraObject, const std::vector<float>& values, int32_t renderingPath);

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

// The main of a probe whose command line is
//   <probe> <image file> <cache folder> <data folder> <name>=<v>[,<v>...]...
// parses the values (usage on stderr, exit 2), starts the engine
// (StartVulkanProbeEngine; its exit when it did not start), runs `body` with
// the values and the image file argument and stops the engine; exit 0 when
// `body` succeeded, else 1.
int RunVulkanProbe(int argc, char** argv, const char* name, const VulkanProbeWanted& wanted,
                   const std::function<bool(VulkanProbeValues& values, const char* imageFile)>& body);

// Binds `target` and reads it back through the device, the rows as the
// device reads them (the bottom row first, as the engine's images keep
// theirs), 4 bytes (r, g, b, a) a pixel, into the file at `path`;
// false (an "error" line printed) when it could not be read or written.
bool ReadVulkanProbeTarget(RenderTexture& target, const char* path);
// ReadVulkanProbeTarget, then "image <width> <height>" printed.
bool WriteVulkanProbeImage(RenderTexture& target, const char* path);
