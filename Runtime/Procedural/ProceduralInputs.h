#pragma once

// The inputs of a procedural material: one SubstanceInput per input of its
// package, in package order, with its value, range, enumeration items, the
// outputs it influences and the bookkeeping bits that tell a render which
// inputs changed. Lookups try the input's name first, then its label.
// Values set by scripts are clamped (ClampInputValue) and applied at once on
// the calling thread (ProceduralMaterial::ApplyInputValue); a render pushes
// them to the kit (ProceduralMaterial::PushInputsToKit) on the worker, on the
// material's data copy.
//
// Stored as the elements of "m_Inputs": "name", "label", "group",
// "visibleIf", "type", "value" ("SubstanceValue": "scalar[0]".."scalar[3]"
// and "texture"), "internalType", "internalIndex", "internalIdentifier",
// "componentLabels", "minimum", "maximum", "step", "flags",
// "alteredTexturesUID" (a set) and "enumValues" ("SubstanceEnumItem": "value",
// "text"). Counts are bounded when read.
//
// Threading: main thread, except PushInputsToKit (the worker, on a copy).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Texture2D;

// Input flag bits.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputModified = 0x2,
    kSubstanceInputCached = 0x4,
    kSubstanceInputForce = 0x8,
    kSubstanceInputClamp = 0x10,
};

// Script-visible input kinds.
enum ProceduralPropertyType : int32_t
{
    kProceduralBoolean = 0,
    kProceduralFloat = 1,
    kProceduralEnum = 7,
    kProceduralTexture = 8,
};

// Bounds of what one stored input may hold.
enum
{
    kMaxStoredInputs = 4096,
    kMaxStoredEnumItems = 4096,
    kMaxStoredComponentLabels = 16,
    kMaxStoredAlteredOutputs = 4096,
};

struct SubstanceValue
{
    float scalar[4] = {0, 0, 0, 0};
    // Stored as "PPtr<Texture2D>"; any texture.
    PPtr<Object> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    CoreString text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceInput
{
    CoreString name;
    CoreString label;
    CoreString group;
    CoreString visibleIf;
    int32_t type = 0;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    // Not stored: the UID the last link gave the input.
    uint32_t linkedIdentifier = 0;
    dynamic_array<CoreString> componentLabels{kMemSubstance};
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    dynamic_array<SubstanceEnumItem> enumValues{kMemSubstance};
    uint32_t flags = 0;
    // Sorted, unique.
    dynamic_array<uint32_t> alteredTexturesUID{kMemSubstance};

    bool IsSpecialSizeOrSeed() const;

    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// N of the internal type's numeric components, -1 for none.
int32_t GetInternalTypeComponentCount(int32_t internalType);
bool IsIntegerInternalType(int32_t internalType);

// Bounds `value` by the input's enumeration, rounding and range.
void ClampInputValue(const SubstanceInput& input, SubstanceValue& value);

// What scripts get to know of one input.
struct ProceduralPropertyDescription
{
    CoreString name;
    CoreString label;
    CoreString group;
    int32_t type = 0;
    bool hasRange = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    std::vector<CoreString> enumOptions;
    std::vector<CoreString> componentLabels;
};
ProceduralPropertyDescription DescribeInput(const SubstanceInput& input);
