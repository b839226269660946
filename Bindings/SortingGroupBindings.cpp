// The internal calls of OrvexEngine.Rendering.SortingGroup (group
// kCallsSortingGroup): the sorting layer by unique id and by name, the order,
// and the membership read-outs (the enclosing group's index, the rank there,
// the group's own index); the renderers' two read-outs are Renderer calls
// (RendererBindings.cpp). An invalid
// layer id is logged by the group and changes nothing. Calls on a wrapper
// without a native component raise NullReferenceException. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Renderers/SortingGroup.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

MonoString* SortingGroup_get_sortingLayerName(MonoObject* self)
{
    SortingGroup* group = GetRef<SortingGroup>(self);
    return group != nullptr ? Bindings::NewString(group->GetSortingLayerName()) : nullptr;
}

void SortingGroup_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    if (SortingGroup* group = GetRef<SortingGroup>(self))
        group->SetSortingLayerName(Bindings::StringArgument(name).Get());
}

int32_t SortingGroup_get_sortingLayerID(MonoObject* self)
{
    SortingGroup* group = GetRef<SortingGroup>(self);
    return group != nullptr ? int32_t(group->GetSortingLayerID()) : 0;
}

void SortingGroup_set_sortingLayerID(MonoObject* self, int32_t id)
{
    if (SortingGroup* group = GetRef<SortingGroup>(self))
        group->SetSortingLayerID(uint32_t(id));
}

int32_t SortingGroup_get_sortingOrder(MonoObject* self)
{
    SortingGroup* group = GetRef<SortingGroup>(self);
    return group != nullptr ? group->GetSortingOrder() : 0;
}

// Orders are kept in 16 bits, as stored.
void SortingGroup_set_sortingOrder(MonoObject* self, int32_t order)
{
    if (SortingGroup* group = GetRef<SortingGroup>(self))
        group->SetSortingOrder(int16_t(order));
}

int32_t SortingGroup_get_sortingGroupID(MonoObject* self)
{
    SortingGroup* group = GetRef<SortingGroup>(self);
    return group != nullptr ? int32_t(group->GetSortingGroupID()) : 0;
}

int32_t SortingGroup_get_sortingGroupOrder(MonoObject* self)
{
    SortingGroup* group = GetRef<SortingGroup>(self);
    return group != nullptr ? int32_t(group->GetSortingGroupOrder()) : 0;
}

int32_t SortingGroup_get_index(MonoObject* self)
{
    SortingGroup* group = GetRef<SortingGroup>(self);
    return group != nullptr ? int32_t(group->GetIndex()) : 0;
}

void RegisterSortingGroupBindings()
{
    const BindingEntry group[] = {
        {"get_sortingLayerName", BindingFunction(&SortingGroup_get_sortingLayerName)},
        {"set_sortingLayerName", BindingFunction(&SortingGroup_set_sortingLayerName)},
        {"get_sortingLayerID", BindingFunction(&SortingGroup_get_sortingLayerID)},
        {"set_sortingLayerID", BindingFunction(&SortingGroup_set_sortingLayerID)},
        {"get_sortingOrder", BindingFunction(&SortingGroup_get_sortingOrder)},
        {"set_sortingOrder", BindingFunction(&SortingGroup_set_sortingOrder)},
        {"get_sortingGroupID", BindingFunction(&SortingGroup_get_sortingGroupID)},
        {"get_sortingGroupOrder", BindingFunction(&SortingGroup_get_sortingGroupOrder)},
        {"get_index", BindingFunction(&SortingGroup_get_index)},
    };
    RegisterBindings("OrvexEngine.Rendering.SortingGroup", group);
}

const CoreInternalCallRegistration s_SortingGroup(kCallsSortingGroup, RegisterSortingGroupBindings,
                                                "Rendering.SortingGroup");
} // namespace
