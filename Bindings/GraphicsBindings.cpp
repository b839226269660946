// The internal calls of OrvexEngine.GL and the drawing calls of
// OrvexEngine.Graphics (the graphics group, registered with GL's slot):
// queued mesh draws (plain, instanced, indirect), immediate mesh draws, the
// instance maximum, render-target choice and the GL matrix stacks. A missing
// mesh raises ArgumentNullException "mesh", a missing material
// ArgumentNullException "material"; an instanced count outside 0..the array's
// length raises ArgumentOutOfRangeException and queues nothing; render-target
// argument errors raise ArgumentException with the checker's message and
// change nothing. Main thread.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/ImmediateDrawing.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// The managed arguments record of Internal_DrawMeshMatrix (sequential).
struct ManagedDrawMeshArguments
{
    int32_t layer;
    int32_t submeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchor;
    uint8_t useLightProbes;
};

// The managed RenderBuffer (sequential: an int and a pointer).
struct ManagedRenderBuffer
{
    int32_t renderTextureInstanceID;
    void* surface;
};

template<class T>
T* Native(MonoObject* wrapper)
{
    return static_cast<T*>(Bindings::GetNativePointer(wrapper));
}

const ShaderPropertySheet* BlockArgument(MonoObject* properties)
{
    return properties != nullptr ? Native<ShaderPropertySheet>(properties) : nullptr;
}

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

Graphics::RenderBufferArgument BufferArgument(const ManagedRenderBuffer& buffer)
{
    Graphics::RenderBufferArgument argument;
    argument.renderTextureID = buffer.renderTextureInstanceID;
    argument.surface = static_cast<RenderSurfaceHandle>(buffer.surface);
    return argument;
}

// The colour buffers of a managed array (at most 8 are looked at).
std::vector<Graphics::RenderBufferArgument> ColorArguments(MonoArray* colors)
{
    std::vector<Graphics::RenderBufferArgument> out;
    const uintptr_t length = Scripting::GetArrayLength(colors);
    for (uintptr_t i = 0; i < std::min<uintptr_t>(length, 8); ++i)
        out.push_back(BufferArgument(*reinterpret_cast<const ManagedRenderBuffer*>(
            Scripting::GetArrayElementPtr(colors, i, int(sizeof(ManagedRenderBuffer))))));
    return out;
}

bool Validate(const std::vector<Graphics::RenderBufferArgument>& colors, const Graphics::RenderBufferArgument& depth)
{
    const char* message = Graphics::ValidateSetRenderTargetArgs(int32_t(colors.size()),
                                                                colors.empty() ? nullptr : colors.data(), &depth);
    if (message == nullptr)
        return true;
    Scripting::RaiseArgumentException("%s", message);
    return false;
}

void Graphics_Internal_DrawMeshMatrix(const ManagedDrawMeshArguments* arguments, MonoObject* properties,
                                      MonoObject* materialWrapper, MonoObject* meshWrapper, MonoObject* cameraWrapper)
{
    Mesh* mesh = Native<Mesh>(meshWrapper);
    Material* material = Native<Material>(materialWrapper);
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
    const int32_t length = int32_t(std::min<uintptr_t>(Scripting::GetArrayLength(matrices), 0x7FFFFFFF));
    if (count < 0 || count > length)
    {
        Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException",
                                         "count must be between 0 and the length of the matrix array (%d).", length);
        return;
    }
    const Matrix4x4f* first =
        length > 0 ? reinterpret_cast<const Matrix4x4f*>(Scripting::GetArrayElementPtr(matrices, 0, 64)) : nullptr;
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
    if (!CheckMeshAndMaterial(mesh, material) || bounds == nullptr)
        return;
    ComputeBuffer* arguments = Native<ComputeBuffer>(bufferWrapper);
    if (arguments == nullptr)
    {
        Scripting::RaiseArgumentNullException("bufferWithArgs");
        return;
    }
    if (argsOffset < 0)
    {
        Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException", "argsOffset must not be negative.");
        return;
    }
    Graphics::DrawMeshInstancedIndirect(mesh, submeshIndex, material, Bindings::ReadStruct(bounds), arguments->GetID(),
                                        uint32_t(argsOffset), BlockArgument(properties), castShadows, receiveShadows,
                                        layer, Native<Camera>(cameraWrapper));
}

int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount()
{
    return Graphics::GetMaxDrawMeshInstanceCount();
}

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
    const Graphics::RenderBufferArgument depthArgument =
        depth != nullptr ? BufferArgument(*depth) : Graphics::RenderBufferArgument();
    if (Validate(colors, depthArgument))
        Graphics::SetRenderTargetSimple(1, colors.data(), depthArgument, mip, face, depthSlice);
}

void Graphics_Internal_SetMRTSimple(MonoArray* colors, const ManagedRenderBuffer* depth, int32_t mip, int32_t face,
                                    int32_t depthSlice)
{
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
    const size_t count = colorArguments.size();
    if (Scripting::GetArrayLength(colorLoadActions) < count || Scripting::GetArrayLength(colorStoreActions) < count)
    {
        Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with fewer load or store actions than "
                                          "color RenderBuffers.");
        return;
    }
    int32_t loads[8] = {}, stores[8] = {};
    for (size_t i = 0; i < count; ++i)
    {
        loads[i] = *reinterpret_cast<const int32_t*>(Scripting::GetArrayElementPtr(colorLoadActions, i, 4));
        stores[i] = *reinterpret_cast<const int32_t*>(Scripting::GetArrayElementPtr(colorStoreActions, i, 4));
    }
    Graphics::SetRenderTargetFull(int32_t(count), colorArguments.data(), depthArgument, mip, face, depthSlice, loads,
                                  stores, depthLoadAction, depthStoreAction);
}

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

void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    GL::LoadPixelMatrixArgs(left, right, bottom, top);
}

void RegisterGLAndDrawingBindings()
{
    const BindingEntry gl[] = {
        {"PushMatrix", BindingFunction(&GL_PushMatrix)},
        {"PopMatrix", BindingFunction(&GL_PopMatrix)},
        {"InvalidateState", BindingFunction(&GL_InvalidateState)},
        {"LoadIdentity", BindingFunction(&GL_LoadIdentity)},
        {"LoadOrtho", BindingFunction(&GL_LoadOrtho)},
        {"LoadPixelMatrix", BindingFunction(&GL_LoadPixelMatrix)},
        {"LoadPixelMatrixArgs", BindingFunction(&GL_LoadPixelMatrixArgs)},
    };
    RegisterBindings("OrvexEngine.GL", gl);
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
    };
    RegisterBindings("OrvexEngine.Graphics", graphics);
}

const CoreInternalCallRegistration s_GL(kCallsGraphics, RegisterGLAndDrawingBindings, "GL");
} // namespace
