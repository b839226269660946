/*
 * Creates, reuses and frees counted device buffers. Acquire and MakeUnique take over the caller's
 * reference and return the one to keep, so the caller must store the result over its old pointer.
 * Both end in Create when the old buffer won't do, and that can return null.
 */
#include "Runtime/Renderers/SharedGfxBuffer.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
SharedGfxBuffer* Create(const GfxBufferDesc& desc)
{
    if (!IsGfxDevice())
        return nullptr;
    GfxBuffer* buffer = GetGfxDevice().CreateBuffer(desc, nullptr, 0);
    if (buffer == nullptr)
        return nullptr;
    SharedGfxBuffer* shared = ORVEX_NEW(SharedGfxBuffer, kMemGeometry);
    shared->memoryLabel = kMemGeometry;
    shared->buffer = buffer;
    shared->stride = uint32_t(desc.stride);
    return shared;
}
} // namespace

SharedGfxBuffer::~SharedGfxBuffer()
{
    if (buffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(buffer);
}

void SharedGfxBuffer::Release(SharedGfxBuffer* buffer)
{
    if (buffer != nullptr && __atomic_sub_fetch(&buffer->refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(buffer, kMemGeometry);
}

SharedGfxBuffer* SharedGfxBuffer::Acquire(SharedGfxBuffer* existing, const GfxBufferDesc& desc, bool acceptLarger)
{
    if (existing != nullptr && !existing->IsShared() && existing->buffer != nullptr &&
        !existing->buffer->IsContentLost())
    {
        const GfxBufferDesc& have = existing->buffer->desc;
        // With acceptLarger a 4096-byte buffer serves a 3000-byte request, as long as target,
        // usage and stride agree.
        if (have == desc || (acceptLarger && have.target == desc.target && have.usage == desc.usage &&
                             have.stride == desc.stride && have.size >= desc.size))
            return existing;
    }
    Release(existing);
    return Create(desc);
}

SharedGfxBuffer* SharedGfxBuffer::MakeUnique(SharedGfxBuffer* buffer)
{
    if (buffer == nullptr || !buffer->IsShared() || buffer->buffer == nullptr)
        return buffer;
    // Copied by value before Release: another owner may drop the last reference right after, and
    // the descriptor would go with the object.
    const GfxBufferDesc desc = buffer->buffer->desc;
    Release(buffer);
    return Create(desc);
}
