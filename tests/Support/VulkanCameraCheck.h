#pragma once

// The engine of the outside checks that render a camera on the Vulkan device
// over Mesa's software device and read its target back: started as the
// player does (ReflectionProbeEngine.h) with the factory's Vulkan device
// forced, without a window, every engine message printed as "log <type>
// <text>".

#include <cstdint>

class RenderTexture;

inline constexpr int kVulkanCameraCheckSkipped = 77;

// 0 when the engine runs on the Vulkan device; kVulkanCameraCheckSkipped
// (after printing "skip <reason>") when the machine has no Vulkan loader or
// software device; 1 when the engine did not start or runs another device
// (told on stderr). The device keeps its pipeline cache in `cacheFolder`
// (made when missing); `dataFolder` holds the built-in resource files.
int StartVulkanCameraCheck(const char* program, const char* cacheFolder, const char* dataFolder);
// The log listeners go, then the engine (as StopProbeCheckEngine(false)).
void StopVulkanCameraCheck();

// Binds `target`, reads it back through the device (the rows as the device
// reads them, 4 bytes r, g, b, a a pixel) into `path` and prints "image <w>
// <h>"; false (printing "error: ...") when it could not be read or written.
bool WriteCameraTargetImage(RenderTexture& target, const char* path);
