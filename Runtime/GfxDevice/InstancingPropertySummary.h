#pragma once

// InstancingPropertySummary: which shader properties a pass reads per
// instance (arrays in the per-instance constant buffer of its programs'
// layouts) and which it reads as ordinary values, built once per pass; it
// answers whether a renderer's property block can be drawn instanced.
//
// Threading: built by one thread, then read-only.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class GpuProgramParamLayout;
class ShaderPropertySource;

constexpr int kPassProgramStageCount = 6;

class InstancingPropertySummary
{
public:
    enum PropertyKind : int32_t
    {
        kReadNotPerInstance = 0,
        kPerInstanceFloat = 1,
        kPerInstanceVector = 2,
        kPerInstanceMatrix = 3,
    };
    struct Property
    {
        int32_t name;
        int32_t kind;
    };

    InstancingPropertySummary() : properties(kMemShader) {}

    void Reset();
    // The pass's layouts, one per stage, null where a stage has no program.
    void Build(const GpuProgramParamLayout* const (&layouts)[kPassProgramStageCount]);
    bool CanInstanceSheet(const ShaderPropertySource& sheet) const;
    // The kind of a property name, or -1 when the pass does not read it.
    int32_t FindKind(int32_t name) const;

    int32_t maxInstances = 0;
    bool hasObjectToWorld = false;
    bool hasWorldToObject = false;
    bool hasLODFade = false;
    bool hasSpriteFlip = false;
    bool hasSpriteRendererColor = false;
    dynamic_array<Property> properties; // sorted by name, one per name
    int32_t instancedPropertyCount = 0;
    int32_t instanceDataSize = 0;
};
