#pragma once

// The asset that lists what a file's objects need loaded first (class 150):
// its name, the objects to load first ("m_Assets") and the names of the asset
// bundles whose contents they need ("m_Dependencies"). The store keeps it as
// the object with path id 1 of a shared-assets file; a scene load reads its
// assets before the rest of the scene, and the start-up loader of the global
// managers before the rest of "globalgamemanagers.assets"
// (PersistentObjectStore::GetPreloadAssetInstanceIDs).
//
// Threading: read on the loading thread while it is not yet integrated, then
// main thread.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"

class PreloadData : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    PreloadData(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(PreloadData, NamedObject)

    // Appends the instance ids of the listed assets.
    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;
    void SetAssetInstanceIDs(const int32_t* instanceIDs, uint32_t count);
    const dynamic_array<CoreString>& GetDependencies() const { return m_Dependencies; }
    void SetDependencies(const CoreString* names, uint32_t count);

private:
    dynamic_array<PPtr<Object>> m_Assets;
    dynamic_array<CoreString> m_Dependencies;
};
