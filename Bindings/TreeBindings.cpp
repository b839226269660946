// The internal calls of OrvexEngine.Tree, the last run of the terrain
// module's first table (registered after Terrain's and TerrainExtensions'
// by RegisterTerrainInternalCalls). The player keeps no editable tree data:
// `data` reads null and a set is dropped. `hasSpeedTreeWind` is true when
// the tree's wind asset reference loads. A null or destroyed tree raises
// NullReferenceException without a message.
//
// Threading: main thread.

#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/TerrainBindings.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;

namespace
{
MonoObject* Tree_get_data(MonoObject* self)
{
    NativeObjectOrRaise<Tree>(self);
    return nullptr;
}

void Tree_set_data(MonoObject* self, MonoObject*)
{
    NativeObjectOrRaise<Tree>(self);
}

bool Tree_get_hasSpeedTreeWind(MonoObject* self)
{
    const Tree* tree = NativeObjectOrRaise<Tree>(self);
    return tree != nullptr && tree->GetWindAsset() != nullptr;
}
} // namespace

void RegisterTreeInternalCalls()
{
    const BindingEntry entries[] = {
        {"get_data", BindingFunction(&Tree_get_data)},
        {"set_data", BindingFunction(&Tree_set_data)},
        {"get_hasSpeedTreeWind", BindingFunction(&Tree_get_hasSpeedTreeWind)},
    };
    RegisterBindings("OrvexEngine.Tree", entries);
}
