#include "Runtime/Renderers/LODGroupManager.h"

namespace
{
LODGroupManagerCollector s_Collector = nullptr;
} // namespace

void SetLODGroupManagerCollector(LODGroupManagerCollector collector)
{
    s_Collector = collector;
}

void CollectLODGroupManagers(Camera& camera, dynamic_array<LODGroupManager*>& out, bool includeInactive)
{
    out.clear();
    if (s_Collector != nullptr)
        s_Collector(camera, out, includeInactive);
    if (out.size() == 0)
        out.push_back(nullptr);
}
