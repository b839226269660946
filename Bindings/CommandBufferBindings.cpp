// The internal calls of OrvexEngine.Rendering.CommandBuffer (group
// kCallsCommandBuffer), with the command-buffer members of Camera and Light
// and Graphics.ExecuteCommandBuffer, registered by the same registrar.
//
// A script's buffer is a native CommandBuffer in the wrapper's first field
// (one reference) from InitBuffer to ReleaseBuffer; calls on a released one
// raise NullReferenceException "GetRef". Names become property name
// identifiers, keywords global keyword indices, objects their instance ids
// (nothing is looked up until the buffer runs). Compute commands check the
// compute shader, the kernel index, an arguments or parameter buffer
// ("GetRef" for a null or released one) and then the command buffer, in that
// order. Profiler samples record nothing. The event lists refuse an
// event outside 0..22 (cameras) or 0..5 (lights) with an error, add nothing
// and raise ArgumentOutOfRangeException; GetCommandBuffers answers new
// wrappers, each holding one more reference.
//
// Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using Bindings::GetOwnedRef;
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::StringArgument;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

CommandBuffer* BufferOf(MonoObject* self)
{
    return GetOwnedRef<CommandBuffer>(self);
}

// The instance id of a wrapped engine object, 0 for none.
int32_t InstanceIDOf(MonoObject* object)
{
    const Object* native = static_cast<const Object*>(Bindings::GetNativePointer(object));
    return native != nullptr ? native->GetInstanceID() : 0;
}

const ShaderPropertySheet* BlockOf(MonoObject* block)
{
    return static_cast<const ShaderPropertySheet*>(Bindings::GetNativePointer(block));
}

int32_t NameOf(MonoString* name)
{
    const StringArgument text(name);
    return text.IsNull() ? -1 : FastPropertyName(text.c_str()).index;
}

// The native record of a script's compute buffer; null for none or released.
ComputeBuffer* ComputeBufferOf(MonoObject* buffer)
{
    return static_cast<ComputeBuffer*>(Bindings::GetNativePointer(buffer));
}

// The device handle of a script's compute buffer, 0 for none.
ComputeBufferID HandleOf(MonoObject* buffer)
{
    const ComputeBuffer* native = ComputeBufferOf(buffer);
    return native != nullptr ? native->GetID() : 0;
}

// The arguments buffer of an indirect draw or dispatch: a null or released
// one raises NullReferenceException "GetRef", a byte offset outside 32 bits
// ArgumentOutOfRangeException.
bool CheckIndirectArguments(MonoObject* buffer, int64_t offset)
{
    if (Bindings::GetOwnedRef<ComputeBuffer>(buffer) == nullptr)
        return false;
    if (offset < 0 || offset > int64_t(UINT32_MAX))
    {
        Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException", "argsOffset must not be negative.");
        return false;
    }
    return true;
}

// A mode outside low..high raises ArgumentOutOfRangeException "Invalid <what> %d".
bool CheckMode(int32_t mode, int32_t low, int32_t high, const char* what)
{
    if (mode >= low && mode <= high)
        return true;
    Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException", "Invalid %s %d", what, mode);
    return false;
}

// A compute shader argument: null raises "computeShader is null".
bool CheckComputeShader(MonoObject* computeShader)
{
    if (InstanceIDOf(computeShader) != 0)
        return true;
    Scripting::RaiseNullExceptionFormatted("computeShader is null");
    return false;
}

// As CheckComputeShader, and a negative kernel index raises ArgumentException.
bool CheckKernel(MonoObject* computeShader, int32_t kernel)
{
    if (!CheckComputeShader(computeShader))
        return false;
    if (kernel >= 0)
        return true;
    Scripting::RaiseArgumentException("kernelIndex is negative");
    return false;
}

// --- CommandBuffer ---------------------------------------------------------------

// The finaliser may run after Dispose: the reference is dropped once.
void Buffer_ReleaseBuffer(MonoObject* self)
{
    CommandBuffer* buffer = static_cast<CommandBuffer*>(Bindings::GetNativePointer(self));
    if (buffer == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    buffer->Release();
}

// A second InitBuffer on the same object (through reflection) drops the
// reference it held first.
void Buffer_InitBuffer(MonoObject* self)
{
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    Buffer_ReleaseBuffer(self);
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(CommandBuffer, kMemRenderer));
}

MonoString* Buffer_get_name(MonoObject* self)
{
    CommandBuffer* buffer = BufferOf(self);
    return buffer != nullptr ? Bindings::NewString(buffer->GetName()) : nullptr;
}

void Buffer_set_name(MonoObject* self, MonoString* name)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetName(StringArgument(name).c_str());
}

int32_t Buffer_get_sizeInBytes(MonoObject* self)
{
    CommandBuffer* buffer = BufferOf(self);
    return buffer != nullptr ? int32_t(buffer->GetSizeInBytes()) : 0;
}

void Buffer_Clear(MonoObject* self)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->Clear();
}

// Profiler samples are not recorded in this player; the buffer is still
// checked.
void Buffer_Sample(MonoObject* self, MonoString*)
{
    BufferOf(self);
}

void Buffer_DrawMesh(MonoObject* self, MonoObject* mesh, const Matrix4x4f* matrix, MonoObject* material,
                     int32_t subMesh, int32_t pass, MonoObject* block)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    if (InstanceIDOf(mesh) == 0)
    {
        Scripting::RaiseNullExceptionFormatted("mesh is null");
        return;
    }
    buffer->DrawMesh(InstanceIDOf(mesh), ReadStruct(matrix), InstanceIDOf(material), subMesh, pass, BlockOf(block));
}

void Buffer_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int32_t subMesh, int32_t pass)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    if (InstanceIDOf(renderer) == 0)
    {
        Scripting::RaiseNullExceptionFormatted("renderer is null");
        return;
    }
    buffer->DrawRenderer(InstanceIDOf(renderer), InstanceIDOf(material), subMesh, pass);
}

void Buffer_DrawProcedural(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material, int32_t pass,
                           int32_t topology, int32_t vertexCount, int32_t instanceCount, MonoObject* block)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->DrawProcedural(ReadStruct(matrix), InstanceIDOf(material), pass, topology, vertexCount, instanceCount,
                               BlockOf(block));
}

void Buffer_DrawMeshInstanced(MonoObject* self, MonoObject* mesh, int32_t subMesh, MonoObject* material, int32_t pass,
                              MonoArray* matrices, int32_t count, MonoObject* block)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    if (InstanceIDOf(mesh) == 0)
    {
        Scripting::RaiseNullExceptionFormatted("mesh is null");
        return;
    }
    // The script side checked the count; checked again against the array.
    const uintptr_t length = Scripting::GetArrayLength(matrices);
    if (count < 0 || uintptr_t(count) > length)
    {
        Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException",
                                         "Count must be in the range of 0 to the matrices given.");
        return;
    }
    const Matrix4x4f* first =
        count > 0 ? reinterpret_cast<const Matrix4x4f*>(Scripting::GetArrayElementPtr(matrices, 0, 64)) : nullptr;
    buffer->DrawMeshInstanced(InstanceIDOf(mesh), subMesh, InstanceIDOf(material), pass, first, count, BlockOf(block));
}

void Buffer_DrawProceduralIndirect(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material, int32_t pass,
                                   int32_t topology, MonoObject* arguments, int32_t offset, MonoObject* block)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer != nullptr && CheckIndirectArguments(arguments, offset))
        buffer->DrawProceduralIndirect(ReadStruct(matrix), InstanceIDOf(material), pass, topology, HandleOf(arguments),
                                       uint32_t(offset), BlockOf(block));
}

void Buffer_DrawMeshInstancedIndirect(MonoObject* self, MonoObject* mesh, int32_t subMesh, MonoObject* material,
                                      int32_t pass, MonoObject* arguments, int32_t offset, MonoObject* block)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    if (InstanceIDOf(mesh) == 0)
    {
        Scripting::RaiseNullExceptionFormatted("mesh is null");
        return;
    }
    if (CheckIndirectArguments(arguments, offset))
        buffer->DrawMeshInstancedIndirect(InstanceIDOf(mesh), subMesh, InstanceIDOf(material), pass,
                                          HandleOf(arguments), uint32_t(offset), BlockOf(block));
}

// The checks of the compute commands, in their order: the compute shader
// ("computeShader is null"), the kernel index where the command has one
// ("kernelIndex is negative"), then the command buffer itself ("GetRef").
// Commands without a kernel pass kNoKernel.
constexpr int32_t kNoKernel = 0;

CommandBuffer* ComputeCommandBuffer(MonoObject* self, MonoObject* computeShader, int32_t kernel = kNoKernel)
{
    return CheckKernel(computeShader, kernel) ? BufferOf(self) : nullptr;
}

// SetComputeFloats and SetComputeInts: 4 bytes a value (a null array is no bytes).
void Buffer_SetComputeValues(MonoObject* self, MonoObject* computeShader, MonoString* name, MonoArray* values)
{
    CommandBuffer* buffer = ComputeCommandBuffer(self, computeShader);
    if (buffer == nullptr)
        return;
    const uintptr_t length = values != nullptr ? Scripting::GetArrayLength(values) : 0;
    if (length > uintptr_t(INT32_MAX / 4))
    {
        Scripting::RaiseArgumentException("Too many values");
        return;
    }
    const void* data = length > 0 ? Scripting::GetArrayElementPtr(values, 0, 4) : nullptr;
    buffer->SetComputeValueParam(InstanceIDOf(computeShader), NameOf(name), data, int32_t(length * 4));
}

// SetComputeFloatParam and SetComputeIntParam: the value's four bytes as
// they are (two functions: floats and integers arrive in different
// registers on this platform).
template<class T>
void Buffer_SetComputeScalarParam(MonoObject* self, MonoObject* computeShader, MonoString* name, T value)
{
    static_assert(sizeof(T) == 4, "a 4-byte value");
    if (CommandBuffer* buffer = ComputeCommandBuffer(self, computeShader))
        buffer->SetComputeValueParam(InstanceIDOf(computeShader), NameOf(name), &value, int32_t(sizeof(value)));
}

void Buffer_SetComputeVectorParam(MonoObject* self, MonoObject* computeShader, MonoString* name, const Vector4f* value)
{
    if (CommandBuffer* buffer = ComputeCommandBuffer(self, computeShader))
    {
        const Vector4f copy = ReadStruct(value);
        buffer->SetComputeValueParam(InstanceIDOf(computeShader), NameOf(name), &copy, int32_t(sizeof(copy)));
    }
}

void Buffer_SetComputeTextureParam(MonoObject* self, MonoObject* computeShader, int32_t kernel, MonoString* name,
                                   const RenderTargetIdentifier* target)
{
    if (CommandBuffer* buffer = ComputeCommandBuffer(self, computeShader, kernel))
        buffer->SetComputeTextureParam(InstanceIDOf(computeShader), kernel, NameOf(name), ReadStruct(target));
}

// A null or released compute buffer raises "GetRef" before the command
// buffer is looked at.
void Buffer_SetComputeBufferParam(MonoObject* self, MonoObject* computeShader, int32_t kernel, MonoString* name,
                                  MonoObject* computeBuffer)
{
    if (!CheckKernel(computeShader, kernel) || Bindings::GetOwnedRef<ComputeBuffer>(computeBuffer) == nullptr)
        return;
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetComputeBufferParam(InstanceIDOf(computeShader), kernel, NameOf(name), HandleOf(computeBuffer));
}

void Buffer_DispatchCompute(MonoObject* self, MonoObject* computeShader, int32_t kernel, int32_t x, int32_t y,
                            int32_t z)
{
    if (CommandBuffer* buffer = ComputeCommandBuffer(self, computeShader, kernel))
        buffer->DispatchCompute(InstanceIDOf(computeShader), kernel, x, y, z);
}

void Buffer_DispatchComputeIndirect(MonoObject* self, MonoObject* computeShader, int32_t kernel, MonoObject* arguments,
                                    uint32_t offset)
{
    if (!CheckKernel(computeShader, kernel) || !CheckIndirectArguments(arguments, offset))
        return;
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->DispatchComputeIndirect(InstanceIDOf(computeShader), kernel, HandleOf(arguments), offset);
}

// The native buffers as they are (null passed through); the record keeps
// them, and a missing or released one is skipped when the command runs.
void Buffer_CopyCounterValue(MonoObject* self, MonoObject* source, MonoObject* destination, uint32_t offset)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->CopyCounterValue(ComputeBufferOf(source), ComputeBufferOf(destination), offset);
}

void Buffer_GetTemporaryRT(MonoObject* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer,
                           int32_t filter, int32_t format, int32_t readWrite, int32_t antiAliasing, uint8_t randomWrite)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing,
                               randomWrite != 0);
}

void Buffer_ReleaseTemporaryRT(MonoObject* self, int32_t nameID)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->ReleaseTemporaryRT(nameID);
}

void Buffer_SetRenderTargetSingle(MonoObject* self, const RenderTargetIdentifier* target, int32_t mip, int32_t face,
                                  int32_t slice)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetRenderTarget(ReadStruct(target), mip, face, slice);
}

// One colour target and a depth target: a switch with colour count 1.
void Buffer_SetRenderTargetColDepth(MonoObject* self, const RenderTargetIdentifier* color,
                                    const RenderTargetIdentifier* depth, int32_t mip, int32_t face, int32_t slice)
{
    if (CommandBuffer* buffer = BufferOf(self))
    {
        const RenderTargetIdentifier colors[1] = {ReadStruct(color)};
        buffer->SetRenderTargetMulti(1, colors, ReadStruct(depth), mip, face, slice);
    }
}

// Up to eight colour targets; the table beyond them holds the identifier of
// no texture. Only the array's own elements are read.
void Buffer_SetRenderTargetMultiple(MonoObject* self, MonoArray* colors, const RenderTargetIdentifier* depth)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    constexpr uintptr_t kMaxColors = 8;
    const uintptr_t length = colors != nullptr ? Scripting::GetArrayLength(colors) : 0;
    RenderTargetIdentifier ids[kMaxColors + 1];
    for (RenderTargetIdentifier& id : ids)
        id = {kBuiltinRTTextureObject, -1, 0};
    const uintptr_t copied = length < kMaxColors ? length : kMaxColors;
    for (uintptr_t i = 0; i < copied; ++i)
        ids[i] = ReadStruct(reinterpret_cast<const RenderTargetIdentifier*>(
            Scripting::GetArrayElementPtr(colors, i, int32_t(sizeof(RenderTargetIdentifier)))));
    // 0 or more than 8 are refused (and logged) by the recording.
    buffer->SetRenderTargetMulti(length > kMaxColors ? int32_t(kMaxColors + 1) : int32_t(length), ids,
                                 ReadStruct(depth), 0, -1, 0);
}

void Buffer_SetViewport(MonoObject* self, const Rectf* rect)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetViewport(ReadStruct(rect));
}

void Buffer_ClearRenderTarget(MonoObject* self, uint8_t clearDepth, uint8_t clearColor, const ColorRGBAf* color,
                              float depth)
{
    if (CommandBuffer* buffer = BufferOf(self))
    {
        const ColorRGBAf c = ReadStruct(color);
        buffer->ClearRenderTarget(clearDepth != 0, clearColor != 0, Vector4f(c.r, c.g, c.b, c.a), depth);
    }
}

void Buffer_BlitTexture(MonoObject* self, MonoObject* source, const RenderTargetIdentifier* destination,
                        MonoObject* material, int32_t pass)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    RenderTargetIdentifier from;
    from.type = kBuiltinRTTextureObject;
    from.nameID = -1;
    from.instanceID = InstanceIDOf(source);
    buffer->Blit(from, ReadStruct(destination), InstanceIDOf(material), pass);
}

void Buffer_BlitIdentifier(MonoObject* self, const RenderTargetIdentifier* source,
                           const RenderTargetIdentifier* destination, MonoObject* material, int32_t pass)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->Blit(ReadStruct(source), ReadStruct(destination), InstanceIDOf(material), pass);
}

void Buffer_SetGlobalFloat(MonoObject* self, int32_t nameID, float value)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetGlobalFloat(nameID, value);
}

void Buffer_SetGlobalVector(MonoObject* self, int32_t nameID, const Vector4f* value)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetGlobalVector(nameID, ReadStruct(value));
}

void Buffer_SetGlobalMatrix(MonoObject* self, int32_t nameID, const Matrix4x4f* value)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetGlobalMatrix(nameID, ReadStruct(value));
}

void Buffer_SetGlobalTexture(MonoObject* self, int32_t nameID, const RenderTargetIdentifier* target)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetGlobalTexture(nameID, ReadStruct(target));
}

// The array commands: kind 0 floats, 1 vectors, 2 matrices of `elementSize`
// bytes; a null array raises ArgumentNullException, an empty one
// ArgumentException.
void SetGlobalArray(MonoObject* self, int32_t kind, int32_t nameID, MonoArray* values, int32_t elementSize)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    if (values == nullptr)
    {
        Scripting::RaiseArgumentNullException("values");
        return;
    }
    const uintptr_t length = Scripting::GetArrayLength(values);
    if (length == 0 || length > uintptr_t(INT32_MAX / elementSize))
    {
        Scripting::RaiseArgumentException("Zero-sized array is not allowed.");
        return;
    }
    buffer->SetGlobalArray(kind, nameID, Scripting::GetArrayElementPtr(values, 0, elementSize), int32_t(length));
}

void Buffer_SetGlobalFloatArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    SetGlobalArray(self, 0, nameID, values, 4);
}

void Buffer_SetGlobalVectorArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    SetGlobalArray(self, 1, nameID, values, 16);
}

void Buffer_SetGlobalMatrixArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    SetGlobalArray(self, 2, nameID, values, 64);
}

// The list forms record the list's elements up to its size; an empty list
// (or one whose backing array cannot hold its size) records an empty array.
// The managed side refuses a null list.
void SetGlobalArrayList(MonoObject* self, int32_t kind, int32_t nameID, MonoObject* values, uint32_t elementSize)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr || values == nullptr)
        return;
    uint32_t count = 0;
    const void* elements = Bindings::ValueListElements(values, elementSize, count);
    if (elements == nullptr || count > uint32_t(INT32_MAX) / elementSize)
        count = 0;
    buffer->SetGlobalArray(kind, nameID, elements, int32_t(count));
}

void Buffer_SetGlobalFloatArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values)
{
    SetGlobalArrayList(self, 0, nameID, values, 4);
}

void Buffer_SetGlobalVectorArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values)
{
    SetGlobalArrayList(self, 1, nameID, values, 16);
}

void Buffer_SetGlobalMatrixArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values)
{
    SetGlobalArrayList(self, 2, nameID, values, 64);
}

void Buffer_SetGlobalColor(MonoObject* self, int32_t nameID, const ColorRGBAf* value)
{
    if (CommandBuffer* buffer = BufferOf(self))
    {
        const ColorRGBAf c = ReadStruct(value);
        buffer->SetGlobalVector(nameID, Vector4f(c.r, c.g, c.b, c.a));
    }
}

// The buffer's device handle, 0 for none.
void Buffer_SetGlobalBuffer(MonoObject* self, int32_t nameID, MonoObject* computeBuffer)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetGlobalBuffer(nameID, HandleOf(computeBuffer));
}

// Mode 1 whole texture, 2 one element with all mips, 3 one element and
// mip, 4 a region; the public forms pass only these.
void Buffer_CopyTexture(MonoObject* self, const RenderTargetIdentifier* source, int32_t sourceElement,
                        int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                        const RenderTargetIdentifier* destination, int32_t destinationElement, int32_t destinationMip,
                        int32_t destinationX, int32_t destinationY, int32_t mode)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    if (!CheckMode(mode, 1, 4, "copy mode"))
        return;
    const RecordCopyTexture record{StoredRenderTarget::From(ReadStruct(source)),
                                   sourceElement,
                                   sourceMip,
                                   sourceX,
                                   sourceY,
                                   sourceWidth,
                                   sourceHeight,
                                   StoredRenderTarget::From(ReadStruct(destination)),
                                   destinationElement,
                                   destinationMip,
                                   destinationX,
                                   destinationY,
                                   mode};
    buffer->CopyTexture(record);
}

// Modes 0 compare depths, 1 raw depth, 2 none.
void Buffer_SetShadowSamplingMode(MonoObject* self, const RenderTargetIdentifier* target, int32_t mode)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer != nullptr && CheckMode(mode, 0, 2, "shadow sampling mode"))
        buffer->SetShadowSamplingMode(ReadStruct(target), mode);
}

// The callback is a native plugin's function, called with the event id on
// the rendering side when the command runs.
void Buffer_IssuePluginEvent(MonoObject* self, void* callback, int32_t eventID)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer != nullptr && callback == nullptr)
        Scripting::RaiseArgumentException("Null callback specified.");
    else if (buffer != nullptr)
        buffer->IssuePluginEvent(reinterpret_cast<CommandBufferPluginCallback>(callback), eventID);
}

void Buffer_SetViewProjectionMatrices(MonoObject* self, const Matrix4x4f* view, const Matrix4x4f* projection)
{
    if (CommandBuffer* buffer = BufferOf(self))
    {
        const Matrix4x4f viewMatrix = ReadStruct(view);
        const Matrix4x4f projectionMatrix = ReadStruct(projection);
        buffer->SetViewProjectionMatrices(&viewMatrix, &projectionMatrix);
    }
}

void Buffer_SetViewMatrix(MonoObject* self, const Matrix4x4f* view)
{
    if (CommandBuffer* buffer = BufferOf(self))
    {
        const Matrix4x4f matrix = ReadStruct(view);
        buffer->SetViewProjectionMatrices(&matrix, nullptr);
    }
}

void Buffer_SetProjectionMatrix(MonoObject* self, const Matrix4x4f* projection)
{
    if (CommandBuffer* buffer = BufferOf(self))
    {
        const Matrix4x4f matrix = ReadStruct(projection);
        buffer->SetViewProjectionMatrices(nullptr, &matrix);
    }
}

void Buffer_SetGlobalDepthBias(MonoObject* self, float bias, float slopeBias)
{
    if (CommandBuffer* buffer = BufferOf(self))
        buffer->SetGlobalDepthBias(bias, slopeBias);
}

void SetKeyword(MonoObject* self, MonoString* keyword, bool enable)
{
    CommandBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    const int32_t index = ShaderKeywordMap::Create(StringArgument(keyword).c_str());
    if (index >= 0)
        buffer->SetShaderKeyword(index, enable);
}

void Buffer_EnableShaderKeyword(MonoObject* self, MonoString* keyword)
{
    SetKeyword(self, keyword, true);
}

void Buffer_DisableShaderKeyword(MonoObject* self, MonoString* keyword)
{
    SetKeyword(self, keyword, false);
}

// --- the event lists of cameras and lights ----------------------------------------

// The event refused (after the list's error) with ArgumentOutOfRangeException.
bool CheckEvent(const CommandBufferList& list, int32_t event)
{
    if (list.IsValidEvent(event))
        return true;
    ORVEX_REPORT(kLogModeError, 0, "Invalid command buffer event %d (the events are 0 to %d)", event,
                 list.GetEventCount() - 1);
    Scripting::RaiseManagedException("System", "ArgumentOutOfRangeException", "Invalid event %d", event);
    return false;
}

// One new wrapper per buffer, each holding one more reference.
MonoArray* WrapBuffers(const dynamic_array<CommandBuffer*>& buffers)
{
    MonoClass* klass = Scripting::FindClassOrLog("OrvexEngine.dll", "OrvexEngine.Rendering", "CommandBuffer");
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(klass, buffers.size());
    for (uintptr_t i = 0; i < buffers.size(); ++i)
    {
        MonoObject* wrapper = Scripting::NewObject(klass);
        if (wrapper == nullptr)
            continue;
        buffers[i]->AddRef();
        Scripting::SetCachedNativePointer(wrapper, buffers[i]);
        Scripting::SetArrayElementObject(array, i, wrapper);
    }
    return array;
}

// A buffer argument of the list calls: null raises NullReferenceException
// (the light's Add logs its own error first).
CommandBuffer* ListBufferArgument(MonoObject* buffer)
{
    return static_cast<CommandBuffer*>(Bindings::GetNativePointer(buffer));
}

CommandBufferList& ListOf(Camera& camera)
{
    return camera.GetCommandBuffers();
}

CommandBufferList& ListOf(Light& light)
{
    return light.GetCommandBufferList();
}

// Camera and Light share the list calls but Add: a camera raises for a null
// buffer; a light logs its own error and adds nothing.
void AddToList(Camera& camera, int32_t event, CommandBuffer* buffer, uint32_t)
{
    if (buffer == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("buffer is null");
        return;
    }
    camera.GetCommandBuffers().Add(event, buffer, kShadowPassMaskAll);
}

void AddToList(Light& light, int32_t event, CommandBuffer* buffer, uint32_t mask)
{
    light.AddCommandBuffer(event, buffer, mask);
}

template<class Owner>
void List_Add(MonoObject* self, int32_t event, MonoObject* buffer, int32_t mask)
{
    Owner* owner = GetRef<Owner>(self);
    if (owner != nullptr && CheckEvent(ListOf(*owner), event))
        AddToList(*owner, event, ListBufferArgument(buffer), uint32_t(mask));
}

void Camera_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    List_Add<Camera>(self, event, buffer, -1);
}

template<class Owner>
void List_Remove(MonoObject* self, int32_t event, MonoObject* bufferObject)
{
    Owner* owner = GetRef<Owner>(self);
    if (owner == nullptr || !CheckEvent(ListOf(*owner), event))
        return;
    if (CommandBuffer* buffer = ListBufferArgument(bufferObject))
        ListOf(*owner).Remove(event, buffer);
}

template<class Owner>
void List_RemoveEvent(MonoObject* self, int32_t event)
{
    Owner* owner = GetRef<Owner>(self);
    if (owner != nullptr && CheckEvent(ListOf(*owner), event))
        ListOf(*owner).RemoveEvent(event);
}

template<class Owner>
void List_RemoveAll(MonoObject* self)
{
    if (Owner* owner = GetRef<Owner>(self))
        ListOf(*owner).RemoveAll();
}

template<class Owner>
MonoArray* List_GetBuffers(MonoObject* self, int32_t event)
{
    Owner* owner = GetRef<Owner>(self);
    if (owner == nullptr || !CheckEvent(ListOf(*owner), event))
        return nullptr;
    return WrapBuffers(ListOf(*owner).GetBuffers(event));
}

template<class Owner>
int32_t List_Count(MonoObject* self)
{
    Owner* owner = GetRef<Owner>(self);
    return owner != nullptr ? ListOf(*owner).Count() : 0;
}

void Graphics_ExecuteCommandBuffer(MonoObject* bufferObject)
{
    if (CommandBuffer* buffer = BufferOf(bufferObject))
        ExecuteCommandBufferImmediate(*buffer);
}

int32_t Identifier_GetTextureInstanceID(MonoObject* texture)
{
    return InstanceIDOf(texture);
}

void RegisterCommandBufferBindings()
{
    const BindingEntry buffer[] = {
        {"InitBuffer", BindingFunction(&Buffer_InitBuffer)},
        {"ReleaseBuffer", BindingFunction(&Buffer_ReleaseBuffer)},
        {"get_name", BindingFunction(&Buffer_get_name)},
        {"set_name", BindingFunction(&Buffer_set_name)},
        {"get_sizeInBytes", BindingFunction(&Buffer_get_sizeInBytes)},
        {"Clear", BindingFunction(&Buffer_Clear)},
        {"BeginSample", BindingFunction(&Buffer_Sample)},
        {"EndSample", BindingFunction(&Buffer_Sample)},
        {"INTERNAL_CALL_Internal_DrawMesh", BindingFunction(&Buffer_DrawMesh)},
        {"Internal_DrawRenderer", BindingFunction(&Buffer_DrawRenderer)},
        {"INTERNAL_CALL_Internal_DrawProcedural", BindingFunction(&Buffer_DrawProcedural)},
        {"Internal_DrawMeshInstanced", BindingFunction(&Buffer_DrawMeshInstanced)},
        {"INTERNAL_CALL_Internal_DrawProceduralIndirect", BindingFunction(&Buffer_DrawProceduralIndirect)},
        {"Internal_DrawMeshInstancedIndirect", BindingFunction(&Buffer_DrawMeshInstancedIndirect)},
        {"SetComputeFloatParam", BindingFunction(&Buffer_SetComputeScalarParam<float>)},
        {"SetComputeIntParam", BindingFunction(&Buffer_SetComputeScalarParam<int32_t>)},
        {"INTERNAL_CALL_SetComputeVectorParam", BindingFunction(&Buffer_SetComputeVectorParam)},
        {"Internal_SetComputeFloats", BindingFunction(&Buffer_SetComputeValues)},
        {"Internal_SetComputeInts", BindingFunction(&Buffer_SetComputeValues)},
        {"Internal_SetComputeTextureParam", BindingFunction(&Buffer_SetComputeTextureParam)},
        {"SetComputeBufferParam", BindingFunction(&Buffer_SetComputeBufferParam)},
        {"Internal_DispatchCompute", BindingFunction(&Buffer_DispatchCompute)},
        {"Internal_DispatchComputeIndirect", BindingFunction(&Buffer_DispatchComputeIndirect)},
        {"CopyCounterValue", BindingFunction(&Buffer_CopyCounterValue)},
        {"CopyTexture_Internal", BindingFunction(&Buffer_CopyTexture)},
        {"GetTemporaryRT", BindingFunction(&Buffer_GetTemporaryRT)},
        {"ReleaseTemporaryRT", BindingFunction(&Buffer_ReleaseTemporaryRT)},
        {"SetRenderTarget_Single", BindingFunction(&Buffer_SetRenderTargetSingle)},
        {"SetRenderTarget_ColDepth", BindingFunction(&Buffer_SetRenderTargetColDepth)},
        {"SetRenderTarget_Multiple", BindingFunction(&Buffer_SetRenderTargetMultiple)},
        {"INTERNAL_CALL_SetViewport", BindingFunction(&Buffer_SetViewport)},
        {"INTERNAL_CALL_ClearRenderTarget", BindingFunction(&Buffer_ClearRenderTarget)},
        {"Blit_Texture", BindingFunction(&Buffer_BlitTexture)},
        {"Blit_Identifier", BindingFunction(&Buffer_BlitIdentifier)},
        {"SetGlobalFloat", BindingFunction(&Buffer_SetGlobalFloat)},
        {"INTERNAL_CALL_SetGlobalVector", BindingFunction(&Buffer_SetGlobalVector)},
        {"INTERNAL_CALL_SetGlobalColor", BindingFunction(&Buffer_SetGlobalColor)},
        {"INTERNAL_CALL_SetGlobalMatrix", BindingFunction(&Buffer_SetGlobalMatrix)},
        {"SetGlobalTexture_Impl", BindingFunction(&Buffer_SetGlobalTexture)},
        {"SetGlobalBuffer", BindingFunction(&Buffer_SetGlobalBuffer)},
        {"SetGlobalFloatArray", BindingFunction(&Buffer_SetGlobalFloatArray)},
        {"SetGlobalVectorArray", BindingFunction(&Buffer_SetGlobalVectorArray)},
        {"SetGlobalMatrixArray", BindingFunction(&Buffer_SetGlobalMatrixArray)},
        {"SetGlobalFloatArrayListImpl", BindingFunction(&Buffer_SetGlobalFloatArrayListImpl)},
        {"SetGlobalVectorArrayListImpl", BindingFunction(&Buffer_SetGlobalVectorArrayListImpl)},
        {"SetGlobalMatrixArrayListImpl", BindingFunction(&Buffer_SetGlobalMatrixArrayListImpl)},
        {"INTERNAL_CALL_SetViewMatrix", BindingFunction(&Buffer_SetViewMatrix)},
        {"INTERNAL_CALL_SetProjectionMatrix", BindingFunction(&Buffer_SetProjectionMatrix)},
        {"INTERNAL_CALL_SetViewProjectionMatrices", BindingFunction(&Buffer_SetViewProjectionMatrices)},
        {"SetShadowSamplingMode_Impl", BindingFunction(&Buffer_SetShadowSamplingMode)},
        {"SetGlobalDepthBias", BindingFunction(&Buffer_SetGlobalDepthBias)},
        {"EnableShaderKeyword", BindingFunction(&Buffer_EnableShaderKeyword)},
        {"DisableShaderKeyword", BindingFunction(&Buffer_DisableShaderKeyword)},
        {"IssuePluginEventInternal", BindingFunction(&Buffer_IssuePluginEvent)},
    };
    RegisterBindings("OrvexEngine.Rendering.CommandBuffer", buffer);
    const BindingEntry identifier[] = {
        {"Internal_GetTextureInstanceID", BindingFunction(&Identifier_GetTextureInstanceID)},
    };
    RegisterBindings("OrvexEngine.Rendering.RenderTargetIdentifier", identifier);
    const BindingEntry camera[] = {
        {"AddCommandBuffer", BindingFunction(&Camera_AddCommandBuffer)},
        {"RemoveCommandBuffer", BindingFunction(&List_Remove<Camera>)},
        {"RemoveCommandBuffers", BindingFunction(&List_RemoveEvent<Camera>)},
        {"RemoveAllCommandBuffers", BindingFunction(&List_RemoveAll<Camera>)},
        {"GetCommandBuffers", BindingFunction(&List_GetBuffers<Camera>)},
        {"get_commandBufferCount", BindingFunction(&List_Count<Camera>)},
    };
    RegisterBindings("OrvexEngine.Camera", camera);
    const BindingEntry light[] = {
        {"AddCommandBuffer", BindingFunction(&List_Add<Light>)},
        {"RemoveCommandBuffer", BindingFunction(&List_Remove<Light>)},
        {"RemoveCommandBuffers", BindingFunction(&List_RemoveEvent<Light>)},
        {"RemoveAllCommandBuffers", BindingFunction(&List_RemoveAll<Light>)},
        {"GetCommandBuffers", BindingFunction(&List_GetBuffers<Light>)},
        {"get_commandBufferCount", BindingFunction(&List_Count<Light>)},
    };
    RegisterBindings("OrvexEngine.Light", light);
    const BindingEntry graphics[] = {
        {"ExecuteCommandBuffer", BindingFunction(&Graphics_ExecuteCommandBuffer)},
    };
    RegisterBindings("OrvexEngine.Graphics", graphics);
}

const CoreInternalCallRegistration s_CommandBuffer(kCallsCommandBuffer, RegisterCommandBufferBindings,
                                                   "Rendering.CommandBuffer");
} // namespace
