#pragma once

// The built-in render loop of one camera. A camera owns one RenderLoop from
// its constructor to its destructor; each render of the camera creates a
// counted RenderLoopContext (CreateContext, before the render callback) that
// every pass reads, and the camera's clean-up releases it (ReleaseContext).
// DoRenderLoop runs the passes in their fixed order: the opaque geometry
// (forward, or a deferred path whose leftovers go forward), the skybox,
// motion vectors, the opaque-only image effects, the transparent geometry
// (always forward) and the depth-texture step; the camera runs the final
// image effects after it (RenderImageEffects).
//
// The forward pass is ForwardRendering.h, deferred shading DeferredShading.h
// with its light pass DeferredLightPass.h, legacy deferred lighting
// DeferredRendering.h, motion vectors and the depth step DepthTextures.h. The
// camera hands its shadow-map cache to DoRenderLoop, so each light's map is
// drawn once per camera render and reused by every later pass of it; the
// camera's clean-up empties the cache. The camera's image effects live in the
// loop's ImageFilters (Runtime/Cameras/ImageFilters.h).
//
// Threading: main thread. The context is counted atomically so that draw
// jobs holding it may drop the last reference on a worker thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/RenderLoops/RenderObjectData.h"

class Camera;
class CullResults;
class RenderLoop;
class RenderNodeQueue;
class RenderTexture;
struct RenderSceneData;
// The per-camera map from a light to its rendered shadow map
// (ShadowMapSetup.h), owned by the camera.
struct ShadowMapCache;

struct RenderLoopContext
{
    RenderLoopContext();
    virtual ~RenderLoopContext();
    RenderLoopContext(const RenderLoopContext&) = delete;
    RenderLoopContext& operator=(const RenderLoopContext&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the record.
    void Release();

    std::atomic<int32_t> refCount{1};
    Camera* camera = nullptr;
    ShadowCullingInput shadowCullingInput;
    CullingSceneParams cullingParameters;
    ShadowMapCache* cameraShadowCache = nullptr;
    Matrix4x4f worldToCameraMatrix;
    Rectf targetRect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    Vector3f transparencySortAxis{0.0f, 0.0f, 1.0f};
    // 1 distance from the camera position, 2 view depth, 3 along the axis.
    int32_t transparencySortMode = 0;
    bool disableQueueInterleave = false;
    bool hasReplacementShader = false;
    int32_t stackTargetMode = 2;
    // One reference held while the context lives.
    RenderSceneData* renderSceneData = nullptr;
    RenderNodeQueue* renderNodeQueue = nullptr;
    RenderNodeQueue* commandBufferNodeQueue = nullptr;
    dynamic_array<RenderObjectData> opaqueObjects{kMemTempJobAlloc};
    dynamic_array<RenderObjectData> transparentObjects{kMemTempJobAlloc};
    uint32_t depthTextureWords[2] = {0, 0};
    RenderLoop* owner = nullptr;
};

class RenderLoop
{
public:
    RenderLoop() = default;
    // Drops a context still set.
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // A new context for one render of `camera` over `data` (one reference
    // taken on it), stored in the loop.
    static void CreateContext(Camera& camera, RenderSceneData& data, RenderLoop& loop);
    // Returns the camera's grab-pass textures to the pool and drops the
    // loop's reference on its context (none afterwards).
    static void ReleaseContext(RenderLoop& loop);
    // The camera's image effects (opaque-only and final).
    static ImageFilters& GetImageFilters(RenderLoop& loop) { return loop.m_ImageFilters; }
    static const ImageFilters& GetImageFilters(const RenderLoop& loop) { return loop.m_ImageFilters; }
    // The camera-derived fields of the context.
    static void Prepare(RenderLoop& loop, bool disableQueueInterleave, bool hasReplacementShader);
    // One entry per drawable (node, material) pair of the context's visible
    // nodes, opaque for queues up to 2500, else transparent
    // (SplitRenderNodes, RenderObjectData.h).
    static void SplitRenderObjects(dynamic_array<RenderObjectData>& opaqueObjects,
                                   dynamic_array<RenderObjectData>& transparentObjects, RenderLoopContext& context,
                                   const ShaderReplacement& replacement);

    RenderLoopContext* GetContext() const { return m_Context; }

private:
    void DropContext();

    RenderLoopContext* m_Context = nullptr;
    ImageFilters m_ImageFilters;
};

// Runs the loop for the camera of the loop's context; rendering paths other
// than 2 (legacy deferred) and 3 (deferred shading) go forward.
void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullResults& results, ShadowMapCache* shadowCache,
                  bool disableQueueInterleave);
// The objects a deferred path handed back, drawn forward (fog off on path 3).
void RenderForwardOnlyObjectsInDeferred(RenderLoopContext& context, dynamic_array<RenderObjectData>& remainingObjects,
                                        int32_t renderingPath, CullResults& results, bool depthPrepass,
                                        RenderTexture* depthTexture, RenderTexture* depthNormalsTexture);
// One of the camera's two image-effect stages between its camera events
// (12/13 opaque-only, 18/19 final); the chain's result becomes the camera's
// active texture.
void RenderImageEffects(RenderLoop& loop, bool opaqueOnly);
// The VR device's occlusion mesh over the eye the camera renders (nothing
// without a device); the loops call it right after clearing the target.
void DrawVROcclusionMesh(const Camera& camera);
