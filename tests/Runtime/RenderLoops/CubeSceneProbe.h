#pragma once

// The scene the render loops' cube probes on the Vulkan device share (the lit
// cube of the forward path, LitCubePixelProbe.cpp, and the deferred
// G-buffer, GBufferPixelProbe.cpp): a unit cube at the origin seen by one
// camera into a render texture, built on the Vulkan pixel probes' common
// part (tests/Support/VulkanPixelProbe.h).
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

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

class Camera;
class Material;
class Shader;

namespace cubeprobe
{
// The cube's shader `name`: one opaque sub-shader whose pass `passName` of
// the light mode `lightMode` culls back faces and tests and writes depth,
// its vertex stage the cube probes' own (glsl/forwardlit.vert: position and
// normal, the per-draw constants), its fragment stage `fragment` reading
// the constant buffer `group` of the 4-float `vectors` at binding 1; the
// shader's colour properties `colors`. Null when it was not installed.
Shader* InstallCubeShader(const char* name, const char* passName, const char* lightMode,
                          const VulkanTestModule& fragment, const char* group,
                          std::initializer_list<const char*> vectors, std::initializer_list<const char*> colors);

// The camera on `renderingPath` (kVulkanProbeCamera*) looking at the unit
// cube drawn with `material`, from the values "size", "camera", "background"
// and "cube"; prints the cube's axes. Null when something could not be made
// (told on stderr).
Camera* MakeCubeScene(VulkanProbeValues& values, Material& material, int32_t renderingPath);

// The probe's main (RunVulkanProbe) wanting the scene values and `wanted`,
// with `body` run in the gamma colour space.
int RunProbe(int argc, char** argv, const char* name, const VulkanProbeWanted& wanted,
             const std::function<bool(VulkanProbeValues& values, const char* imageFile)>& body);
} // namespace cubeprobe
