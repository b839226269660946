#pragma once

// The table through which an engine component class makes plain fields
// animatable: each property path maps to a getter, a setter and its value
// kind ("float" or "bool"). The animation module looks paths up through the
// AnimationBinding interface (Runtime/ObjectModel/Interfaces/
// AnimationBinding.h); the attribute of a bound curve is the CRC-32 of the
// exact path bytes, so paths are case-sensitive. Curves of object references
// never bind.
//
// A table holds at most 16 properties; it is allocated once per registering
// class (label Animation) and lives for the process.
//
// Threading: filled at start-up, then read on the main thread.

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"

class CoreString;
class Object;
struct RuntimeTypeRecord;

enum : uint32_t
{
    kAnimatedPropertyTableCapacity = 16,
};

// A bound curve: the entry it reads and writes, the path's CRC-32, the target
// object and whether the curve is one of object references.
struct AnimatedPropertyBinding
{
    int32_t entryIndex = -1;
    uint32_t attribute = 0;
    Object* target = nullptr;
    uint8_t isObjectReference = 0;
};

typedef float (*AnimatedPropertyGetter)(Object* target);
typedef void (*AnimatedPropertySetter)(Object* target, float value);

class AnimatedFloatPropertyTable : public AnimationBinding
{
public:
    // False (nothing stored) when the table is full.
    bool AddProperty(const char* path, const RuntimeTypeRecord* valueKind, AnimatedPropertyGetter getter,
                     AnimatedPropertySetter setter);
    // Fills the binding's attribute with the path's CRC-32; false for an
    // object-reference curve and for a path the table lacks.
    bool FindBinding(const CoreString& path, bool objectReferenceCurve, AnimatedPropertyBinding& binding) const;
    float GetFloatValue(const AnimatedPropertyBinding& binding) const;
    void SetFloatValue(const AnimatedPropertyBinding& binding, float value) const;
    // The value kind of the binding's attribute with its entry index; null
    // for an unknown attribute or an object-reference binding.
    const RuntimeTypeRecord* GetValueKind(const AnimatedPropertyBinding& binding, int32_t& entryIndex) const;

    uint32_t GetCount() const { return m_Count; }

    // AnimationBinding
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override;
    const RuntimeTypeRecord* GetValueType(uint32_t attribute) const override;
    float GetFloatValue(Object* target, uint32_t attribute) const override;
    void SetFloatValue(Object* target, uint32_t attribute, float value) const override;

private:
    int32_t FindEntry(uint32_t attribute) const;

    uint32_t m_Keys[kAnimatedPropertyTableCapacity] = {};
    AnimatedPropertyGetter m_Getters[kAnimatedPropertyTableCapacity] = {};
    AnimatedPropertySetter m_Setters[kAnimatedPropertyTableCapacity] = {};
    const RuntimeTypeRecord* m_ValueKinds[kAnimatedPropertyTableCapacity] = {};
    uint32_t m_Count = 0;
};
