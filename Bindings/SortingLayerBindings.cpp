// The internal calls of OrvexEngine.SortingLayer (group kCallsSortingLayer),
// static queries of the tag manager's sorting layers: a layer's value (its
// place relative to "Default") by unique id or by name, whether an id names
// a layer (0, the default layer, always does), id and name both ways (0 and
// the empty name for none), and every layer's id in the manager's order.
// Without a tag manager only the default layer exists. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/ObjectModel/TagManager.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0;
}

int32_t SortingLayer_GetLayerValueFromName(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerValueFromName(Bindings::StringArgument(name).Get()) : 0;
}

bool SortingLayer_IsValid(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->IsSortingLayerUniqueIDValid(uint32_t(id)) : uint32_t(id) == kDefaultSortingLayerID;
}

int32_t SortingLayer_NameToID(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromName(Bindings::StringArgument(name).Get())) : 0;
}

MonoString* SortingLayer_IDToName(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return Bindings::NewString(tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(uint32_t(id)) : CoreString());
}

MonoArray* SortingLayer_GetSortingLayerIDsInternal()
{
    const TagManager* tags = GetTagManager();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    const uint32_t count = tags != nullptr ? tags->GetSortingLayerCount() : 0;
    ids.reserve(count);
    for (uint32_t index = 0; index < count; ++index)
        ids.push_back(int32_t(tags->GetSortingLayerUniqueIDFromIndex(int32_t(index))));
    return Bindings::NewValueArray(g_MonoFunctions.mono_get_int32_class(), ids.data(), ids.size());
}

void RegisterSortingLayerBindings()
{
    const BindingEntry entries[] = {
        {"GetLayerValueFromID", BindingFunction(&SortingLayer_GetLayerValueFromID)},
        {"GetLayerValueFromName", BindingFunction(&SortingLayer_GetLayerValueFromName)},
        {"IsValid", BindingFunction(&SortingLayer_IsValid)},
        {"NameToID", BindingFunction(&SortingLayer_NameToID)},
        {"IDToName", BindingFunction(&SortingLayer_IDToName)},
        {"GetSortingLayerIDsInternal", BindingFunction(&SortingLayer_GetSortingLayerIDsInternal)},
    };
    RegisterBindings("OrvexEngine.SortingLayer", entries);
}

const CoreInternalCallRegistration s_SortingLayer(kCallsSortingLayer, RegisterSortingLayerBindings);
} // namespace
