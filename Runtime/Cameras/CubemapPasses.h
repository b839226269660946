#pragma once

// Full-screen passes over cube render textures, for the reflection probes:
// the convolution of a rendered cube into a chain of increasingly blurred
// mip levels, every face and mip of a cube drawn with a material, and the
// blend of two cubes into a third (ReflectionProbe.BlendCubemap). Each draws
// one target-filling quad per face and mip, with a 3D texture coordinate
// pointing at that face's corners, under an orthographic (0, 1, 0, 1, -1,
// 100) projection and identity view; the device matrices (and the frustum
// planes) are put back afterwards and the back buffer is made active.
//
// The hidden materials of "Hidden/CubeBlur", "Hidden/CubeCopy" and
// "Hidden/CubeBlend" are made on first use (hide flags 61); a missing
// shader makes the call fail without a message.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
class Material;
class RenderTexture;
class Texture;

// Bit f: face f (+X, -X, +Y, -Y, +Z, -Z).
constexpr uint32_t kCubeFaceMaskAll = 63;

// The material a face is drawn with, its pass 0 set up with the global
// properties, and the per-draw values applied over it.
struct CubeBlitHelper
{
    explicit CubeBlitHelper(Material* material);
    // Sets `other` up in place of the current material (nothing when it is
    // the same).
    void Use(Material* other);

    Material* material = nullptr;
    // The pass's vertex channels, or -1 when it could not be set up.
    int32_t passChannels = -1;
    ShaderPropertySheet sheet{kMemTempAlloc};
};

// Binds `target` at that mip and face (depth slice 0), applies and empties
// the helper's sheet and draws the face's quad at `depth`.
void DrawCubeFaceQuad(GfxDevice& device, CubeBlitHelper& pass, RenderTexture* target, int32_t mip, int32_t face,
                      float depth);

// Blurs mip 0 of `target` down its mip chain, ping-ponging through
// `scratch` (a cube of the same size). Levels compare with minMip and
// maxMip as unsigned (-1: no limit). -1 without a target, scratch or the
// shaders; else 1 when the chain was finished down to 1 x 1 with face 5
// drawn (the target then filters trilinearly), 0 otherwise.
int32_t ConvolveCubemap(RenderTexture* target, RenderTexture* scratch, bool skipLevelCopy, uint32_t faceMask,
                        int32_t minMip, int32_t maxMip, bool resample);

// Every masked face of every mip of `target` ("_Level" = the mip) with
// pass 0 of `material`; mip 0 only for a target without mips or with
// automatic mip generation. Answers false.
bool RenderCubeFacesWithMaterial(Material* material, uint32_t faceMask, RenderTexture* target);

// "_TexA", "_TexB" and "_value" (blend clamped to [0, 1]) on the blend
// material, then all faces of `target` drawn with it; false without the
// shader.
bool BlendCubemap(Texture* textureA, Texture* textureB, float blend, RenderTexture* target);
