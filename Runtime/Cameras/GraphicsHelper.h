#pragma once

// Drawing entry points shared by the script calls, the render loops and the
// command buffers, all on the current device with the material pass already
// set: procedural draws without a mesh (and their indirect form), clearing
// the current target (the device's clear, or the clear shader's quad over a
// partial viewport), the checked immediate mesh draw and the quad of texture
// blits.
//
// Threading: main thread (the device's owner).
//
// Where the pieces live (shared draws): Runtime/Cameras/GraphicsHelper.h;
// immediate mesh draws and the mesh render-node callbacks: DrawUtil.h.
// Immediate-mode matrix stacks: Runtime/GfxDevice/MatrixStack.h; the scripts'
// drawing calls (queued, instanced, indirect and immediate mesh draws,
// render-target checks, the GL matrix stacks):
// Runtime/Cameras/ImmediateDrawing.h. Render-target set-ups with their load
// and store actions (the action bytes live on the surface head and in
// `RenderTargetSetup`): Runtime/GfxDevice/RenderTargetSetups.h, in the device
// layer because the back ends bind through it too; the per-stage parameter
// values of a program set in one buffer:
// Runtime/GfxDevice/GpuProgramParameterBuffers.h.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class Mesh;

// Whether a material pass was set since the frame's pass state began, and
// whether the last SetPass succeeded.
struct ImmediatePassState
{
    bool passSet = false;
    bool lastPassSucceeded = false;
};

namespace GraphicsHelper
{
// Instance counts above 1 need instancing ("Can't do instanced
// Graphics.DrawProcedural"); the draw is counted in the frame statistics
// while they record (vertices, triangles and primitives; draw calls and
// batches).
void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount);
// Needs instancing and compute buffers for the arguments, and a buffer.
void DrawProceduralIndirect(int32_t topology, ComputeBufferID arguments, uint32_t argumentsOffset);
// Clears the current target: the device's own clear over the whole target
// (or any viewport when its clear honours it), else the clear shader's pass
// `flags & 7` drawn as a quad at the clear colour (only when the clear shader
// has a pass for each of the eight flag combinations).
void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil);
} // namespace GraphicsHelper

// Graphics.DrawMeshNow: refused with an error unless a material pass was
// set, and set successfully; draws all submeshes for -1, with the current
// camera's view matrix when there is a current camera.
void DrawMeshNowChecked(Mesh& mesh, const Matrix4x4f& matrix, const ImmediatePassState& state, int32_t subMesh);

// One immediate quad over (0, 0) .. (1, 1) at z = 0.1, white, taking the
// texture coordinates of `source` (its rows swapped with `flip`).
void DrawBlitQuad(GfxDevice& device, uint32_t channels, bool flip, const Rectf& source);
