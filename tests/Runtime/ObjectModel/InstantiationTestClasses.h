#pragma once

// LinkComponent: a component with a serialized object reference and value
// and a field its transfer leaves out, which records each awake as
// "<name>:awake<mode>" into a caller's list. Used by the instantiation tests
// and the instantiation probe.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"

class LinkComponent : public Component
{
    DECLARE_OBJECT_SERIALIZE()

public:
    LinkComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    // RegisterClass runs before the registry numbers its types.
    ORVEX_DECLARE_CLASS(LinkComponent, Component)

    void AwakeAfterLoad(int32_t awakeMode) override;

    PPtr<Object> target;
    int32_t value = 0;
    // Not serialized: a copy starts from this value.
    int32_t runtimeOnly = 7;

    // Where awakes are recorded; null records nothing.
    static std::vector<std::string>* s_AwakeLog;
};
