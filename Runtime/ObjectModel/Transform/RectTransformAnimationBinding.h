#pragma once

// The animation binding of RectTransform: the one float property
// "m_LocalPosition.z" (x and y follow from the layout). A change made by a
// curve updates the layout with messages, as a load would.
//
// Threading: main thread.

#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"

class RectTransformAnimationBinding : public AnimationBinding
{
public:
    // Only "m_LocalPosition.z" as a float curve; its attribute is the CRC-32
    // of the name.
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override;
    // The "float" parameter type for the property's attribute.
    const RuntimeTypeRecord* GetValueType(uint32_t attribute) const override;
    // The local z of a RectTransform; 0 for any other object.
    float GetFloatValue(Object* target, uint32_t attribute) const override;
    // A new z is stored without notification, then the RectTransform awakes
    // with mode 16, which updates its layout with messages.
    void SetFloatValue(Object* target, uint32_t attribute, float value) const override;
};

// The binding kind RectTransform registers its binding under.
constexpr int32_t kRectTransformBindingKind = 28;
