// The internal calls of OrvexEngine.ComputeShader and OrvexEngine.ComputeBuffer
// (their core group). ComputeShader: kernels by name and their thread group
// sizes, values, textures and buffers by property identifier (the managed
// side interns names; only FindKernel and HasKernel take the string),
// dispatch; each call raises NullReferenceException for a wrapper without a
// native object. ComputeBuffer:
// a script-owned native record in the wrapper's first field, from InitBuffer
// to DestroyBuffer; its calls raise NullReferenceException "GetRef" without
// one. Array transfers take element addresses from the runtime and count
// bytes in 64 bits. Main thread, but for ReleaseFromFinalizer, which the
// finalizer thread runs and which only queues the record.

#include <algorithm>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Bindings::GetRef;
using Bindings::StringArgument;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// A kernel name: a null string is no name (-1).
int32_t NameArgument(MonoString* name)
{
    const StringArgument text(name);
    return text.IsNull() ? -1 : FastPropertyName(text.c_str()).index;
}

ComputeBuffer* BufferOf(MonoObject* self)
{
    return Bindings::GetOwnedRef<ComputeBuffer>(self);
}

// The bytes of a managed array of `elementSize`-byte elements: its first
// element and length x size, counted in 64 bits (0 for no elements). The
// size comes from the script, so the count never passes the bytes the array
// holds as the runtime lays it out.
struct ArrayBytes
{
    char* data = nullptr;
    size_t size = 0;
};
ArrayBytes BytesOf(MonoArray* array, int32_t elementSize)
{
    ArrayBytes bytes;
    const uintptr_t length = Scripting::GetArrayLength(array);
    if (length == 0 || elementSize <= 0)
        return bytes;
    MonoClass* arrayClass = g_MonoFunctions.mono_object_get_class(reinterpret_cast<MonoObject*>(array));
    const uint64_t held = uint64_t(length) * uint64_t(g_MonoFunctions.mono_array_element_size(arrayClass));
    const uint64_t total = uint64_t(length) * uint64_t(elementSize);
    if (total / uint64_t(elementSize) != uint64_t(length))
        return bytes;
    bytes.data = Scripting::GetArrayElementPtr(array, 0, 1);
    bytes.size = size_t(total < held ? total : held);
    return bytes;
}

// --- ComputeShader -------------------------------------------------------------

int32_t Compute_FindKernel(MonoObject* self, MonoString* name)
{
    ComputeShader* shader = GetRef<ComputeShader>(self);
    if (shader == nullptr)
        return -1;
    const int32_t kernel = shader->FindKernel(NameArgument(name));
    if (kernel < 0)
        Scripting::RaiseOrvexException("FindKernel failed");
    return kernel;
}

bool Compute_HasKernel(MonoObject* self, MonoString* name)
{
    ComputeShader* shader = GetRef<ComputeShader>(self);
    return shader != nullptr && shader->HasKernel(NameArgument(name));
}

void Compute_GetKernelThreadGroupSizes(MonoObject* self, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z)
{
    ComputeShader* shader = GetRef<ComputeShader>(self);
    if (shader == nullptr)
        return;
    uint32_t sizes[3] = {0, 0, 0};
    const bool found = shader->GetKernelThreadGroupSizes(kernel, sizes[0], sizes[1], sizes[2]);
    *x = sizes[0];
    *y = sizes[1];
    *z = sizes[2];
    if (!found)
        Scripting::RaiseOrvexException("Invalid kernel index passed.");
}

// SetFloat and SetInt: the value's four bytes as they are. Two functions,
// as floats and integers arrive in different registers on this platform.
template<class T>
void Compute_SetScalar(MonoObject* self, int32_t name, T value)
{
    static_assert(sizeof(T) == 4, "a 4-byte value");
    if (ComputeShader* shader = GetRef<ComputeShader>(self))
        shader->SetValueParam(name, int32_t(sizeof(value)), &value);
}

void Compute_SetVector(MonoObject* self, int32_t name, const Vector4f* value)
{
    if (ComputeShader* shader = GetRef<ComputeShader>(self))
    {
        const Vector4f copy = Bindings::ReadStruct(value);
        shader->SetValueParam(name, int32_t(sizeof(copy)), &copy);
    }
}

// float[] or int[]: 4 bytes per element (an empty or null array sets a
// zero-byte value); more than a value can take is cut.
void Compute_SetValues(MonoObject* self, int32_t name, MonoArray* values)
{
    ComputeShader* shader = GetRef<ComputeShader>(self);
    if (shader == nullptr)
        return;
    const ArrayBytes bytes = values != nullptr ? BytesOf(values, 4) : ArrayBytes();
    const uint32_t none = 0;
    shader->SetValueParam(name, int32_t(std::min<size_t>(bytes.size, INT32_MAX)),
                          bytes.data != nullptr ? static_cast<const void*>(bytes.data) : &none);
}

// The texture is checked before the compute shader.
void Compute_SetTexture(MonoObject* self, int32_t kernel, int32_t name, MonoObject* textureWrapper)
{
    Texture* texture = ObjectBindingSupport::NativeObjectOrRaise<Texture>(textureWrapper);
    if (texture == nullptr)
        return;
    ComputeShader* shader = GetRef<ComputeShader>(self);
    if (shader == nullptr)
        return;
    if (!shader->SetTextureParam(kernel, name, texture->GetTextureID(), texture->GetDimension()))
        Scripting::RaiseOrvexException("SetTexture failed");
}

// The global values' texture of that name, as a 2D texture.
void Compute_SetTextureFromGlobal(MonoObject* self, int32_t kernel, int32_t name, int32_t globalName)
{
    ComputeShader* shader = GetRef<ComputeShader>(self);
    if (shader == nullptr)
        return;
    const ShadingContext* context = ShadingContext::GetGlobal();
    if (context == nullptr || context->values.FindIndex(globalName, kShaderPropertyTexture) < 0 ||
        !shader->SetTextureParam(kernel, name, context->values.GetTextureId(globalName), kTexDim2D))
        Scripting::RaiseOrvexException("SetTexture failed");
}

void Compute_SetBuffer(MonoObject* self, int32_t kernel, int32_t name, MonoObject* bufferWrapper)
{
    ComputeShader* shader = GetRef<ComputeShader>(self);
    if (shader == nullptr)
        return;
    if (ComputeBuffer* buffer = BufferOf(bufferWrapper))
        shader->SetBufferParam(kernel, name, buffer->GetID());
}

void Compute_Dispatch(MonoObject* self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    if (ComputeShader* shader = GetRef<ComputeShader>(self))
        shader->Dispatch(kernel, x, y, z);
}

void Compute_DispatchIndirect(MonoObject* self, int32_t kernel, MonoObject* bufferWrapper, uint32_t offset)
{
    ComputeShader* shader = GetRef<ComputeShader>(self);
    if (shader == nullptr)
        return;
    if (ComputeBuffer* arguments = BufferOf(bufferWrapper))
        shader->DispatchIndirect(kernel, arguments->GetID(), offset);
}

// --- ComputeBuffer -------------------------------------------------------------

void Buffer_DestroyBuffer(MonoObject* self);

// A refused size keeps no record: the wrapper then behaves as released. A
// second InitBuffer on the same object (through reflection) destroys the
// buffer it held first.
void Buffer_InitBuffer(MonoObject* self, int32_t count, int32_t stride, uint32_t type)
{
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    Buffer_DestroyBuffer(self);
    ComputeBuffer* buffer = ORVEX_NEW(ComputeBuffer, kMemShader);
    if (!buffer->InitBuffer(count, stride, type))
    {
        ORVEX_DELETE(buffer, kMemShader);
        buffer = nullptr;
    }
    Scripting::SetCachedNativePointer(self, buffer);
}

void Buffer_DestroyBuffer(MonoObject* self)
{
    ComputeBuffer::DestroyFinalized();
    ComputeBuffer* buffer = static_cast<ComputeBuffer*>(Bindings::GetNativePointer(self));
    if (buffer == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    buffer->DestroyBuffer();
    ORVEX_DELETE(buffer, kMemShader);
}

// The finalizer thread's entry: the record goes to the main thread's queue.
void Buffer_ReleaseFromFinalizer(MonoObject* self)
{
    ComputeBuffer* buffer = static_cast<ComputeBuffer*>(Bindings::GetNativePointer(self));
    Scripting::SetCachedNativePointer(self, nullptr);
    ComputeBuffer::ReleaseFromFinalizer(buffer);
}

int32_t Buffer_get_count(MonoObject* self)
{
    ComputeBuffer* buffer = BufferOf(self);
    return buffer != nullptr ? buffer->GetCount() : 0;
}

int32_t Buffer_get_stride(MonoObject* self)
{
    ComputeBuffer* buffer = BufferOf(self);
    return buffer != nullptr ? buffer->GetStride() : 0;
}

void Buffer_InternalSetData(MonoObject* self, MonoArray* data, int32_t elementSize)
{
    ComputeBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    const ArrayBytes bytes = BytesOf(data, elementSize);
    buffer->SetData(bytes.data, bytes.size);
}

void Buffer_InternalGetData(MonoObject* self, MonoArray* data, int32_t elementSize)
{
    ComputeBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    const ArrayBytes bytes = BytesOf(data, elementSize);
    buffer->GetData(bytes.data, bytes.size);
}

void Buffer_SetCounterValue(MonoObject* self, uint32_t value)
{
    if (ComputeBuffer* buffer = BufferOf(self))
        buffer->SetCounterValue(value);
}

void Buffer_CopyCount(MonoObject* source, MonoObject* destination, int32_t offset)
{
    ComputeBuffer::CopyCount(static_cast<ComputeBuffer*>(Bindings::GetNativePointer(source)),
                             static_cast<ComputeBuffer*>(Bindings::GetNativePointer(destination)), uint32_t(offset));
}

// The plain null-reference exception, not "GetRef", for a missing buffer.
void Buffer_GetNativeBufferPtr(MonoObject* self, void** out)
{
    ComputeBuffer* buffer = static_cast<ComputeBuffer*>(Bindings::GetNativePointer(self));
    if (Scripting::RaiseIfNull(buffer))
        return;
    *out = GetGfxDevice().GetNativeComputeBufferPtr(buffer->GetID());
}

void RegisterComputeShaderBindings()
{
    const BindingEntry entries[] = {
        {"FindKernel", BindingFunction(&Compute_FindKernel)},
        {"HasKernel", BindingFunction(&Compute_HasKernel)},
        {"GetKernelThreadGroupSizes", BindingFunction(&Compute_GetKernelThreadGroupSizes)},
        {"SetFloat", BindingFunction(&Compute_SetScalar<float>)},
        {"SetInt", BindingFunction(&Compute_SetScalar<int32_t>)},
        {"INTERNAL_CALL_SetVector", BindingFunction(&Compute_SetVector)},
        {"Internal_SetFloats", BindingFunction(&Compute_SetValues)},
        {"Internal_SetInts", BindingFunction(&Compute_SetValues)},
        {"SetTexture", BindingFunction(&Compute_SetTexture)},
        {"SetTextureFromGlobal", BindingFunction(&Compute_SetTextureFromGlobal)},
        {"SetBuffer", BindingFunction(&Compute_SetBuffer)},
        {"Dispatch", BindingFunction(&Compute_Dispatch)},
        {"Internal_DispatchIndirect", BindingFunction(&Compute_DispatchIndirect)},
    };
    RegisterBindings("OrvexEngine.ComputeShader", entries);
}

void RegisterComputeBufferBindings()
{
    const BindingEntry entries[] = {
        {"InitBuffer", BindingFunction(&Buffer_InitBuffer)},
        {"DestroyBuffer", BindingFunction(&Buffer_DestroyBuffer)},
        {"ReleaseFromFinalizer", BindingFunction(&Buffer_ReleaseFromFinalizer)},
        {"get_count", BindingFunction(&Buffer_get_count)},
        {"get_stride", BindingFunction(&Buffer_get_stride)},
        {"InternalSetData", BindingFunction(&Buffer_InternalSetData)},
        {"InternalGetData", BindingFunction(&Buffer_InternalGetData)},
        {"SetCounterValue", BindingFunction(&Buffer_SetCounterValue)},
        {"CopyCount", BindingFunction(&Buffer_CopyCount)},
        {"INTERNAL_CALL_GetNativeBufferPtr", BindingFunction(&Buffer_GetNativeBufferPtr)},
    };
    RegisterBindings("OrvexEngine.ComputeBuffer", entries);
}

const CoreInternalCallRegistration s_ComputeShader(kCallsComputeShader, RegisterComputeShaderBindings, "ComputeShader");
const CoreInternalCallRegistration s_ComputeBuffer(kCallsComputeShader, RegisterComputeBufferBindings, "ComputeBuffer");
} // namespace
