#include "Runtime/AI/Builder/NavMeshBuildMarkups.h"

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace orvex
{
NavMeshMarkupLookup::NavMeshMarkupLookup(const NavMeshBuildMarkup* markups, int32_t count, int32_t defaultArea)
    : m_DefaultArea(defaultArea)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const NavMeshBuildMarkup& markup = markups[i];
        if (markup.ignoreFromBuild != 0)
            m_Ignore[markup.root] = 1;
        if (markup.overrideArea != 0)
            m_Area[markup.root] = markup.area;
    }
}

bool NavMeshMarkupLookup::IsIgnored(const Transform& transform)
{
    return Resolve(m_Ignore, transform, 0) != 0;
}

int32_t NavMeshMarkupLookup::GetArea(const Transform& transform)
{
    return Resolve(m_Area, transform, m_DefaultArea);
}

int32_t NavMeshMarkupLookup::Resolve(std::unordered_map<int32_t, int32_t>& table, const Transform& transform,
                                     int32_t fallback)
{
    dynamic_array<int32_t> visited(kMemTempAlloc);
    int32_t answer = fallback;
    for (const Transform* at = &transform; at != nullptr; at = at->GetParent())
    {
        const auto found = table.find(at->GetInstanceID());
        if (found != table.end())
        {
            answer = found->second;
            break;
        }
        visited.push_back(at->GetInstanceID());
    }
    for (int32_t id : visited)
        table[id] = answer;
    return answer;
}
} // namespace orvex
