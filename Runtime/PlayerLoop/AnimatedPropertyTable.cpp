#include "Runtime/PlayerLoop/AnimatedPropertyTable.h"

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Crc32.h"

bool AnimatedFloatPropertyTable::AddProperty(const char* path, const RuntimeTypeRecord* valueKind,
                                             AnimatedPropertyGetter getter, AnimatedPropertySetter setter)
{
    if (m_Count >= kAnimatedPropertyTableCapacity)
        return false;
    m_Keys[m_Count] = ComputeCRC32OfString(path);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_ValueKinds[m_Count] = valueKind;
    ++m_Count;
    return true;
}

int32_t AnimatedFloatPropertyTable::FindEntry(uint32_t attribute) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Keys[i] == attribute)
            return static_cast<int32_t>(i);
    return -1;
}

bool AnimatedFloatPropertyTable::FindBinding(const CoreString& path, bool objectReferenceCurve,
                                             AnimatedPropertyBinding& binding) const
{
    const uint32_t key = ComputeCRC32OfString(path.c_str());
    if (objectReferenceCurve)
        return false;
    const int32_t entry = FindEntry(key);
    if (entry < 0)
        return false;
    binding.attribute = key;
    binding.entryIndex = entry;
    return true;
}

float AnimatedFloatPropertyTable::GetFloatValue(const AnimatedPropertyBinding& binding) const
{
    const int32_t entry = binding.entryIndex;
    if (entry < 0 || static_cast<uint32_t>(entry) >= m_Count || m_Getters[entry] == nullptr ||
        binding.target == nullptr)
        return 0.0f;
    return m_Getters[entry](binding.target);
}

void AnimatedFloatPropertyTable::SetFloatValue(const AnimatedPropertyBinding& binding, float value) const
{
    const int32_t entry = binding.entryIndex;
    if (entry < 0 || static_cast<uint32_t>(entry) >= m_Count || m_Setters[entry] == nullptr ||
        binding.target == nullptr)
        return;
    m_Setters[entry](binding.target, value);
}

const RuntimeTypeRecord* AnimatedFloatPropertyTable::GetValueKind(const AnimatedPropertyBinding& binding,
                                                                  int32_t& entryIndex) const
{
    if (binding.isObjectReference)
        return nullptr;
    const int32_t entry = FindEntry(binding.attribute);
    if (entry < 0)
        return nullptr;
    entryIndex = entry;
    return m_ValueKinds[entry];
}

bool AnimatedFloatPropertyTable::GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const
{
    AnimatedPropertyBinding binding;
    if (!FindBinding(CoreString(attributeName != nullptr ? attributeName : ""), pptrCurve, binding))
        return false;
    attribute = binding.attribute;
    return true;
}

const RuntimeTypeRecord* AnimatedFloatPropertyTable::GetValueType(uint32_t attribute) const
{
    AnimatedPropertyBinding binding;
    binding.attribute = attribute;
    int32_t entry = -1;
    return GetValueKind(binding, entry);
}

float AnimatedFloatPropertyTable::GetFloatValue(Object* target, uint32_t attribute) const
{
    AnimatedPropertyBinding binding;
    binding.entryIndex = FindEntry(attribute);
    binding.target = target;
    return GetFloatValue(binding);
}

void AnimatedFloatPropertyTable::SetFloatValue(Object* target, uint32_t attribute, float value) const
{
    AnimatedPropertyBinding binding;
    binding.entryIndex = FindEntry(attribute);
    binding.target = target;
    SetFloatValue(binding, value);
}
