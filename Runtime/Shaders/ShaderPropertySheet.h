#pragma once

// ShaderPropertySheet: a reference-counted set of shader values: per kind
// (floats, vectors, matrices, textures, buffers) the value names and 32-bit
// descriptors (the value's byte offset in the low 20 bits, its array length
// in the next 10 bits), over one byte buffer. It is the property source the
// device's value packing reads (GpuProgramParamLayout.h).
//
// Least form: the setters, the per-kind lookups and the texture-binding
// builder; arrays are capped at kMaxShaderPropertyArraySize elements.
//
// Threading: one thread writes a sheet; the count is atomic.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

class ShaderPropertySheet : public ShaderPropertySource
{
public:
    explicit ShaderPropertySheet(MemoryLabel label = kMemShader);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the sheet.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void Clear();
    void SetFloat(int32_t name, float value);
    void SetVector(int32_t name, const Vector4f& value);
    void SetMatrix(int32_t name, const Matrix4x4f& value);
    void SetTexture(int32_t name, TextureID textureId, int32_t dimension, int32_t samplerState = -1);
    void SetBuffer(int32_t name, intptr_t handle);
    // `count` elements of the kind (capped at kMaxShaderPropertyArraySize);
    // replaces an existing value of that name.
    void SetArrayProperty(int32_t name, ShaderPropertyKind kind, const void* elements, int32_t count);
    // The sheet's values must be refreshed when recorded lists replay (the
    // global sheet).
    void SetValuesMayChangeAfterRecording(bool may) { m_MayChange = may; }

    bool FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const override;
    bool ValuesMayChangeAfterRecording() const override { return m_MayChange; }
    int32_t GetPropertyCount(ShaderPropertyKind kind) const override;
    int32_t GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const override;

private:
    struct KindSection
    {
        explicit KindSection(MemoryLabel label) : names(label), descriptors(label) {}
        dynamic_array<int32_t> names;
        dynamic_array<uint32_t> descriptors;
    };
    static int32_t ElementSize(ShaderPropertyKind kind);

    dynamic_array<KindSection> m_Sections;
    dynamic_array<uint8_t, 16> m_Values;
    std::atomic<int32_t> m_RefCount{1};
    MemoryLabel m_Label;
    bool m_MayChange = false;
};
