#pragma once

// The shader layer's records of a compute kernel filled from what GL reports
// of its linked program: the thread-group size, the loose uniforms, the
// uniform blocks (added to the shader's constant buffers when new), the
// textures, and the storage buffers and images the kernel writes. Bind
// points come from the driver and are checked against the device's maxima
// before they are stored; one out of range is skipped with an error naming
// the kernel.
//
// Threading: the thread that owns the device's GL context.

#include "Runtime/Shaders/ComputeShader.h"

struct ComputeProgramGLES;

// On the first fill (`refill` false) the kernel's binding lists are emptied
// first; a refill updates the bind points of the entries of the same name
// and sets -1 for those the program no longer has.
void FillComputeProgramReflection(const ComputeProgramGLES& program, ComputeShaderKernel& kernel,
                                  dynamic_array<ComputeShaderCB>& constantBuffers,
                                  dynamic_array<ComputeShaderParam>& globals, bool refill, const char* kernelName);
