#pragma once

// What the render loops' pixel probes on the Vulkan device share (the lit
// cube of the forward path, LitCubePixelProbe.cpp, and the deferred
// G-buffer, GBufferPixelProbe.cpp): the scene's named values from the
// command line, a unit cube at the origin seen by one camera into a render
// texture, the read-back of a target, and the engine started as the player
// does (ReflectionProbeEngine.h) on the factory's Vulkan device without a
// window, pointed at Mesa's software device.
//
// Command line of every such probe:
//   <probe> <image file> <cache folder> <data folder> <name>=<v>[,<v>...]...
// with the built-in resources of <data folder> (a game's data folder), in
// the gamma colour space, the pipeline cache in <cache folder>. The scene
// values every probe reads:
//   size=<w>,<h>                the camera's target (ARGB32, not sRGB, 24-bit
//                               depth with stencil);
//   camera=<x>,<y>,<z>,<ex>,<ey>,<ez>,<fov>,<near>,<far>  at Euler degrees,
//                               clearing to
//   background=<r>,<g>,<b>      (solid colour);
//   cube=<ex>,<ey>,<ez>         a unit cube at the origin, Euler degrees.
// Output lines they share: "cube <axis> <x> <y> <z>" each of the cube's
// local axes in the world; "log <type> <text>" for every message the engine
// logs; "skip <reason>" when the machine has no Vulkan loader or software
// device (exit 77).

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
class Material;
class Mesh;
class RenderTexture;

namespace cubeprobe
{
inline constexpr int kSkipped = 77;
// A camera's rendering paths (its "renderingPath" setting).
inline constexpr int32_t kCameraPathForward = 1;
inline constexpr int32_t kCameraPathDeferredShading = 3;

// The scene's named values.
using Values = std::map<std::string, std::vector<float>>;
using Wanted = std::vector<std::pair<const char*, size_t>>;

// `<name>=<v>[,<v>...]` arguments; each wanted name must come with its count
// of values (told on stderr).
bool ParseValues(int argc, char** argv, const Wanted& wanted, Values& values);

// Euler angles in degrees, the scripting order (z, then x, then y).
Quaternionf EulerDegrees(const std::vector<float>& v);

template<class T>
T* ComponentOf(GameObject& gameObject)
{
    return static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
}

// The camera on `renderingPath` looking at the unit cube drawn with
// `material`, from the values "size", "camera", "background" and "cube";
// prints the cube's axes. Null when something could not be made (told on
// stderr).
Camera* MakeCubeScene(Values& values, Material& material, int32_t renderingPath);

// Reads `target` as the device reads it (rows as the device gives them, 4
// bytes r, g, b, a a pixel) into the file `path`; false (told on stdout) when
// it could not be read or written.
bool ReadTarget(RenderTexture& target, const char* path);

// The probe's main: parses the command line (usage on stderr, exit 2),
// skips without the Vulkan loader or software device (77), starts the
// engine on Vulkan and runs `body` with the values and the image file
// argument; exit 0 when `body` succeeded, else 1.
int RunProbe(int argc, char** argv, const char* name, const Wanted& wanted,
             const std::function<bool(Values& values, const char* imageFile)>& body);
} // namespace cubeprobe
