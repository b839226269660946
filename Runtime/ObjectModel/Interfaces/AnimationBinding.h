#pragma once

// What a class hands to the animation module so that curves can drive its
// properties: curve names become attributes, and bound curves read and write
// float values (or, for reference curves, instance ids) through the
// attribute on a target object.
//
// Threading: main thread, as the animated objects.

#include <cstdint>

class Object;
struct RuntimeTypeRecord;

class AnimationBinding
{
public:
    virtual ~AnimationBinding() {}

    // The attribute of the property named `attributeName`; false when the
    // class exposes no such property for the kind of curve (`pptrCurve`:
    // a curve of object references rather than floats).
    virtual bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const = 0;
    // The value type of an attribute; null for an attribute of no property.
    virtual const RuntimeTypeRecord* GetValueType(uint32_t attribute) const = 0;
    virtual float GetFloatValue(Object* target, uint32_t attribute) const = 0;
    virtual void SetFloatValue(Object* target, uint32_t attribute, float value) const = 0;
    // Reference curves: the instance id the attribute refers to now (0 for
    // none), and storing one. Bindings of float properties only keep these.
    virtual int32_t GetPPtrValue(Object*, uint32_t) const { return 0; }
    virtual void SetPPtrValue(Object*, uint32_t, int32_t) const {}
};
