// The internal calls of OrvexEngine.GL and the drawing calls of
// OrvexEngine.Graphics (the graphics group, registered with GL's slot):
// queued mesh draws (plain, instanced, indirect), immediate mesh draws,
// procedural draws, the instance maximum, render-target choice and the
// active buffers, random-write targets, the active tier; GL's immediate
// geometry, matrices and matrix stacks, device states, clears, plug-in
// events and the render-target barrier, all on the current device. A
// missing mesh raises ArgumentNullException "mesh", a missing material
// ArgumentNullException "material"; an instanced count outside 0..the array's
// length or above 1023 raises ArgumentOutOfRangeException and queues
// nothing; render-target argument errors raise ArgumentException with the
// checker's message and change nothing; GL.Begin with a mode it does not
// know raises before the device is touched. Main thread.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsHelper.h"
#include "Runtime/Cameras/ImmediateDrawing.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// The managed arguments record of Internal_DrawMeshMatrix (sequential).
struct ManagedDrawMeshArguments
{
    // The record is read directly from managed memory, so the order and width of these fields must
    // follow the managed struct. Inserting or reordering one shifts all that come after it.
    int32_t layer;
    int32_t submeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchor;
    // A managed bool occupies one byte here, so it is held as uint8_t and turned into a native
    // bool by a comparison with 0.
    uint8_t useLightProbes;
};

// The managed RenderBuffer (sequential: an int and a pointer).
struct ManagedRenderBuffer
{
    // An instance ID, with 0 standing for no render texture, as ActiveTextureInstanceID reports
    // it.
    int32_t renderTextureInstanceID;
    // With 8-byte pointers this sits at offset 8 after four bytes of padding, which makes the
    // struct 16 bytes. ColorArguments uses that size as its array stride.
    void* surface;
};

// The cast is unchecked: T has to match what the wrapper really holds, and the binding's managed
// signature is what ensures that. The result may be null, and it is up to the caller whether that
// is an error.
template<class T>
T* Native(MonoObject* wrapper)
{
    return static_cast<T*>(Bindings::GetNativePointer(wrapper));
}

// A property block is optional in the draw calls, so a null wrapper becomes a null sheet and
// raises nothing.
const ShaderPropertySheet* BlockArgument(MonoObject* properties)
{
    return properties != nullptr ? Native<ShaderPropertySheet>(properties) : nullptr;
}

// Shared gate of the queued mesh draws. The mesh is tested first, so when both are missing the
// exception names "mesh" and a single exception is raised. A false answer means it has been raised
// and the caller just returns.
bool CheckMeshAndMaterial(const Mesh* mesh, const Material* material)
{
    if (mesh == nullptr)
    {
        Scripting::RaiseArgumentNullException("mesh");
        return false;
    }
    if (material == nullptr)
    {
        Scripting::RaiseArgumentNullException("material");
        return false;
    }
    return true;
}

// Turns the managed pair into the argument type that the validation and the render-target calls
// share.
Graphics::RenderBufferArgument BufferArgument(const ManagedRenderBuffer& buffer)
{
    Graphics::RenderBufferArgument argument;
    argument.renderTextureID = buffer.renderTextureInstanceID;
    // The surface pointer is the handle that GetActiveColorBuffer or GetActiveDepthBuffer handed
    // to the script, returned here in its native type.
    argument.surface = static_cast<RenderSurfaceHandle>(buffer.surface);
    return argument;
}

// The colour buffers of a managed array (at most 8 are looked at).
std::vector<Graphics::RenderBufferArgument> ColorArguments(MonoArray* colors)
{
    std::vector<Graphics::RenderBufferArgument> out;
    const uintptr_t length = Scripting::GetArrayLength(colors);
    // Entries past the eighth are dropped without an error, so 10 buffers become the first 8.
    // Graphics_Internal_SetMRTFullSetup sizes its action arrays by this limit, so the two must
    // change together.
    for (uintptr_t i = 0; i < std::min<uintptr_t>(length, 8); ++i)
        out.push_back(BufferArgument(*reinterpret_cast<const ManagedRenderBuffer*>(
            Scripting::GetArrayElementPtr(colors, i, int(sizeof(ManagedRenderBuffer))))));
    return out;
}

bool Validate(const std::vector<Graphics::RenderBufferArgument>& colors, const Graphics::RenderBufferArgument& depth)
{
    // The checker answers with a message, or null when the arguments are acceptable. An empty list
    // is passed as a null pointer with a count of 0.
    const char* message = Graphics::ValidateSetRenderTargetArgs(int32_t(colors.size()),
                                                                colors.empty() ? nullptr : colors.data(), &depth);
    if (message == nullptr)
        return true;
    // The checker's text goes through "%s", so a percent sign in it is printed and not taken as a
    // format.
    Scripting::RaiseArgumentException("%s", message);
    return false;
}

void Graphics_Internal_DrawMeshMatrix(const ManagedDrawMeshArguments* arguments, MonoObject* properties,
                                      MonoObject* materialWrapper, MonoObject* meshWrapper, MonoObject* cameraWrapper)
{
    Mesh* mesh = Native<Mesh>(meshWrapper);
    Material* material = Native<Material>(materialWrapper);
    // The mesh and material are checked first, so a missing one still raises even if the record is
    // null. A null record alone ends the call without an exception.
    if (!CheckMeshAndMaterial(mesh, material) || arguments == nullptr)
        return;
    Graphics::DrawMeshArguments native;
    native.layer = arguments->layer;
    native.subMeshIndex = arguments->submeshIndex;
    native.matrix = arguments->matrix;
    native.castShadows = arguments->castShadows;
    native.receiveShadows = arguments->receiveShadows;
    native.probeAnchor = arguments->probeAnchor;
    native.useLightProbes = arguments->useLightProbes != 0;
    // The camera may be null and is passed on as it is; a missing one is not an error in this
    // function.
    Graphics::DrawMeshMatrix(native, BlockArgument(properties), material, mesh, Native<Camera>(cameraWrapper));
}

void Graphics_Internal_DrawMeshInstanced(MonoObject* meshWrapper, int32_t submeshIndex, MonoObject* materialWrapper,
                                         MonoArray* matrices, int32_t count, MonoObject* properties,
                                         int32_t castShadows, bool receiveShadows, int32_t layer,
                                         MonoObject* cameraWrapper)
{
    Mesh* mesh = Native<Mesh>(meshWrapper);
    Material* material = Native<Material>(materialWrapper);
    if (!CheckMeshAndMaterial(mesh, material))
        return;
    if (matrices == nullptr)
    {
        Scripting::RaiseArgumentNullException("matrices");
        return;
    }
    // The array length is cut to the largest int32_t before the narrowing, so a huge array cannot
    // turn into a negative length in the comparison below.
    const int32_t length = int32_t(std::min<uintptr_t>(Scripting::GetArrayLength(matrices), 0x7FFFFFFF));
    // With an array of 500, counts 0 to 500 pass and 501 raises. This comes before the instance
    // maximum, so a count that breaks both rules gets the message about the array.
    if (count < 0 || count > length)
    {
        Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException",
                                         "count must be between 0 and the length of the matrix array (%d).", length);
        return;
    }
    // A long enough array still does not allow more than one draw can take: 1023 passes and 1024
    // raises.
    if (count > Graphics::kMaxDrawMeshInstanceCount)
    {
        Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException",
                                         "count must not be above the instance maximum (%d).",
                                         Graphics::kMaxDrawMeshInstanceCount);
        return;
    }
    // An empty array has no element 0 to point at, so it goes on as null. The count must then be
    // 0, because the check against the length has already passed. The 64 is the byte size of one
    // matrix of sixteen floats.
    const Matrix4x4f* first =
        length > 0 ? reinterpret_cast<const Matrix4x4f*>(Scripting::GetArrayElementPtr(matrices, 0, 64)) : nullptr;
    // Both the array length and the count are passed, so a script can keep one large array and
    // draw its first few matrices.
    Graphics::DrawMeshInstanced(mesh, submeshIndex, material, first, length, count, BlockArgument(properties),
                                castShadows, receiveShadows, layer, Native<Camera>(cameraWrapper));
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(MonoObject* meshWrapper, int32_t submeshIndex,
                                                               MonoObject* materialWrapper, const AABB* bounds,
                                                               MonoObject* bufferWrapper, int32_t argsOffset,
                                                               MonoObject* properties, int32_t castShadows,
                                                               bool receiveShadows, int32_t layer,
                                                               MonoObject* cameraWrapper)
{
    Mesh* mesh = Native<Mesh>(meshWrapper);
    Material* material = Native<Material>(materialWrapper);
    // Bounds are read through the pointer further down, so a null pointer stops the call here,
    // silently, once the mesh and material checks have passed.
    if (!CheckMeshAndMaterial(mesh, material) || bounds == nullptr)
        return;
    ComputeBuffer* arguments = Native<ComputeBuffer>(bufferWrapper);
    if (arguments == nullptr)
    {
        Scripting::RaiseArgumentNullException("bufferWithArgs");
        return;
    }
    // The offset is cast to unsigned for the draw, where -4 would become 4294967292, so a negative
    // one is refused first.
    if (argsOffset < 0)
    {
        Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException", "argsOffset must not be negative.");
        return;
    }
    // The buffer is passed by its ID and not as an object; the instance count comes from the
    // buffer's contents, which is why there is no count to check here.
    Graphics::DrawMeshInstancedIndirect(mesh, submeshIndex, material, Bindings::ReadStruct(bounds), arguments->GetID(),
                                        uint32_t(argsOffset), BlockArgument(properties), castShadows, receiveShadows,
                                        layer, Native<Camera>(cameraWrapper));
}

int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount()
{
    return Graphics::GetMaxDrawMeshInstanceCount();
}

// Immediate draws take no material, so the mesh is checked alone and CheckMeshAndMaterial is not
// used. This form places the mesh by position and rotation.
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(MonoObject* meshWrapper, int32_t subsetIndex,
                                                  const Vector3f* position, const Quaternionf* rotation)
{
    Mesh* mesh = Native<Mesh>(meshWrapper);
    if (mesh == nullptr)
    {
        Scripting::RaiseArgumentNullException("mesh");
        return;
    }
    Graphics::DrawMeshNow1(*mesh, subsetIndex, Bindings::ReadStruct(position), Bindings::ReadStruct(rotation));
}

// The same immediate draw with a full matrix, for placements that a position and a rotation cannot
// express, such as scale.
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(MonoObject* meshWrapper, int32_t subsetIndex,
                                                  const Matrix4x4f* matrix)
{
    Mesh* mesh = Native<Mesh>(meshWrapper);
    if (mesh == nullptr)
    {
        Scripting::RaiseArgumentNullException("mesh");
        return;
    }
    Graphics::DrawMeshNow2(*mesh, subsetIndex, Bindings::ReadStruct(matrix));
}

void Graphics_Internal_SetRTSimple(const ManagedRenderBuffer* color, const ManagedRenderBuffer* depth, int32_t mip,
                                   int32_t face, int32_t depthSlice)
{
    std::vector<Graphics::RenderBufferArgument> colors;
    if (color != nullptr)
        colors.push_back(BufferArgument(*color));
    // A missing depth buffer becomes a default argument, so the checker and the setter get a real
    // object in both cases.
    const Graphics::RenderBufferArgument depthArgument =
        depth != nullptr ? BufferArgument(*depth) : Graphics::RenderBufferArgument();
    // Validation comes before the setter, so a refused combination raises and leaves the current
    // targets in place.
    if (Validate(colors, depthArgument))
        Graphics::SetRenderTargetSimple(1, colors.data(), depthArgument, mip, face, depthSlice);
}

void Graphics_Internal_SetMRTSimple(MonoArray* colors, const ManagedRenderBuffer* depth, int32_t mip, int32_t face,
                                    int32_t depthSlice)
{
    // The list is built once and used for both the check and the call, so the targets set are the
    // ones that were validated.
    const std::vector<Graphics::RenderBufferArgument> colorArguments = ColorArguments(colors);
    const Graphics::RenderBufferArgument depthArgument =
        depth != nullptr ? BufferArgument(*depth) : Graphics::RenderBufferArgument();
    if (Validate(colorArguments, depthArgument))
        Graphics::SetRenderTargetSimple(int32_t(colorArguments.size()), colorArguments.data(), depthArgument, mip,
                                        face, depthSlice);
}

void Graphics_Internal_SetMRTFullSetup(MonoArray* colors, const ManagedRenderBuffer* depth, int32_t mip, int32_t face,
                                       int32_t depthSlice, MonoArray* colorLoadActions, MonoArray* colorStoreActions,
                                       int32_t depthLoadAction, int32_t depthStoreAction)
{
    const std::vector<Graphics::RenderBufferArgument> colorArguments = ColorArguments(colors);
    const Graphics::RenderBufferArgument depthArgument =
        depth != nullptr ? BufferArgument(*depth) : Graphics::RenderBufferArgument();
    if (!Validate(colorArguments, depthArgument))
        return;
    // The number of buffers kept, at most 8, sets how many actions are needed. With three colour
    // buffers, five load actions are enough and the last two are ignored, while two raise.
    const size_t count = colorArguments.size();
    if (Scripting::GetArrayLength(colorLoadActions) < count)
    {
        Scripting::RaiseArgumentException("colorLoadActions holds fewer actions than there are color buffers.");
        return;
    }
    if (Scripting::GetArrayLength(colorStoreActions) < count)
    {
        Scripting::RaiseArgumentException("colorStoreActions holds fewer actions than there are color buffers.");
        return;
    }
    // Sized for the eight buffers that ColorArguments can return, so the loop below stays in
    // range. Unused places hold 0.
    int32_t loads[8] = {}, stores[8] = {};
    for (size_t i = 0; i < count; ++i)
    {
        // Action arrays hold 4-byte managed enum values, read here as plain int32_t.
        loads[i] = *reinterpret_cast<const int32_t*>(Scripting::GetArrayElementPtr(colorLoadActions, i, 4));
        stores[i] = *reinterpret_cast<const int32_t*>(Scripting::GetArrayElementPtr(colorStoreActions, i, 4));
    }
    // Reached once the targets and both action arrays have passed, so any raise above happens
    // before a target changes.
    Graphics::SetRenderTargetFull(int32_t(count), colorArguments.data(), depthArgument, mip, face, depthSlice, loads,
                                  stores, depthLoadAction, depthStoreAction);
}

// Saves to the stack that GL_PopMatrix restores from, so a script has to keep the two calls
// balanced.
void GL_PushMatrix()
{
    GLPushMatrix();
}

void GL_PopMatrix()
{
    GLPopMatrix();
}

void GL_InvalidateState()
{
    GL::InvalidateState();
}

void GL_LoadIdentity()
{
    GL::LoadIdentity();
}

void GL_LoadOrtho()
{
    GL::LoadOrtho();
}

void GL_LoadPixelMatrix()
{
    GL::LoadPixelMatrix();
}

// The argument order is left, right, bottom, top, with bottom before top. All four are floats, so
// swapping them would compile without complaint.
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    GL::LoadPixelMatrixArgs(left, right, bottom, top);
}

void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    GraphicsHelper::DrawProcedural(topology, vertexCount, instanceCount);
}

void Graphics_DrawProceduralIndirect(int32_t topology, MonoObject* bufferWrapper, int32_t argsOffset)
{
    const ComputeBuffer* arguments = Native<ComputeBuffer>(bufferWrapper);
    if (arguments == nullptr)
    {
        // A missing buffer is logged here and the draw is skipped, whereas
        // Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect raises for the same mistake.
        ORVEX_ERROR("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    GraphicsHelper::DrawProceduralIndirect(topology, arguments->GetID(), uint32_t(argsOffset));
}

// The back buffer (no texture, mip 0, any face, slice 0).
void Graphics_Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

int32_t ActiveTextureInstanceID()
{
    const RenderTexture* active = GetActiveRenderTexture();
    // With no active render texture the ID is 0, the value that marks the back buffer in a
    // ManagedRenderBuffer.
    return active != nullptr ? active->GetInstanceID() : 0;
}

void Graphics_GetActiveColorBuffer(ManagedRenderBuffer* out)
{
    // The braces fill the struct in field order, ID first and surface second. The script can keep
    // the result and give it back to a set-target call, where BufferArgument unpacks it. Just the
    // first colour target, index 0, is reported.
    const ManagedRenderBuffer buffer{ActiveTextureInstanceID(), GetGfxDevice().GetActiveRenderColorSurface(0)};
    Bindings::WriteStruct(buffer, out);
}

void Graphics_GetActiveDepthBuffer(ManagedRenderBuffer* out)
{
    // Carries the same texture ID as the colour buffer; the two results differ in the surface.
    const ManagedRenderBuffer buffer{ActiveTextureInstanceID(), GetGfxDevice().GetActiveRenderDepthSurface()};
    Bindings::WriteStruct(buffer, out);
}

// A random-write index inside 0 .. the device's count - 1, else the
// out-of-range exception.
bool CheckRandomWriteIndex(int32_t index)
{
    // Zero is a valid index and passes; -1 is the first value refused.
    if (index < 0)
    {
        Scripting::RaiseManagedException("System", "IndexOutOfRangeException", "index must be positive");
        return false;
    }
    const int32_t count = GetGraphicsCaps().maxRandomWriteTargets;
    // With a count of 8, index 7 passes and 8 raises. On a device that reports 0 targets, every
    // index is refused.
    if (index >= count)
    {
        Scripting::RaiseManagedException("System", "IndexOutOfRangeException",
                                         "index (%d) must be less than the number of random write targets (%d)", index,
                                         count);
        return false;
    }
    return true;
}

void Graphics_Internal_SetRandomWriteTargetRT(int32_t index, MonoObject* textureWrapper)
{
    if (!CheckRandomWriteIndex(index))
        return;
    const RenderTexture* texture = ObjectBindingSupport::NativeObjectOf<RenderTexture>(textureWrapper);
    // A null texture still reaches the device, as a default TextureID for that index. The buffer
    // variant below returns without a device call instead.
    GetGfxDevice().SetRandomWriteTargetTexture(index, texture != nullptr ? texture->GetTextureID() : TextureID());
}

// Unless preserving it, the buffer's counter starts again at 0.
void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* bufferWrapper, bool preserveCounterValue)
{
    if (!CheckRandomWriteIndex(index))
        return;
    ComputeBuffer* buffer = Bindings::GetOwnedRef<ComputeBuffer>(bufferWrapper);
    if (buffer == nullptr)
        return;
    // The counter is reset before the buffer is bound, so the bind already sees it at 0.
    if (!preserveCounterValue)
        buffer->SetCounterValue(0);
    GetGfxDevice().SetRandomWriteTargetBuffer(index, buffer->GetID());
}

void Graphics_ClearRandomWriteTargets()
{
    GetGfxDevice().ClearRandomWriteTargets();
}

int32_t Graphics_get_activeTier()
{
    // The returned device is not used; the tier is read from the graphics caps. The setter goes
    // through the device instead.
    GetGfxDevice();
    return GetGraphicsCaps().activeTier;
}

void Graphics_set_activeTier(int32_t tier)
{
    GetGfxDevice().SetActiveTier(tier);
}

MonoArray* Graphics_ExtractArrayFromList(MonoObject* list)
{
    return Bindings::ExtractArrayFromList(list);
}

// Immediate geometry on the current device.
void GL_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}

void GL_INTERNAL_CALL_Vertex(const Vector3f* v)
{
    // Vectors arrive by pointer in the INTERNAL_CALL variants and are read into a local first; the
    // plain variants take separate floats. Both end in the same device call.
    const Vector3f p = Bindings::ReadStruct(v);
    GetGfxDevice().ImmediateVertex(p.x, p.y, p.z);
}

void GL_INTERNAL_CALL_Color(const ColorRGBAf* c)
{
    const ColorRGBAf color = Bindings::ReadStruct(c);
    GetGfxDevice().ImmediateColor(color.r, color.g, color.b, color.a);
}

void GL_INTERNAL_CALL_TexCoord(const Vector3f* v)
{
    const Vector3f t = Bindings::ReadStruct(v);
    // Sets the coordinate for all texture units at once; the MultiTexCoord calls address a single
    // unit.
    GetGfxDevice().ImmediateTexCoordAll(t.x, t.y, t.z);
}

void GL_TexCoord2(float x, float y)
{
    // A two-component coordinate is a three-component one with z at 0.
    GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f);
}

void GL_TexCoord3(float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}

void GL_MultiTexCoord2(int32_t unit, float x, float y)
{
    // The unit number is passed through to the device, and z is filled with 0 as in GL_TexCoord2.
    GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}

void GL_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}

void GL_INTERNAL_CALL_MultiTexCoord(int32_t unit, const Vector3f* v)
{
    const Vector3f t = Bindings::ReadStruct(v);
    GetGfxDevice().ImmediateTexCoord(unit, t.x, t.y, t.z);
}

// The script's mode (GL.LINES 1, LINE_STRIP 2, TRIANGLES 4,
// TRIANGLE_STRIP 5, QUADS 7) as the device's primitive; -1 for any other.
int32_t PrimitiveOfGLMode(int32_t mode)
{
    // The script's numbers have gaps, so they are mapped one by one: 4 gives triangles, while 3
    // and 6 fall to the default and give -1.
    switch (mode)
    {
    case 1:
        return kPrimitiveLines;
    case 2:
        return kPrimitiveLineStrip;
    case 4:
        return kPrimitiveTriangles;
    case 5:
        return kPrimitiveTriangleStrip;
    case 7:
        return kPrimitiveQuads;
    default:
        // A marker outside the device's primitives, which GL_BeginInternal recognises by its sign.
        return -1;
    }
}

// Every vertex channel the pass may read (-1: all).
void GL_BeginInternal(int32_t mode)
{
    const int32_t primitive = PrimitiveOfGLMode(mode);
    // Leaving here means ImmediateBegin was not called, so a script that goes on to send vertices
    // has no open primitive from this call.
    if (primitive < 0)
    {
        Scripting::RaiseOrvexException("Invalid mode for GL.Begin");
        return;
    }
    GetGfxDevice().ImmediateBegin(primitive, -1);
}

// Closes what GL_BeginInternal opened; the vertices go between the two calls.
void GL_End()
{
    GetGfxDevice().ImmediateEnd();
}

void GL_INTERNAL_CALL_Viewport(const Rectf* rect)
{
    SetViewportRect(Bindings::ReadStruct(rect));
}

void GL_INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(Bindings::ReadStruct(matrix));
    // The combined view-projection matrix is derived from the projection, so it is rebuilt after
    // the new one is set. In the reverse order it would still reflect the old projection.
    device.UpdateViewProjectionMatrix();
}

void GL_INTERNAL_get_modelview(Matrix4x4f* out)
{
    // Reads the world and view matrices combined, while the setter below writes the view matrix
    // alone. The value read back therefore depends on the current world matrix too.
    Bindings::WriteStruct(GetGfxDevice().GetWorldViewMatrix(), out);
}

void GL_INTERNAL_set_modelview(const Matrix4x4f* matrix)
{
    GetGfxDevice().SetViewMatrix(Bindings::ReadStruct(matrix));
}

void GL_INTERNAL_CALL_MultMatrix(const Matrix4x4f* matrix)
{
    // The matrix is given to the device as the world matrix; nothing is multiplied in this
    // function.
    GetGfxDevice().SetWorldMatrix(Bindings::ReadStruct(matrix));
}

// The projection as the real device (never the recording client) takes it;
// flipped only for a texture target on a device whose projection is not
// OpenGL-style.
void GL_INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* projection, bool renderIntoTexture, Matrix4x4f* out)
{
    Matrix4x4f matrix = Bindings::ReadStruct(projection);
    const bool openGLStyle = GetGraphicsCaps().usesNativeDepthRange;
    // The matrix is converted in place, so the copy made above is what changes and the script's
    // input stays as it was. With openGLStyle false and a texture target the last argument is
    // true; with openGLStyle true it is false for either target.
    GetRealGfxDevice().CalculateDeviceProjectionMatrix(matrix, openGLStyle, !openGLStyle && renderIntoTexture);
    Bindings::WriteStruct(matrix, out);
}

bool GL_get_wireframe()
{
    return GetGfxDevice().GetWireframe();
}

void GL_set_wireframe(bool value)
{
    GetGfxDevice().SetWireframe(value);
}

bool GL_get_sRGBWrite()
{
    return GetGfxDevice().GetSRGBWrite();
}

void GL_set_sRGBWrite(bool value)
{
    GetGfxDevice().SetSRGBWrite(value);
}

bool GL_get_invertCulling()
{
    // The device keeps a mode number, and any value other than 0 counts as inverted.
    return GetGfxDevice().GetUserBackfaceMode() != 0;
}

// Also registered as SetRevertBackfacing, so both script names change the same device state.
void GL_set_invertCulling(bool value)
{
    GetGfxDevice().SetUserBackfaceMode(value);
}

// Colour 1 when clearColor, depth and stencil 6 when clearDepth; stencil 0.
void GL_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
{
    const ColorRGBAf c = Bindings::ReadStruct(color);
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    // Both switches give 1 | 6 = 7, depth alone gives 6, colour alone gives 1 and neither gives 0.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    GraphicsHelper::Clear(flags, rgba, depth, 0);
}

void GL_ClearWithSkybox(bool clearDepth, MonoObject* camera)
{
    // The camera is looked up without raising, so this function passes on a null one and leaves
    // its handling to the skybox clear.
    ClearWithSkybox(clearDepth, ObjectBindingSupport::NativeObjectOf<Camera>(camera));
}

void GL_Flush()
{
    GetGfxDevice().Flush();
}

void GL_IssuePluginEvent(int32_t eventId)
{
    GetGfxDevice().IssuePluginEvent(eventId);
}

// By design the pointer the script gives is called (a native plug-in's
// render-event function).
void GL_IssuePluginEventInternal(void* callback, int32_t eventId)
{
    // The cast tells the compiler nothing about the real function, so the plug-in must export
    // exactly the signature of PluginRenderEventFunction.
    GetGfxDevice().IssuePluginEventCallback(reinterpret_cast<PluginRenderEventFunction>(callback), eventId);
}

void GL_RenderTargetBarrier()
{
    GetGfxDevice().RenderTargetBarrier();
}

void RegisterGLAndDrawingBindings()
{
    // Script names of OrvexEngine.GL with their functions. A misspelt name still compiles, so each
    // string has to match its managed declaration letter by letter.
    const BindingEntry gl[] = {
        {"PushMatrix", BindingFunction(&GL_PushMatrix)},
        {"PopMatrix", BindingFunction(&GL_PopMatrix)},
        {"InvalidateState", BindingFunction(&GL_InvalidateState)},
        {"LoadIdentity", BindingFunction(&GL_LoadIdentity)},
        {"LoadOrtho", BindingFunction(&GL_LoadOrtho)},
        {"LoadPixelMatrix", BindingFunction(&GL_LoadPixelMatrix)},
        {"LoadPixelMatrixArgs", BindingFunction(&GL_LoadPixelMatrixArgs)},
        {"Vertex3", BindingFunction(&GL_Vertex3)},
        {"INTERNAL_CALL_Vertex", BindingFunction(&GL_INTERNAL_CALL_Vertex)},
        {"INTERNAL_CALL_Color", BindingFunction(&GL_INTERNAL_CALL_Color)},
        {"INTERNAL_CALL_TexCoord", BindingFunction(&GL_INTERNAL_CALL_TexCoord)},
        {"TexCoord2", BindingFunction(&GL_TexCoord2)},
        {"TexCoord3", BindingFunction(&GL_TexCoord3)},
        {"MultiTexCoord2", BindingFunction(&GL_MultiTexCoord2)},
        {"MultiTexCoord3", BindingFunction(&GL_MultiTexCoord3)},
        {"INTERNAL_CALL_MultiTexCoord", BindingFunction(&GL_INTERNAL_CALL_MultiTexCoord)},
        {"BeginInternal", BindingFunction(&GL_BeginInternal)},
        {"End", BindingFunction(&GL_End)},
        {"INTERNAL_CALL_Viewport", BindingFunction(&GL_INTERNAL_CALL_Viewport)},
        {"INTERNAL_CALL_LoadProjectionMatrix", BindingFunction(&GL_INTERNAL_CALL_LoadProjectionMatrix)},
        {"INTERNAL_get_modelview", BindingFunction(&GL_INTERNAL_get_modelview)},
        {"INTERNAL_set_modelview", BindingFunction(&GL_INTERNAL_set_modelview)},
        {"INTERNAL_CALL_MultMatrix", BindingFunction(&GL_INTERNAL_CALL_MultMatrix)},
        {"INTERNAL_CALL_GetGPUProjectionMatrix", BindingFunction(&GL_INTERNAL_CALL_GetGPUProjectionMatrix)},
        {"get_wireframe", BindingFunction(&GL_get_wireframe)},
        {"set_wireframe", BindingFunction(&GL_set_wireframe)},
        {"get_sRGBWrite", BindingFunction(&GL_get_sRGBWrite)},
        {"set_sRGBWrite", BindingFunction(&GL_set_sRGBWrite)},
        {"get_invertCulling", BindingFunction(&GL_get_invertCulling)},
        {"set_invertCulling", BindingFunction(&GL_set_invertCulling)},
        {"SetRevertBackfacing", BindingFunction(&GL_set_invertCulling)},
        {"INTERNAL_CALL_Internal_Clear", BindingFunction(&GL_INTERNAL_CALL_Internal_Clear)},
        {"ClearWithSkybox", BindingFunction(&GL_ClearWithSkybox)},
        {"Flush", BindingFunction(&GL_Flush)},
        {"IssuePluginEvent", BindingFunction(&GL_IssuePluginEvent)},
        {"IssuePluginEventInternal", BindingFunction(&GL_IssuePluginEventInternal)},
        {"RenderTargetBarrier", BindingFunction(&GL_RenderTargetBarrier)},
    };
    RegisterBindings("OrvexEngine.GL", gl);
    // The Graphics class has its own table but is registered by the same function, so a single
    // registration object covers both classes.
    const BindingEntry graphics[] = {
        {"Internal_DrawMeshMatrix", BindingFunction(&Graphics_Internal_DrawMeshMatrix)},
        {"Internal_DrawMeshInstanced", BindingFunction(&Graphics_Internal_DrawMeshInstanced)},
        {"INTERNAL_CALL_Internal_DrawMeshInstancedIndirect",
         BindingFunction(&Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect)},
        {"Internal_GetMaxDrawMeshInstanceCount", BindingFunction(&Graphics_Internal_GetMaxDrawMeshInstanceCount)},
        {"INTERNAL_CALL_Internal_DrawMeshNow1", BindingFunction(&Graphics_INTERNAL_CALL_Internal_DrawMeshNow1)},
        {"INTERNAL_CALL_Internal_DrawMeshNow2", BindingFunction(&Graphics_INTERNAL_CALL_Internal_DrawMeshNow2)},
        {"Internal_SetRTSimple", BindingFunction(&Graphics_Internal_SetRTSimple)},
        {"Internal_SetMRTSimple", BindingFunction(&Graphics_Internal_SetMRTSimple)},
        {"Internal_SetMRTFullSetup", BindingFunction(&Graphics_Internal_SetMRTFullSetup)},
        {"DrawProcedural", BindingFunction(&Graphics_DrawProcedural)},
        {"DrawProceduralIndirect", BindingFunction(&Graphics_DrawProceduralIndirect)},
        {"Internal_SetNullRT", BindingFunction(&Graphics_Internal_SetNullRT)},
        {"GetActiveColorBuffer", BindingFunction(&Graphics_GetActiveColorBuffer)},
        {"GetActiveDepthBuffer", BindingFunction(&Graphics_GetActiveDepthBuffer)},
        {"Internal_SetRandomWriteTargetRT", BindingFunction(&Graphics_Internal_SetRandomWriteTargetRT)},
        {"Internal_SetRandomWriteTargetBuffer", BindingFunction(&Graphics_Internal_SetRandomWriteTargetBuffer)},
        {"ClearRandomWriteTargets", BindingFunction(&Graphics_ClearRandomWriteTargets)},
        {"get_activeTier", BindingFunction(&Graphics_get_activeTier)},
        {"set_activeTier", BindingFunction(&Graphics_set_activeTier)},
        {"ExtractArrayFromList", BindingFunction(&Graphics_ExtractArrayFromList)},
    };
    RegisterBindings("OrvexEngine.Graphics", graphics);
}

// Building this static object enters the function in the graphics group under the name "GL"; the
// Graphics table has no registration object of its own here.
const CoreInternalCallRegistration s_GL(kCallsGraphics, RegisterGLAndDrawingBindings, "GL");
} // namespace
