/*
 * Merges the parameter layouts of a pass's stages into one table of property names and kinds, plus
 * the instance limit and the data size of one instance. Build fills everything in two sweeps,
 * first the per-instance buffers and then the ordinary values, and both counts are taken between
 * the sweeps. FindKind searches the sorted table that Build leaves behind, and CanInstanceSheet
 * checks each value of a sheet through FindKind.
 */
#include "Runtime/GfxDevice/InstancingPropertySummary.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

namespace
{
typedef InstancingPropertySummary::Property Property;

struct SpecialNames
{
    int32_t objectToWorld;
    int32_t worldToObject;
    int32_t lodFade;
    int32_t spriteFlip;
    int32_t spriteColor;
};

SpecialNames InternSpecialNames()
{
    const auto intern = GetGfxDeviceHooks().internShaderPropertyName;
    return SpecialNames{intern("orvex_ObjectToWorldArray"), intern("orvex_WorldToObjectArray"),
                        intern("orvex_LODFadeArray"), intern("orvex_SpriteFlipArray"),
                        intern("orvex_SpriteRendererColorArray")};
}

// Stable sort by name, then the first pair of each name.
void SortAndKeepFirst(dynamic_array<Property>& pairs, uint32_t from)
{
    // Stability carries the priority: among equal names the pair appended earliest stays in front,
    // so the order in which Build appends decides which kind survives.
    std::stable_sort(pairs.begin() + from, pairs.end(),
                     [](const Property& a, const Property& b) { return a.name < b.name; });
    uint32_t kept = from;
    for (uint32_t i = from; i < pairs.size(); ++i)
    {
        // Compacts in place; kept never passes i, so no unread pair is overwritten. Pairs (5,1),
        // (3,2), (5,0) sort to (3,2), (5,1), (5,0) and leave (3,2), (5,1).
        if (kept == from || pairs[kept - 1].name != pairs[i].name)
            pairs[kept++] = pairs[i];
    }
    pairs.resize_uninitialized(kept);
}

int32_t KindSize(int32_t kind)
{
    // Bytes per instance. Everything that is not float or vector counts as a matrix, so
    // kReadNotPerInstance must not get here.
    return kind == InstancingPropertySummary::kPerInstanceFloat    ? 4
           : kind == InstancingPropertySummary::kPerInstanceVector ? 16
                                                                   : 64;
}
} // namespace

void InstancingPropertySummary::Reset()
{
    maxInstances = 0;
    hasObjectToWorld = hasWorldToObject = hasLODFade = hasSpriteFlip = hasSpriteRendererColor = false;
    properties.clear();
    instancedPropertyCount = 0;
    instanceDataSize = 0;
}

void InstancingPropertySummary::Build(const GpuProgramParamLayout* const (&layouts)[kPassProgramStageCount])
{
    Reset();
    const SpecialNames special = InternSpecialNames();

    for (const GpuProgramParamLayout* layout : layouts)
    {
        if (layout == nullptr)
            continue;
        for (const ConstantBufferParameter& buffer : layout->constantBuffers)
        {
            if (buffer.kind != kConstantBufferPerInstance)
                continue;
            for (const ValueParameter& parameter : buffer.list.values)
            {
                // A parameter without an array size neither limits maxInstances nor enters the
                // table.
                if (parameter.arraySize == 0)
                    continue;
                // The smallest array bounds the batch, with 0 meaning none seen yet: sizes 128 and
                // then 50 give 50.
                maxInstances = maxInstances == 0 ? parameter.arraySize : std::min(maxInstances, parameter.arraySize);
                const int32_t name = parameter.name;
                // The special arrays only set flags and stay out of the table. One with the wrong
                // shape, such as a non-matrix under the objectToWorld name, falls through to the
                // last branch and is recorded like any other property.
                if (parameter.IsMatrix() && name == special.objectToWorld)
                    hasObjectToWorld = true;
                else if (parameter.IsMatrix() && name == special.worldToObject)
                    hasWorldToObject = true;
                else if (name == special.lodFade)
                    hasLODFade = true;
                else if (!parameter.IsMatrix() && name == special.spriteFlip)
                    hasSpriteFlip = true;
                else if (!parameter.IsMatrix() && name == special.spriteColor)
                    hasSpriteRendererColor = true;
                else
                    properties.push_back(Property{name, parameter.IsMatrix()     ? kPerInstanceMatrix
                                                        : parameter.columns == 1 ? kPerInstanceFloat
                                                                                 : kPerInstanceVector});
            }
        }
    }

    if (maxInstances != 0)
    {
        // Merging before the sums makes a property read by several stages count once.
        SortAndKeepFirst(properties, 0);
        for (const Property& property : properties)
            instanceDataSize += KindSize(property.kind);
        instancedPropertyCount = static_cast<int32_t>(properties.size());
        const bool flags[5] = {hasObjectToWorld, hasWorldToObject, hasLODFade, hasSpriteFlip, hasSpriteRendererColor};
        // Same order as flags. With both matrices set, plus one float and one vector property, the
        // size is 4 + 16 + 64 + 64 = 148 and the count 4.
        const int32_t sizes[5] = {64, 64, 4, 16, 16};
        for (int i = 0; i < 5; ++i)
        {
            if (flags[i])
            {
                ++instancedPropertyCount;
                instanceDataSize += sizes[i];
            }
        }
    }

    // Runs after the totals, since these entries hold no instance data and would inflate both.
    for (const GpuProgramParamLayout* layout : layouts)
    {
        if (layout == nullptr)
            continue;
        for (const ValueParameter& parameter : layout->values.values)
            properties.push_back(Property{parameter.name, kReadNotPerInstance});
        for (const ConstantBufferParameter& buffer : layout->constantBuffers)
        {
            if (buffer.kind == kConstantBufferPerInstance)
                continue;
            for (const ValueParameter& parameter : buffer.list.values)
                properties.push_back(Property{parameter.name, kReadNotPerInstance});
        }
    }
    // A per-instance use comes first in the array and wins over an ordinary
    // use of the same name.
    SortAndKeepFirst(properties, 0);
}

int32_t InstancingPropertySummary::FindKind(int32_t name) const
{
    const Property* end = properties.end();
    // The binary search relies on the name order left by Build; on an empty table it yields end
    // and so -1.
    const Property* found =
        std::lower_bound(properties.begin(), end, name, [](const Property& p, int32_t n) { return p.name < n; });
    return found != end && found->name == name ? found->kind : -1;
}

bool InstancingPropertySummary::CanInstanceSheet(const ShaderPropertySource& sheet) const
{
    if (sheet.GetPropertyCount(kShaderPropertyTexture) != 0 || sheet.GetPropertyCount(kShaderPropertyBuffer) != 0)
        return false;
    // Indexed by ShaderPropertyKind, so float, vector and matrix must keep the values 0, 1 and 2.
    const int32_t wanted[3] = {kPerInstanceFloat, kPerInstanceVector, kPerInstanceMatrix};
    for (int32_t kind = kShaderPropertyFloat; kind <= kShaderPropertyMatrix; ++kind)
    {
        const ShaderPropertyKind valueKind = static_cast<ShaderPropertyKind>(kind);
        const int32_t count = sheet.GetPropertyCount(valueKind);
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t arrayLength = 0;
            const int32_t name = sheet.GetPropertyName(valueKind, i, arrayLength);
            if (arrayLength != 1)
                return false;
            const int32_t read = FindKind(name);
            // A name the pass doesn't read is harmless. An ordinary read (0) refuses the sheet, as
            // does a shape mismatch: a vector value for a per-instance float compares 1 with 2.
            if (read != -1 && read != wanted[kind])
                return false;
        }
    }
    return true;
}
