// A compute kernel's records from its program's parameter layout
// (ComputeReflectionGLES.h).

#include "Runtime/GfxDevice/opengles/ComputeReflectionGLES.h"

#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"

namespace
{
// A matrix is recorded as type 0 with its real row count; anything else keeps the type held in
// `extra` and counts as one row. A 4x4 matrix gives type 0, 4 rows and 4 columns, and a
// three-component vector gives 1 row and 3 columns.
ComputeShaderParam ParamOf(const ValueParameter& value)
{
    ComputeShaderParam param;
    param.name = value.name;
    param.type = value.IsMatrix() ? 0 : value.extra;
    param.offset = value.index;
    param.arraySize = value.arraySize;
    param.rowCount = value.IsMatrix() ? value.rows : 1;
    param.colCount = value.columns;
    return param;
}

// Adds the entry, or on a refill sets the bind point of the entry of that
// name (marking it seen).
void Bind(dynamic_array<ComputeShaderResource>& list, std::vector<bool>& seen, bool refill, int32_t name,
          int32_t bindPoint, ComputeBufferCounter counter)
{
    // `seen` runs parallel to `list`, so the caller sizes it to the list before a refill and
    // starts it empty after the list was cleared. A name that a refill doesn't find falls through
    // and is appended as seen, so MarkMissing leaves it alone.
    if (refill)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name)
            {
                list[i].bindPoint = bindPoint;
                list[i].counter.bindpoint = counter.bindpoint;
                list[i].counter.offset = counter.offset;
                seen[i] = true;
                return;
            }
    }
    ComputeShaderResource resource;
    resource.name = name;
    resource.bindPoint = bindPoint;
    resource.counter.bindpoint = counter.bindpoint;
    resource.counter.offset = counter.offset;
    list.push_back(resource);
    seen.push_back(true);
}

// Entries are kept with bind point -1 rather than erased, so positions in the list hold across
// refills and a later refill can find the entry by name and bind it again.
void MarkMissing(dynamic_array<ComputeShaderResource>& list, const std::vector<bool>& seen)
{
    for (size_t i = 0; i < list.size() && i < seen.size(); ++i)
        if (!seen[i])
            list[i].bindPoint = -1;
}
} // namespace

void FillComputeProgramReflection(const ComputeProgramGLES& program, ComputeShaderKernel& kernel,
                                  dynamic_array<ComputeShaderCB>& constantBuffers,
                                  dynamic_array<ComputeShaderParam>& globals, bool refill, const char* kernelName)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t storageBindings = caps.gl.maxShaderStorageBufferBindings;
    const int32_t atomicBindings = caps.gl.maxAtomicCounterBufferBindings;
    const int32_t textureUnits = caps.gl.maxCombinedTextureUnits;
    if (!refill)
    {
        // Only the kernel's own lists are emptied. `constantBuffers` and `globals` belong to the
        // whole shader and may already hold entries from its other kernels.
        kernel.cbs.clear();
        kernel.textures.clear();
        kernel.builtinSamplers.clear();
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
    }
    for (int k = 0; k < 3; ++k)
        kernel.threadGroupSize[k] = static_cast<uint32_t>(program.threadGroupSize[k]);
    const GpuProgramParamLayout& layout = program.layout;
    for (const ValueParameter& value : layout.values.values)
    {
        // The first entry with a name defines it; a later value of the same name adds nothing.
        bool known = false;
        for (const ComputeShaderParam& existing : globals)
            known = known || existing.name == value.name;
        if (!known)
            globals.push_back(ParamOf(value));
    }
    std::vector<bool> seenCBs(refill ? kernel.cbs.size() : 0, false);
    for (const ConstantBufferParameter& block : layout.constantBuffers)
    {
        // A block skipped here on a refill isn't marked seen, so its old entry ends with bind
        // point -1 instead of keeping a stale one. The texture, buffer and image loops work the
        // same way.
        if (block.bindIndex < 0 || block.bindIndex >= caps.gl.maxUniformBufferBindings)
        {
            ORVEX_ERROR("Compute kernel '%s': uniform block binding %d is out of range", kernelName, block.bindIndex);
            continue;
        }
        bool known = false;
        for (const ComputeShaderCB& existing : constantBuffers)
            known = known || existing.name == block.name;
        if (!known)
        {
            ComputeShaderCB& added = constantBuffers.emplace_back();
            added.name = block.name;
            added.byteSize = block.size;
            for (const ValueParameter& value : block.list.values)
                added.params.push_back(ParamOf(value));
        }
        // A counter of {-1, -1} means the resource has none.
        Bind(kernel.cbs, seenCBs, refill, block.name, block.bindIndex, ComputeBufferCounter{-1, -1});
    }
    std::vector<bool> seenTextures(refill ? kernel.textures.size() : 0, false);
    for (const GpuProgramParamLayout::TextureParameter& texture : layout.textures)
    {
        if (texture.textureUnit < 0 || texture.textureUnit >= textureUnits)
        {
            ORVEX_ERROR("Compute kernel '%s': texture unit %d is out of range", kernelName, texture.textureUnit);
            continue;
        }
        Bind(kernel.textures, seenTextures, refill, texture.name, texture.textureUnit, ComputeBufferCounter{-1, -1});
    }
    std::vector<bool> seenOut(refill ? kernel.outBuffers.size() : 0, false);
    for (const BufferParameter& buffer : layout.buffers)
    {
        // Unnamed or unbound buffers are passed over without an error.
        if (buffer.name == -1 || buffer.bindIndex < 0)
            continue;
        const bool counter = buffer.value >= 0;
        // An index with bit 0x40000000 set skips the range check and is stored with the bit.
        // Otherwise, with 8 bindings, 7 is accepted and 8 refused.
        if ((buffer.bindIndex & 0x40000000) == 0 && buffer.bindIndex >= storageBindings)
        {
            ORVEX_ERROR("Compute kernel '%s': storage binding %d is out of range", kernelName, buffer.bindIndex);
            continue;
        }
        // The offset limit of 1024 bytes equals the size of the shared counter buffer, 256 slots
        // of 4 bytes.
        if (counter && (buffer.value >= atomicBindings || buffer.counterOffset < 0 || buffer.counterOffset >= 1024))
        {
            ORVEX_ERROR("Compute kernel '%s': counter binding %d at offset %d is out of range", kernelName,
                        buffer.value, buffer.counterOffset);
            continue;
        }
        Bind(kernel.outBuffers, seenOut, refill, buffer.name, buffer.bindIndex,
             counter ? ComputeBufferCounter{buffer.value, buffer.counterOffset} : ComputeBufferCounter{-1, -1});
    }
    // Images are bound at the units of the device's random-write table.
    const int32_t imageUnits = RandomWriteTargetsGLES::kCount;
    for (const RandomWriteParameter& image : layout.randomWriteTargets)
    {
        // The mask drops the two top bits, so 0x40000003 becomes unit 3. An index of -1 becomes
        // 0x3FFFFFFF and is refused by the upper limit.
        const int32_t unit = image.bindIndex & 0x3FFFFFFF;
        if (unit < 0 || unit >= imageUnits)
        {
            ORVEX_ERROR("Compute kernel '%s': image unit %d is out of range", kernelName, unit);
            continue;
        }
        // Images share `outBuffers` with storage buffers, and the texture bit tells image unit 3
        // from storage binding 3.
        Bind(kernel.outBuffers, seenOut, refill, image.name,
             static_cast<int32_t>(static_cast<uint32_t>(unit) | kComputeBindPointTextureBit),
             ComputeBufferCounter{-1, -1});
    }
    if (refill)
    {
        // This has to follow both loops that fill `outBuffers`; run between them, it would unbind
        // the images that the second loop had yet to mark.
        MarkMissing(kernel.cbs, seenCBs);
        MarkMissing(kernel.textures, seenTextures);
        MarkMissing(kernel.outBuffers, seenOut);
    }
}
