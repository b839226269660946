#include "Runtime/Renderers/LineRenderer.h"

#include <cstring>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"

namespace
{
constexpr char kWidthMultiplierPath[] = "m_Parameters.widthMultiplier";

// The one float property; its attribute is the CRC-32 of the path. Objects
// without a line renderer read 0 and ignore writes.
class LineRendererWidthBinding : public AnimationBinding
{
public:
    explicit LineRendererWidthBinding(LineRendererOfObject lineRendererOf) : m_LineRendererOf(lineRendererOf) {}

    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        if (pptrCurve || attributeName == nullptr || std::strcmp(attributeName, kWidthMultiplierPath) != 0)
            return false;
        attribute = ComputeCRC32OfString(kWidthMultiplierPath);
        return true;
    }
    const RuntimeTypeRecord* GetValueType(uint32_t attribute) const override
    {
        return attribute == ComputeCRC32OfString(kWidthMultiplierPath) ? &MessageParameterTypes::Float : nullptr;
    }
    float GetFloatValue(Object* target, uint32_t) const override
    {
        const LineRenderer* line = Resolve(target);
        return line != nullptr ? line->GetWidthMultiplier() : 0.0f;
    }
    void SetFloatValue(Object* target, uint32_t, float value) const override
    {
        if (LineRenderer* line = Resolve(target))
            line->SetWidthMultiplier(value);
    }

private:
    LineRenderer* Resolve(Object* target) const
    {
        return target != nullptr && m_LineRendererOf != nullptr ? m_LineRendererOf(*target) : nullptr;
    }

    LineRendererOfObject m_LineRendererOf;
};

LineRendererWidthBinding* s_WidthBinding = nullptr;
} // namespace

void RegisterLineRendererWidthBinding(const RuntimeTypeRecord& type, LineRendererOfObject lineRendererOf)
{
    RegisterClassAnimationBinding(s_WidthBinding, type, kLineRendererBindingKind, lineRendererOf);
}

void UnregisterLineRendererWidthBinding()
{
    ReleaseClassAnimationBinding(s_WidthBinding);
}

AnimationBinding* GetLineRendererWidthBinding()
{
    return s_WidthBinding;
}
