#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
constexpr uint32_t kOffsetMask = 0xFFFFF;
constexpr uint32_t kLengthShift = 20;
constexpr uint32_t kLengthMask = 0x3FF;
} // namespace

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label) : m_Sections(label), m_Values(label), m_Label(label)
{
    for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
        m_Sections.push_back(KindSection(label));
}

void ShaderPropertySheet::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemoryLabel label = m_Label;
        ORVEX_DELETE(this, label);
    }
}

void ShaderPropertySheet::Clear()
{
    for (KindSection& section : m_Sections)
    {
        section.names.clear();
        section.descriptors.clear();
    }
    m_Values.clear();
}

int32_t ShaderPropertySheet::ElementSize(ShaderPropertyKind kind)
{
    switch (kind)
    {
    case kShaderPropertyFloat:
        return 4;
    case kShaderPropertyVector:
        return 16;
    case kShaderPropertyMatrix:
        return 64;
    case kShaderPropertyTexture:
        return static_cast<int32_t>(sizeof(ShaderTextureValue));
    default:
        return static_cast<int32_t>(sizeof(uint64_t));
    }
}

void ShaderPropertySheet::SetArrayProperty(int32_t name, ShaderPropertyKind kind, const void* elements, int32_t count)
{
    if (kind < 0 || kind >= kShaderPropertyKindCount || count <= 0 || elements == nullptr)
        return;
    count = std::min(count, kMaxShaderPropertyArraySize);
    KindSection& section = m_Sections[static_cast<uint32_t>(kind)];
    const size_t bytes = size_t(count) * size_t(ElementSize(kind));
    for (uint32_t i = 0; i < section.names.size(); ++i)
    {
        if (section.names[i] != name)
            continue;
        const uint32_t descriptor = section.descriptors[i];
        if (((descriptor >> kLengthShift) & kLengthMask) == static_cast<uint32_t>(count))
        {
            std::memcpy(m_Values.data() + (descriptor & kOffsetMask), elements, bytes);
            return;
        }
        // A different length takes new room; the old bytes stay unused.
        section.names.erase(section.names.begin() + i);
        section.descriptors.erase(section.descriptors.begin() + i);
        break;
    }
    const uint32_t offset = (m_Values.size() + 15u) & ~15u;
    if (offset + bytes > kOffsetMask)
        return; // the descriptor cannot address it
    m_Values.resize_initialized(offset + static_cast<uint32_t>(bytes));
    std::memcpy(m_Values.data() + offset, elements, bytes);
    section.names.push_back(name);
    section.descriptors.push_back(offset | (static_cast<uint32_t>(count) << kLengthShift));
}

void ShaderPropertySheet::SetFloat(int32_t name, float value)
{
    SetArrayProperty(name, kShaderPropertyFloat, &value, 1);
}

void ShaderPropertySheet::SetVector(int32_t name, const Vector4f& value)
{
    SetArrayProperty(name, kShaderPropertyVector, &value, 1);
}

void ShaderPropertySheet::SetMatrix(int32_t name, const Matrix4x4f& value)
{
    SetArrayProperty(name, kShaderPropertyMatrix, &value, 1);
}

void ShaderPropertySheet::SetTexture(int32_t name, TextureID textureId, int32_t dimension, int32_t samplerState)
{
    ShaderTextureValue texture;
    texture.textureId = textureId;
    texture.dimension = dimension;
    texture.samplerState = samplerState;
    SetArrayProperty(name, kShaderPropertyTexture, &texture, 1);
}

void ShaderPropertySheet::SetBuffer(int32_t name, intptr_t handle)
{
    const uint64_t value = static_cast<uint64_t>(handle);
    SetArrayProperty(name, kShaderPropertyBuffer, &value, 1);
}

bool ShaderPropertySheet::FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const
{
    if (kind < 0 || kind >= kShaderPropertyKindCount)
        return false;
    const KindSection& section = m_Sections[static_cast<uint32_t>(kind)];
    for (uint32_t i = 0; i < section.names.size(); ++i)
    {
        if (section.names[i] == name)
        {
            const uint32_t descriptor = section.descriptors[i];
            out.data = m_Values.data() + (descriptor & kOffsetMask);
            out.count = static_cast<int32_t>((descriptor >> kLengthShift) & kLengthMask);
            return true;
        }
    }
    return false;
}

int32_t ShaderPropertySheet::GetPropertyCount(ShaderPropertyKind kind) const
{
    if (kind < 0 || kind >= kShaderPropertyKindCount)
        return 0;
    return static_cast<int32_t>(m_Sections[static_cast<uint32_t>(kind)].names.size());
}

int32_t ShaderPropertySheet::GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const
{
    arrayLength = 0;
    if (index < 0 || index >= GetPropertyCount(kind))
        return -1;
    const KindSection& section = m_Sections[static_cast<uint32_t>(kind)];
    arrayLength =
        static_cast<int32_t>((section.descriptors[static_cast<uint32_t>(index)] >> kLengthShift) & kLengthMask);
    return section.names[static_cast<uint32_t>(index)];
}
