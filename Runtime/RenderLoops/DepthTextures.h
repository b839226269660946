#pragma once

// The depth, depth-normals and motion-vector passes of a camera's render
// loop, and the replacement sub-shader choice every replacement-shader
// render uses.
//
// Depth pass: every opaque-queue object (queue up to 2500) whose shader has
// a shadow-caster pass in the chosen sub-shader is drawn with that pass.
// Depth-normals (replacement) pass: every object that the replacement
// shader has a sub-shader for, by its tag, is drawn with all passes of that
// sub-shader. Motion vectors: a full-screen camera-motion pass, then every
// moving or marked opaque object, into the camera's built-in temporary of
// type 15 (two-channel half float) that becomes "_CameraMotionVectorsTexture".
//
// Each pass builds a flat list of entries, sorts it in a job and draws it in
// chunks through the device's graphics-job executor with the job bodies of
// PerObjectPassJobs.h. The list (with the job records, a reference on the
// render-scene data and, for motion vectors, one on the motion-vector
// material's shared data) is released through the device after the
// dispatch, so that a threaded device frees it only after the recorded
// draws.
//
// Built-in shaders (graphics settings 4 and 5) are game data: a missing,
// unsupported or short shader ends its step quietly, never with a pass
// index beyond the shader's passes.
//
// Threading: main thread; the sorts run as jobs, the chunks as graphics
// jobs; the sub-shader choice only reads.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/RenderLoops/RenderObjectData.h"

class Material;
class MaterialSharedData;
class RenderTexture;
class Shader;
class ShadingContext;
struct DepthPassList;
struct RenderLoopContext;
struct RenderSceneData;
struct ShaderReplacement;

// The motion-vector pass after the skybox: nothing unless the camera asks
// for motion vectors and depth and the motion-vector shader is usable.
void RenderMotionVectors(RenderLoopContext& context);
// Adds `objects` to the depth textures a deferred path produced: nothing
// without a depth texture or objects. `depthTextureIsTarget`: the depth
// texture is bound whole, else its colour with the camera target's depth.
void RenderDepthTextures(RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                         const dynamic_array<RenderObjectData>& objects, bool depthTextureIsTarget, bool skipDepth,
                         bool noClearFlags, ShadingContext& shadingContext, RenderLoopContext& context);

// The depth pass over every node of the scene's node queue (nodes that only
// cast shadows left out), or over a list of objects (none left out), into
// the bound target with the current camera's view.
void RenderDepthPassForQueue(RenderSceneData& sceneData, const ShaderReplacement& replacement, bool noDynamicBatching,
                             ShadingContext& shadingContext);
void RenderDepthPassForList(const dynamic_array<RenderObjectData>& objects, RenderSceneData& sceneData,
                            const ShaderReplacement& replacement, bool noDynamicBatching,
                            ShadingContext& shadingContext);
// The replacement-shader pass over the queue (tag by name) or a list (tag
// id; by name with ForListByTag).
void RenderReplacementPassForQueue(RenderSceneData& sceneData, Shader* shader, const char* tag,
                                   ShadingContext& shadingContext);
void RenderReplacementPassForList(const dynamic_array<RenderObjectData>& objects, RenderSceneData& sceneData,
                                  const ShaderReplacement& replacement, ShadingContext& shadingContext);
void RenderReplacementPassForListByTag(const dynamic_array<RenderObjectData>& objects, RenderSceneData& sceneData,
                                       Shader* shader, const char* tag, ShadingContext& shadingContext);
// Sort the list's entries in a job and draw them in chunks; the list is
// released (the caller's reference).
void DispatchDepthPassJobs(DepthPassList& list, ShadingContext& shadingContext);
void DispatchReplacementPassJobs(DepthPassList& list, ShadingContext& shadingContext);

// The chunks of a depth or replacement list of `entryCount` entries on a
// device running `deviceJobCount` jobs: min(deviceJobCount, n / 256 + 1) (at
// least 1); each chunk n / count entries, the last also the remainder.
int32_t GetDepthPassChunkCount(int32_t entryCount, int32_t deviceJobCount);
// The chunk size of the motion-vector list: max(n / workers + 1, 128).
int32_t GetMotionVectorsChunkSize(int32_t entryCount, int32_t workerCount);

// Built-in shader 5 is set and supported and the device renders format 13.
bool MotionVectorsSupported();
// The material made once from built-in shader 5, or null unless that shader
// is set, supported and has more than 2 passes in its active sub-shader.
Material* GetMotionVectorsMaterial();
// Forgets the kept motion-vector material (a later call makes a new one).
void ReleaseMotionVectorsMaterial();

// The sub-shader of the replacement shader that draws a material, or -1 when
// none does (the object is left out of the replacement render). Without a
// replacement shader: the material shader's active sub-shader. The value of
// the replacement's tag comes from the material's own tags, else from the
// active sub-shader of the material's shader.
int32_t GetReplacementSubShaderIndex(const Shader* shader, const ShaderReplacement& replacement,
                                     const MaterialSharedData* material);
// The same for a known tag value (0 or less: none): tag ids below 1 pick
// the first sub-shader; otherwise the first sub-shader of the replacement
// whose tag has that value, or -1.
int32_t GetReplacementSubShaderIndexForTag(const Shader* shader, const Shader& replacementShader, int32_t tag,
                                           int32_t tagValue);
