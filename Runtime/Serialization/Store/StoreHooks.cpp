#include "Runtime/Serialization/Store/StoreHooks.h"

#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"

namespace
{
bool GetPreloadAssets(Object& object, dynamic_array<int32_t>& out)
{
    if (!object.GetType()->IsDerivedFrom(PreloadData::GetTypeStatic()))
        return false;
    static_cast<PreloadData&>(object).GetAssetInstanceIDs(out);
    return true;
}

const PreloadDataHooks kPreloadHooks = {&GetPreloadAssets};
} // namespace

void InstallStoreHooks()
{
    SetPreloadDataHooks(&kPreloadHooks);
}

void UninstallStoreHooks()
{
    SetPreloadDataHooks(nullptr);
}
