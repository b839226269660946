#pragma once

// The copy shader a camera's cube-map render needs on the Vulkan device
// ("Hidden/BlitCopy": each rendered face is copied into the cube through
// it), for checks that run without the built-in resource files: one pass,
// no culling, depth always passing and not written, "_MainTex" sampled at
// the quad's first texture coordinate. Its Vulkan program is the GLSL of
// glsl/blitcopy.* compiled at build time, made into a shader by
// tests/Support/VulkanTestShader.h.

class Shader;

// The built shader, or null (told on stderr) when it could not be made.
Shader* InstallVulkanBlitCopyShader();
