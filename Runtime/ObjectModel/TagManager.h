#pragma once

// The names game objects are classified by: tags (16-bit ids kept in each
// game object), the 32 layers, and the ordered sorting layers that renderers
// refer to by unique id. A new manager holds the built-in tags and layers and
// one "Default" sorting layer; the game's own names arrive through
// ReadStoredSettings, which the settings file reader feeds.
//
// Tag ids 0-7 are built in and the game's tags count up from 20000. Layer
// indices 0-7 are built in, 8-31 belong to the game. A sorting layer's value
// is its list position relative to the entry with unique id 0 ("Default").
//
// The manager is the global manager of manager-table slot 2 ("TagManager",
// persistent type id 78), read from "globalgamemanagers" through Transfer.
//
// Threading: main thread only; no lock.
//
// CollectStoredTags and GetVersion1LayerFieldName give the write side and the
// version 1 field names. LayerToName and RegisterDefaultLayer refuse negative
// indices as well; GetSortingLayerUniqueIDFromIndex checks its index (logs,
// returns 0).

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

struct TagManagerMaps;

enum : int32_t
{
    kFirstGameTag = 20000,
    // Tags above this are not written back.
    kLastGameTag = 30000,
    kLayerCount = 32,
    kBuiltinLayerCount = 8,
};

enum : uint32_t
{
    kDefaultSortingLayerID = 0,
};

struct SortingLayerEntry
{
    CoreString name;
    uint32_t uniqueID = 0;
    // Copied with the entry, never stored.
    uint8_t locked = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    TagManager(MemoryLabel label, ObjectCreationMode mode);
    ~TagManager() override;

    ORVEX_DECLARE_CLASS(TagManager, GlobalGameManager)
    bool ClassTraitQuery() const override { return true; }

    // Back to the built-in tags and layers and the lone "Default" sorting layer.
    void Reset() override;

    // Class version 2: "tags" (the game's tags from 20000 on), "layers" (all
    // 32 names; version 1 data holds 32 single fields instead),
    // "m_SortingLayers". Reading starts from Reset. (Declared with the
    // stream-kind entries at the top of the class.)

    // -1 when no tag has the name.
    int32_t StringToTag(const CoreString& name) const;
    // Empty when the id is undefined.
    CoreString TagToString(int32_t tag) const;
    // -1 when no layer has the name.
    int32_t NameToLayer(const CoreString& name) const;
    // Logs "Layer index out of bounds" and returns empty text outside 0-31.
    CoreString LayerToName(int32_t index) const;

    // Duplicates log a message ending in " already registered" and keep the
    // first definition.
    void RegisterDefaultTag(int32_t tag, const CoreString& name);
    void RegisterDefaultLayer(int32_t index, const CoreString& name);

    uint32_t GetSortingLayerCount() const { return static_cast<uint32_t>(m_SortingLayers.size()); }
    // Logs and returns 0 for an index outside the list.
    uint32_t GetSortingLayerUniqueIDFromIndex(int32_t index) const;
    // 0 when value + default position is outside the list.
    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    // 0 for id 0 and for ids not in the list.
    int32_t GetSortingLayerValueFromUniqueID(uint32_t id) const;
    bool IsSortingLayerUniqueIDValid(uint32_t id) const;
    // "Default" for 0, "<unknown layer>" when not found.
    CoreString GetSortingLayerNameFromUniqueID(uint32_t id) const;
    CoreString GetSortingLayerNameFromValue(int32_t value) const;
    // 0 for an empty name or no match.
    uint32_t GetSortingLayerUniqueIDFromName(const CoreString& name) const;
    int32_t GetSortingLayerValueFromName(const CoreString& name) const;
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

    // Takes the game's stored names: tags get 20000 upwards in order, layer
    // names at 8-31 are registered (0-7 are ignored), the sorting layers are
    // taken as stored and gain a "Default" entry at the front when none has
    // unique id 0.
    void ReadStoredSettings(const CoreString* tags, uint32_t tagCount, const CoreString* layers, uint32_t layerCount,
                            const SortingLayerEntry* sortingLayers, uint32_t sortingLayerCount);
    // The game's tags to store, 20000 through 30000 ascending; empty names are
    // left out when writing a file.
    void CollectStoredTags(dynamic_array<CoreString>& out, bool skipEmptyNames) const;
    // Field names of layer `index` in version 1 data: "Builtin Layer %d" for
    // 0-7, "User Layer %d" for 8-31; false outside 0-31.
    static bool GetVersion1LayerFieldName(int32_t index, char* buffer, uint32_t bufferSize);

private:
    void EnsureDefaultSortingLayer();
    int32_t FindSortingLayerIndex(uint32_t id) const;
    int32_t FindSortingLayerIndex(const CoreString& name) const;

    template<class TransferFunction>
    void TransferReadFields(TransferFunction& transfer);

    TagManagerMaps* m_Maps;
    CoreString m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex;
};

// The manager of slot 2, or null.
TagManager* GetTagManager();

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsReading())
    {
        TransferReadFields(transfer);
    }
    else
    {
        dynamic_array<CoreString> tags(kMemTempAlloc);
        CollectStoredTags(tags, transfer.HasFlag(kTransferFileReferences));
        transfer.Transfer(tags, "tags");
        dynamic_array<CoreString> layers(kMemTempAlloc);
        for (const CoreString& name : m_LayerNames)
            layers.push_back(name);
        transfer.Transfer(layers, "layers");
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}

template<class TransferFunction>
void TagManager::TransferReadFields(TransferFunction& transfer)
{
    dynamic_array<CoreString> tags(kMemTempAlloc);
    transfer.Transfer(tags, "tags");
    // The converting reader leaves the tags alone when the field is absent.
    uint32_t tagCount = transfer.DidReadLastField() ? static_cast<uint32_t>(tags.size()) : 0;

    dynamic_array<CoreString> layers(kMemTempAlloc);
    if (transfer.IsOldVersion(1))
    {
        layers.resize_initialized(kLayerCount);
        char name[32];
        for (int32_t i = 0; i < kLayerCount; ++i)
        {
            GetVersion1LayerFieldName(i, name, sizeof(name));
            transfer.Transfer(layers[i], name);
        }
    }
    else
    {
        transfer.Transfer(layers, "layers");
    }

    dynamic_array<SortingLayerEntry> sortingLayers(kMemTempAlloc);
    transfer.Transfer(sortingLayers, "m_SortingLayers");
    ReadStoredSettings(tags.data(), tagCount, layers.data(), static_cast<uint32_t>(layers.size()), sortingLayers.data(),
                       static_cast<uint32_t>(sortingLayers.size()));
}
