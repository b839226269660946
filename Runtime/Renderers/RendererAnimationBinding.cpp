/*
 * Connects animation curves to renderer state: shader property values, material slots and the
 * receive-shadows flag. Generating a binding packs an attribute name into a 32-bit word, and later
 * reads and writes work from that word and the target object alone, since the binding objects hold
 * no fields. Property curves write into the renderer's private property block and not into its
 * materials, and reads look in the block before the materials. File-level pointers hold the
 * bindings between registration and release, and a lookup by kind hands them out.
 */
#include "Runtime/Renderers/RendererAnimationBinding.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The attribute word of a property curve: bits 0-27 the name hash, bits 28-29 the component, bit
// 30 set for r, g, b, a spelling, bit 31 set for a float. `material._Color.g` gives the hash of
// `_Color` with component 1 and bit 30.
constexpr uint32_t kNameMask = 0x0FFFFFFFu;
constexpr uint32_t kComponentShift = 28;
constexpr uint32_t kColorBit = 1u << 30;
constexpr uint32_t kFloatBit = 1u << 31;
constexpr char kMaterialPrefix[] = "material.";
constexpr char kMaterialListPrefix[] = "m_Materials.Array.data[";

// Null for a null target or one that is no Renderer, so each getter and setter below falls back to
// its default or does nothing.
Renderer* RendererOf(Object* target)
{
    return target != nullptr && target->IsDerivedFrom(Renderer::GetTypeStatic()) ? static_cast<Renderer*>(target)
                                                                                   : nullptr;
}

// Indexes from x, so it relies on the four floats lying in sequence; `component` must be 0 to 3,
// which the two-bit mask in the callers ensures.
float ComponentOf(const Vector4f& value, int32_t component)
{
    return (&value.x)[component];
}

// The top two bits read 0 for an x, y, z, w curve, 1 for an r, g, b, a curve and 2 for a float.
bool IsFloatAttribute(uint32_t attribute)
{
    return (attribute >> 30) == 2u;
}

// Looked up each time: the name table is made again with each session.
int32_t EmissionColorName()
{
    return FastPropertyName("_EmissionColor").index;
}

// The interned name whose hash the attribute carries; -1 for none.
int32_t PropertyNameOf(uint32_t attribute)
{
    FastPropertyName name;
    // The component and kind bits are masked off first, as they are not part of the hash.
    name.InitBy28BitHash(attribute & kNameMask);
    return name.index;
}

class MaterialPropertyBinding : public AnimationBinding
{
public:
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        // An object-reference curve is turned down before parsing, so it interns no name and
        // leaves `attribute` as it was.
        return !pptrCurve && ParseRendererMaterialPropertyAttribute(attributeName, attribute);
    }
    const RuntimeTypeRecord* GetValueType(uint32_t) const override { return &MessageParameterTypes::Float; }

    float GetFloatValue(Object* target, uint32_t attribute) const override
    {
        Renderer* renderer = RendererOf(target);
        const int32_t name = PropertyNameOf(attribute);
        if (renderer == nullptr || name < 0)
            return 0.0f;
        const bool isFloat = IsFloatAttribute(attribute);
        const int32_t component = int32_t((attribute >> kComponentShift) & 3u);
        if (const ShaderPropertySheet* block = renderer->GetPropertyBlock())
        {
            // The lookup is by name and type: a block holding the name only as the other type
            // counts as a miss, and the materials are asked instead.
            const int32_t index = block->FindIndex(name, isFloat ? kShaderPropertyFloat : kShaderPropertyVector);
            if (index >= 0)
                return isFloat ? block->GetFloatByIndex(index) : ComponentOf(block->GetVectorByIndex(index), component);
        }
        // The first material that has the property gives the value, in slot order; empty slots and
        // objects of another class are passed over. With materials A (no such property), B and C,
        // B's value is returned and C is not asked.
        for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
        {
            Object* object = renderer->GetMaterial(i).Resolve();
            if (object == nullptr || !object->IsDerivedFrom(Material::GetTypeStatic()))
                continue;
            Material& material = *static_cast<Material*>(object);
            if (!material.HasProperty(name))
                continue;
            return isFloat ? material.GetFloat(name) : ComponentOf(material.GetColor(name), component);
        }
        return 0.0f;
    }

    void SetFloatValue(Object* target, uint32_t attribute, float value) const override
    {
        Renderer* renderer = RendererOf(target);
        const int32_t name = PropertyNameOf(attribute);
        if (renderer == nullptr || name < 0)
            return;
        // Makes the block private before the write, so a block shared with other renderers keeps
        // its values.
        ShaderPropertySheet& block = renderer->GetPropertyBlockForWrite();
        const int32_t component = int32_t((attribute >> kComponentShift) & 3u);
        if (IsFloatAttribute(attribute))
            block.SetFloat(name, value);
        else
            block.SetVectorComponent(name, component, value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        // The contents have changed, and Renderer::SetPropertyBlockFrom compares blocks by their
        // hash.
        block.ComputeHash();
        // The realtime GI module follows the emission of realtime-lightmapped
        // renderers; a curve set on the colour writes b after r and g.
        const uint16_t realtime = renderer->GetRecord().realtimeLightmapIndex;
        // Component 2 is z or b, so writing r, g and b in turn passes the colour on once, at the
        // last of them. The name is compared last, which keeps its lookup away from other curves.
        GIModuleInterface* gi = GetGIModuleInterface();
        if (gi != nullptr && !IsFloatAttribute(attribute) && component == 2 && realtime != 0xFFFE &&
            realtime != 0xFFFF && name == EmissionColorName())
        {
            // Read back whole from the block, so that the r and g written by earlier calls go
            // along with this b.
            const int32_t index = block.FindIndex(name, kShaderPropertyVector);
            const Vector4f emission = index >= 0 ? block.GetVectorByIndex(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            gi->SetEmissive(renderer, ColorRGBAf(emission.x, emission.y, emission.z, emission.w));
        }
    }
};

// Here the attribute word is the plain slot index, with no hash or kind bits. The float calls are
// inert because the value is an object reference, carried as an instance id.
class MaterialReferenceBinding : public AnimationBinding
{
public:
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        return pptrCurve && ParseRendererMaterialReferencePath(attributeName, attribute);
    }
    const RuntimeTypeRecord* GetValueType(uint32_t) const override { return &Material::GetTypeStatic(); }
    float GetFloatValue(Object*, uint32_t) const override { return 0.0f; }
    void SetFloatValue(Object*, uint32_t, float) const override {}

    int32_t GetPPtrValue(Object* target, uint32_t attribute) const override
    {
        Renderer* renderer = RendererOf(target);
        // Compared unsigned before the cast, so an index too large for int32_t is rejected too. A
        // slot past the end reads as id 0.
        if (renderer == nullptr || attribute >= uint32_t(renderer->GetMaterialCount()))
            return 0;
        return renderer->GetMaterial(int32_t(attribute)).GetInstanceID();
    }
    void SetPPtrValue(Object* target, uint32_t attribute, int32_t instanceID) const override
    {
        Renderer* renderer = RendererOf(target);
        // A curve replaces existing slots only: unlike Renderer::SetMaterial, a slot past the end
        // is ignored and the list does not grow.
        if (renderer != nullptr && attribute < uint32_t(renderer->GetMaterialCount()))
            renderer->GetSettings().materials[attribute] = PPtr<Material>::FromInstanceID(instanceID);
    }
};

class ReceiveShadowsBinding : public AnimationBinding
{
public:
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        // One flag per renderer needs no further address, so the word is 0 whether or not the name
        // matches.
        attribute = 0;
        return !pptrCurve && std::strcmp(attributeName, "m_ReceiveShadows") == 0;
    }
    const RuntimeTypeRecord* GetValueType(uint32_t) const override { return &MessageParameterTypes::Float; }
    float GetFloatValue(Object* target, uint32_t) const override
    {
        Renderer* renderer = RendererOf(target);
        return renderer != nullptr && renderer->GetRecord().GetReceiveShadows() ? 1.0f : 0.0f;
    }
    void SetFloatValue(Object* target, uint32_t, float value) const override
    {
        if (Renderer* renderer = RendererOf(target))
            renderer->GetRecord().SetReceiveShadows(value > 0.001f || value < -0.001f);
    }
};

MaterialReferenceBinding* s_MaterialReference = nullptr;
MaterialPropertyBinding* s_MaterialProperty = nullptr;
ReceiveShadowsBinding* s_ReceiveShadows = nullptr;
} // namespace

// Accepts `material.<name>` for a float and `material.<name>.<letter>` for one component of a
// vector or colour. `attribute` is written only on success.
bool ParseRendererMaterialPropertyAttribute(const char* attributeName, uint32_t& attribute)
{
    const size_t prefix = sizeof(kMaterialPrefix) - 1;
    if (attributeName == nullptr || std::strncmp(attributeName, kMaterialPrefix, prefix) != 0)
        return false;
    const char* name = attributeName + prefix;
    // The last dot separates the component, so a property name may itself contain dots.
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
    {
        if (*name == '\0')
            return false;
        // Interned now, so that the bound attribute finds the name.
        FastPropertyName interned(name);
        attribute = (FastPropertyName::Hash28(name) & kNameMask) | kFloatBit;
        return true;
    }
    // Exactly one letter after the last dot.
    if (dot == name || dot[1] == '\0' || dot[2] != '\0')
        return false;
    // The order carries the encoding: position modulo 4 is the component, and positions from 4 up
    // are colour letters. `y` is at 1 and `g` at 5, so both mean component 1 and differ only in
    // bit 30.
    static const char kLetters[] = "xyzwrgba";
    const char* letter = std::strchr(kLetters, dot[1]);
    if (letter == nullptr)
        return false;
    const uint32_t position = uint32_t(letter - kLetters);
    // The hash covers the name without its suffix, so the curves of all four components find the
    // same property.
    const CoreString propertyName(name, size_t(dot - name), kMemTempAlloc);
    FastPropertyName interned(propertyName.c_str());
    attribute = (FastPropertyName::Hash28(propertyName.c_str()) & kNameMask) | ((position & 3u) << kComponentShift) |
                (position >= 4 ? kColorBit : 0u);
    return true;
}

// Reads the slot out of `m_Materials.Array.data[12]`, giving 12. Nothing may follow the bracket,
// and `index` is written only on success.
bool ParseRendererMaterialReferencePath(const char* attributeName, uint32_t& index)
{
    const size_t prefix = sizeof(kMaterialListPrefix) - 1;
    if (attributeName == nullptr || std::strncmp(attributeName, kMaterialListPrefix, prefix) != 0)
        return false;
    const char* c = attributeName + prefix;
    uint64_t value = 0;
    const char* digits = c;
    for (; *c >= '0' && *c <= '9'; ++c)
    {
        value = value * 10 + uint64_t(*c - '0');
        // Checked at each digit: the value before a step fits 32 bits, so ten times it plus 9
        // cannot overflow the 64-bit sum. 4294967295 passes, 4294967296 is refused.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    // Refuses empty brackets, a sign or other non-digit, and trailing text; the next character is
    // read only once `]` is found, so the scan stays within the string.
    if (c == digits || c[0] != ']' || c[1] != '\0')
        return false;
    index = uint32_t(value);
    return true;
}

void RegisterRendererAnimationBindings()
{
    RegisterClassAnimationBinding(s_MaterialReference, Renderer::GetTypeStatic(), kRendererMaterialReferenceBindingKind);
    RegisterClassAnimationBinding(s_MaterialProperty, Renderer::GetTypeStatic(), kRendererMaterialPropertyBindingKind);
    RegisterClassAnimationBinding(s_ReceiveShadows, Renderer::GetTypeStatic(), kRendererReceiveShadowsBindingKind);
}

void UnregisterRendererAnimationBindings()
{
    ReleaseClassAnimationBinding(s_MaterialReference);
    ReleaseClassAnimationBinding(s_MaterialProperty);
    ReleaseClassAnimationBinding(s_ReceiveShadows);
}

// Null for a kind other than these three, and for these as well before registration.
AnimationBinding* GetRendererAnimationBinding(int32_t kind)
{
    if (kind == kRendererMaterialReferenceBindingKind)
        return s_MaterialReference;
    if (kind == kRendererMaterialPropertyBindingKind)
        return s_MaterialProperty;
    if (kind == kRendererReceiveShadowsBindingKind)
        return s_ReceiveShadows;
    return nullptr;
}
