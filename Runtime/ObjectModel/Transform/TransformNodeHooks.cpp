/*
 * Holds one process-wide copy of the hooks; passing null puts back the default table.
 */
#include "Runtime/ObjectModel/Transform/Internal/TransformNodeHooks.h"

namespace
{
TransformNodeHooks s_Hooks = {};
} // namespace

void SetTransformNodeHooks(const TransformNodeHooks* hooks)
{
    s_Hooks = hooks ? *hooks : TransformNodeHooks{};
}

const TransformNodeHooks& GetTransformNodeHooks()
{
    return s_Hooks;
}
