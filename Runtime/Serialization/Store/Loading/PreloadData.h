#pragma once

// The asset that lists what a file's objects need loaded first. The store
// keeps it as the object with local id 1 of a shared-assets file; the start-up
// loader of the global managers loads its assets before the rest of
// "globalgamemanagers.assets". Only the asset list is kept here.
//
// Threading: main thread.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"

class PreloadData : public NamedObject
{
public:
    PreloadData(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(PreloadData, NamedObject)

    // Appends the instance ids of the listed assets.
    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;
    void SetAssetInstanceIDs(const int32_t* instanceIDs, uint32_t count);

private:
    dynamic_array<int32_t> m_Assets;
};
