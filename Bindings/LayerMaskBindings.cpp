// The internal calls of OrvexEngine.LayerMask (its own core group): layer
// names through the tag manager (Runtime/ObjectModel/TagManager.h). Without
// a tag manager no layer has a name. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/TagManager.h"

namespace
{
MonoString* LayerToName(int32_t layer)
{
    const TagManager* tags = GetTagManager();
    return Bindings::NewString(tags != nullptr ? tags->LayerToName(layer) : CoreString());
}

int32_t NameToLayer(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    Bindings::StringArgument text(name);
    return tags != nullptr ? tags->NameToLayer(text.Get()) : -1;
}

const char* const kLayerMaskCallNames[] = {
    "OrvexEngine.LayerMask::LayerToName",
    "OrvexEngine.LayerMask::NameToLayer",
    nullptr,
};
const void* const kLayerMaskCallFunctions[] = {
    reinterpret_cast<const void*>(&LayerToName),
    reinterpret_cast<const void*>(&NameToLayer),
    nullptr,
};
static_assert(sizeof(kLayerMaskCallNames) == sizeof(kLayerMaskCallFunctions), "one function per name");

void RegisterLayerMaskBindings()
{
    RegisterInternalCallTable(InternalCallTable{kLayerMaskCallNames, kLayerMaskCallFunctions});
}

const CoreInternalCallRegistration s_LayerMask(kCallsLayerMask, RegisterLayerMaskBindings);
} // namespace
