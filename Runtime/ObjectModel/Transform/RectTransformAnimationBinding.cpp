/*
 * Lets a float curve drive the local z of a RectTransform by first matching the property name,
 * then identifying it by its hash, and finally reading or writing the value through the bound
 * object.
 */
#include "Runtime/ObjectModel/Transform/RectTransformAnimationBinding.h"

#include <cstring>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"

namespace
{
const char kLocalPositionZ[] = "m_LocalPosition.z";

// Awake mode of a change driven by an animation curve.
constexpr int32_t kAwakeFromAnimation = 16;

// The RectTransform behind a bound object, when it has its pose storage.
RectTransform* BoundRectTransform(Object* target)
{
    if (target == nullptr || !target->IsDerivedFrom(RectTransform::GetTypeStatic()))
        return nullptr;
    RectTransform* rect = static_cast<RectTransform*>(target);
    // Without a hierarchy there is no stored pose, so such an object is treated like a foreign
    // one: reads give 0 and writes do nothing.
    return rect->GetTransformAccess().hierarchy != nullptr ? rect : nullptr;
}
} // namespace

bool RectTransformAnimationBinding::GenerateBinding(const char* attributeName, bool pptrCurve,
                                                    uint32_t& attribute) const
{
    if (pptrCurve || attributeName == nullptr || std::strcmp(attributeName, kLocalPositionZ) != 0)
        return false;
    // GetValueType recognises the property by the same hash, so both must use the same string.
    attribute = ComputeCRC32OfString(kLocalPositionZ);
    return true;
}

const RuntimeTypeRecord* RectTransformAnimationBinding::GetValueType(uint32_t attribute) const
{
    return attribute == ComputeCRC32OfString(kLocalPositionZ) ? &MessageParameterTypes::Float : nullptr;
}

float RectTransformAnimationBinding::GetFloatValue(Object* target, uint32_t) const
{
    RectTransform* rect = BoundRectTransform(target);
    return rect != nullptr ? rect->GetLocalPosition().z : 0.0f;
}

void RectTransformAnimationBinding::SetFloatValue(Object* target, uint32_t, float value) const
{
    RectTransform* rect = BoundRectTransform(target);
    if (rect == nullptr)
        return;
    Vector3f position = rect->GetLocalPosition();
    // A curve that holds its value stops here and causes no layout pass.
    if (position.z == value)
        return;
    position.z = value;
    rect->SetLocalPositionWithoutNotification(position);
    // Must follow the store; the awake recomputes the layout and keeps the new z.
    rect->AwakeAfterLoad(kAwakeFromAnimation);
}
