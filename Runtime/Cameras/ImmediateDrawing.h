#pragma once

// The native side of the scripts' drawing calls outside the renderer
// components: mesh draws queued for the next camera renders (plain,
// instanced and indirect one-frame renderers), meshes drawn now with the pass
// a script set last (Material::SetPassFromScript), render-target choice with
// its argument checks, and the GL matrix stacks (MatrixStack.h) that save and
// restore the device's world, view and projection matrices (and each stereo
// eye's).
//
// Threading: main thread (the scripting thread), on the current device.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class Material;
class Mesh;
class ShaderPropertySheet;
struct Quaternionf;
struct Vector3f;

namespace Graphics
{
// The arguments record of a queued mesh draw, in the scripting side's order.
struct DrawMeshArguments
{
    int32_t layer = 0;
    int32_t subMeshIndex = 0;
    Matrix4x4f matrix;
    int32_t castShadows = 1;
    int32_t receiveShadows = 1;
    int32_t probeAnchor = 0; // instance id of a Transform, 0 none
    bool useLightProbes = false;
};

inline constexpr int32_t kMaxDrawMeshInstanceCount = 1023;

// A one-frame mesh renderer for `camera` (null: every camera of the frame).
void DrawMeshMatrix(const DrawMeshArguments& arguments, const ShaderPropertySheet* block, Material* material,
                    Mesh* mesh, Camera* camera);
// The first `count` of `arrayLength` matrices; a count outside
// 0..arrayLength logs an error and queues nothing (false).
bool DrawMeshInstanced(Mesh* mesh, int32_t subMeshIndex, Material* material, const Matrix4x4f* matrices,
                       int32_t arrayLength, int32_t count, const ShaderPropertySheet* block, int32_t castShadows,
                       bool receiveShadows, int32_t layer, Camera* camera);
void DrawMeshInstancedIndirect(Mesh* mesh, int32_t subMeshIndex, Material* material, const AABB& bounds,
                               ComputeBufferID argumentBuffer, uint32_t argumentOffset,
                               const ShaderPropertySheet* block, int32_t castShadows, bool receiveShadows,
                               int32_t layer, Camera* camera);
inline int32_t GetMaxDrawMeshInstanceCount()
{
    return kMaxDrawMeshInstanceCount;
}

// Immediate draws with the last script pass: without one (or with its
// material gone) "DrawMesh requires material.SetPass before!", after a
// failed one "DrawMesh requires a successful material.SetPass before!", and
// nothing is drawn. The view matrix is the current camera's while drawing.
void DrawMeshNowCommon(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, int32_t transformType);
void DrawMeshNow2(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix);
void DrawMeshNow1(Mesh& mesh, int32_t subMeshIndex, const Vector3f& position, const Quaternionf& rotation);

// A script's render buffer: its render texture's instance id (0 the
// screen) and its device surface.
struct RenderBufferArgument
{
    int32_t renderTextureID = 0;
    RenderSurfaceHandle surface = nullptr;
};

// The first argument error of a render-target call (the message its binding
// raises as ArgumentException), or null. A count above 8 is checked as 8.
const char* ValidateSetRenderTargetArgs(int32_t count, const RenderBufferArgument* colors,
                                        const RenderBufferArgument* depth);
// With the surfaces' pending load and store actions (taken, left 0).
void SetRenderTargetSimple(int32_t count, const RenderBufferArgument* colors, const RenderBufferArgument& depth,
                           int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
// With the given actions (one per colour buffer).
void SetRenderTargetFull(int32_t count, const RenderBufferArgument* colors, const RenderBufferArgument& depth,
                         int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, const int32_t* colorLoadActions,
                         const int32_t* colorStoreActions, int32_t depthLoadAction, int32_t depthStoreAction);
} // namespace Graphics

// The GL matrix stacks.
void GLPushMatrix();
void GLPopMatrix();

namespace GL
{
// GLPushMatrix, the device's state invalidation, GLPopMatrix.
void InvalidateState();
// View matrix identity (and each stereo eye's view matrices).
void LoadIdentity();
// The projection, an identity view; with stereo each eye's projection is
// the device's and its view matrices identity.
void LoadProjection(const Matrix4x4f& matrix);
// Orthographic 0..1 x 0..1, near -1, far 100.
void LoadOrtho();
// The current camera's pixel rectangle (nothing without one).
void LoadPixelMatrix();
void LoadPixelMatrixArgs(float left, float right, float bottom, float top);
} // namespace GL
