/*
 * Tests the manager that maps tags, layers and sorting layers between names and numbers. The first
 * fixture passes stored settings to ReadStoredSettings, which starts again from the built-in set,
 * and then checks what the lookups return and log. The transfer tests drive the manager's Transfer
 * with two small fake streams: one answers by field name and records what was asked, the other
 * keeps what was written. One test also sends the settings through the binary writer and reader
 * into a second manager.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Support/LogCapture.h"

namespace
{
SortingLayerEntry Sorting(const char* name, uint32_t id)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = id;
    return entry;
}

class TagManagerTest : public testing::Test
{
protected:
    // Stores `names` at layer indices 0.. and reads them with no tags and no
    // sorting layers.
    void ReadLayers(const std::vector<CoreString>& names)
    {
        // A null pointer with a count of 0 stands for a list with nothing stored.
        m_Manager.ReadStoredSettings(nullptr, 0, names.data(), static_cast<uint32_t>(names.size()), nullptr, 0);
    }

    // googletest builds a new fixture for each test, so settings read in one never reach another.
    TagManager m_Manager{kMemBaseObject, kObjectCreateCallerRegisters};
};
} // namespace

TEST_F(TagManagerTest, FreshManagerHoldsTheBuiltinTagsAndLayers)
{
    struct TagRow
    {
        int32_t tag;
        const char* name;
    };
    const TagRow tags[] = {{0, "Untagged"}, {1, "Respawn"},    {2, "Finish"},      {3, "EditorOnly"},
                           {4, ""},         {5, "MainCamera"}, {6, "Player"},      {7, "GameController"},
                           {8, ""},         {-1, ""},          {kFirstGameTag, ""}};
    for (const TagRow& row : tags)
    {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(m_Manager.TagToString(row.tag), row.name);
        // Several ids share the empty name, so only real names can be looked up backwards.
        if (row.name[0] != '\0')
        {
            EXPECT_EQ(m_Manager.StringToTag(row.name), row.tag);
        }
    }
    // An unknown name gives -1, which is not a tag: the table above reads it back as empty text.
    EXPECT_EQ(m_Manager.StringToTag("Enemy"), -1);
    EXPECT_EQ(m_Manager.StringToTag("player"), -1) << "names are case-sensitive";

    // Indices 3, 6 and 7 belong to the built-in range but have no name.
    const char* const layers[kBuiltinLayerCount] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "",
                                                    ""};
    for (int32_t i = 0; i < kBuiltinLayerCount; ++i)
    {
        EXPECT_EQ(m_Manager.LayerToName(i), layers[i]) << i;
        if (layers[i][0] != '\0')
        {
            EXPECT_EQ(m_Manager.NameToLayer(layers[i]), i);
        }
    }
    EXPECT_EQ(m_Manager.NameToLayer("Water"), 4);
    EXPECT_EQ(m_Manager.NameToLayer("Nope"), -1);

    // One sorting layer exists even when none was stored: Default, with unique id 0 and value 0.
    ASSERT_EQ(m_Manager.GetSortingLayerCount(), 1u);
    EXPECT_EQ(m_Manager.GetSortingLayerUniqueIDFromIndex(0), 0u);
    EXPECT_EQ(m_Manager.GetSortingLayerNameFromValue(0), "Default");
}

TEST_F(TagManagerTest, LayerIndexOutsideTheThirtyTwoLogsAndGivesEmptyText)
{
    // 32 is the first index past the end. The capture is made anew in each pass, so the count of 1
    // belongs to that index alone.
    for (int32_t index : {32, -1, 1000})
    {
        LogCapture capture;
        EXPECT_EQ(m_Manager.LayerToName(index), "") << index;
        EXPECT_EQ(capture.Count("Layer index out of bounds"), 1) << index;
    }
    LogCapture capture;
    // Index 31 is valid but unnamed: it gives the same empty text, and only the missing log line
    // tells the two cases apart.
    EXPECT_EQ(m_Manager.LayerToName(31), "");
    EXPECT_TRUE(capture.Get().empty());
}

TEST_F(TagManagerTest, StoredTagsCountFromTwentyThousandAndDuplicatesKeepTheFirst)
{
    // A stored tag's id is 20000 plus its position in the list, so Player at position 2 gets 20002
    // although its name is already taken.
    const CoreString tags[] = {"Enemy", "Pickup", "Player", ""};
    LogCapture capture;
    m_Manager.ReadStoredSettings(tags, 4, nullptr, 0, nullptr, 0);
    EXPECT_EQ(m_Manager.StringToTag("Enemy"), 20000);
    EXPECT_EQ(m_Manager.StringToTag("Pickup"), 20001);
    EXPECT_EQ(m_Manager.TagToString(20001), "Pickup");
    // A game tag reusing a built-in name keeps the built-in id but its own
    // id still reads back the name.
    EXPECT_EQ(m_Manager.StringToTag("Player"), 6);
    EXPECT_EQ(m_Manager.TagToString(20002), "Player");
    EXPECT_EQ(capture.Count("Default GameObject Tag: Player already registered"), 1);
    EXPECT_EQ(capture.Get().size(), 1u) << "an empty name is never reported";

    dynamic_array<CoreString> stored;
    m_Manager.CollectStoredTags(stored, true);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], "Enemy");
    EXPECT_EQ(stored[2], "Player");
    // The flag decides whether empty names are left out: three names with it, four without. The
    // array still holds the first result here, and a size of 4 rather than 7 shows that the call
    // replaces the contents.
    m_Manager.CollectStoredTags(stored, false);
    EXPECT_EQ(stored.size(), 4u);

    // Reading again starts from the built-in set.
    m_Manager.ReadStoredSettings(nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(m_Manager.StringToTag("Enemy"), -1);
    EXPECT_EQ(m_Manager.TagToString(20000), "");
}

TEST_F(TagManagerTest, StoredLayerNamesBelowEightAreIgnoredAndDuplicatesStillNameTheirIndex)
{
    std::vector<CoreString> names(kLayerCount);
    // Indices 0 and 3 cover both kinds of built-in layer, one with a name and one without. Neither
    // takes the stored text.
    names[0] = "Renamed";
    names[3] = "Sneaky";
    names[8] = "Enemies";
    names[9] = "Water";
    names[31] = "Last";
    LogCapture capture;
    ReadLayers(names);
    EXPECT_EQ(m_Manager.LayerToName(0), "Default");
    EXPECT_EQ(m_Manager.LayerToName(3), "");
    EXPECT_EQ(m_Manager.NameToLayer("Renamed"), -1);
    EXPECT_EQ(m_Manager.NameToLayer("Enemies"), 8);
    EXPECT_EQ(m_Manager.NameToLayer("Last"), 31);
    // Water already belongs to index 4. Index 9 still shows the name, but the lookup by name stays
    // with the first owner.
    EXPECT_EQ(capture.Count("Default GameObject BitMask: Water already registered"), 1);
    EXPECT_EQ(m_Manager.LayerToName(9), "Water");
    EXPECT_EQ(m_Manager.NameToLayer("Water"), 4);
}

TEST_F(TagManagerTest, StoredLayerCountIsBoundedByThirtyTwo)
{
    // There are 40 names for 32 indices. Entry 35 is dropped without the out-of-bounds message
    // that LayerToName logs for a bad index.
    std::vector<CoreString> names(40);
    names[10] = "Ten";
    names[35] = "PastTheEnd";
    LogCapture capture;
    ReadLayers(names);
    EXPECT_EQ(m_Manager.NameToLayer("Ten"), 10);
    EXPECT_EQ(m_Manager.NameToLayer("PastTheEnd"), -1);
    EXPECT_EQ(capture.Count("out of bounds"), 0);

    // A short list names only what it holds.
    ReadLayers({"", "", "", "", "", "", "", "", "Eight"});
    EXPECT_EQ(m_Manager.NameToLayer("Eight"), 8);
    // Ten was set by the previous read. The new list ends at index 8, so a read also clears the
    // names it does not supply.
    EXPECT_EQ(m_Manager.NameToLayer("Ten"), -1);
}

TEST_F(TagManagerTest, SortingLayerValuesAreRelativeToDefault)
{
    // A value is the layer's index minus the index of Default: A gives 0 - 1 = -1, Default 1 - 1 =
    // 0 and B 2 - 1 = 1. The unique ids have no part in the order.
    const SortingLayerEntry stored[] = {Sorting("A", 5), Sorting("Default", 0), Sorting("B", 7)};
    m_Manager.ReadStoredSettings(nullptr, 0, nullptr, 0, stored, 3);
    EXPECT_EQ(m_Manager.GetDefaultSortingLayerIndex(), 1);

    struct Row
    {
        const char* name;
        uint32_t id;
        int32_t value;
    };
    for (const Row& row : {Row{"A", 5, -1}, Row{"Default", 0, 0}, Row{"B", 7, 1}})
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_Manager.GetSortingLayerValueFromUniqueID(row.id), row.value);
        EXPECT_EQ(m_Manager.GetSortingLayerUniqueIDFromValue(row.value), row.id);
        EXPECT_EQ(m_Manager.GetSortingLayerNameFromValue(row.value), row.name);
        EXPECT_EQ(m_Manager.GetSortingLayerNameFromUniqueID(row.id), row.name);
        EXPECT_EQ(m_Manager.GetSortingLayerUniqueIDFromName(row.name), row.id);
        EXPECT_EQ(m_Manager.GetSortingLayerValueFromName(row.name), row.value);
        EXPECT_TRUE(m_Manager.IsSortingLayerUniqueIDValid(row.id));
    }

    // Value 2 means index 2 + 1 = 3, one past the end, and -2 means index -1. Both fall back to id
    // 0, which is the id of Default.
    EXPECT_EQ(m_Manager.GetSortingLayerUniqueIDFromValue(2), 0u);
    EXPECT_EQ(m_Manager.GetSortingLayerUniqueIDFromValue(-2), 0u);
    EXPECT_EQ(m_Manager.GetSortingLayerNameFromValue(2), "<unknown layer>");
    EXPECT_EQ(m_Manager.GetSortingLayerNameFromUniqueID(9), "<unknown layer>");
    // An unknown id gives 0, the same value as Default, so the value alone cannot tell them apart;
    // IsSortingLayerUniqueIDValid can.
    EXPECT_EQ(m_Manager.GetSortingLayerValueFromUniqueID(9), 0);
    EXPECT_FALSE(m_Manager.IsSortingLayerUniqueIDValid(9));
    EXPECT_EQ(m_Manager.GetSortingLayerUniqueIDFromName(""), 0u);
    EXPECT_EQ(m_Manager.GetSortingLayerValueFromName("C"), 0);
}

TEST_F(TagManagerTest, SortingLayersWithoutDefaultGainOneAtTheFront)
{
    // Neither entry is named Default, so one is put at index 0 and the stored layers move to 1 and
    // 2. With Default at index 0, values and indices are equal.
    const SortingLayerEntry stored[] = {Sorting("Back", 3), Sorting("Front", 4)};
    m_Manager.ReadStoredSettings(nullptr, 0, nullptr, 0, stored, 2);
    ASSERT_EQ(m_Manager.GetSortingLayerCount(), 3u);
    EXPECT_EQ(m_Manager.GetSortingLayerUniqueIDFromIndex(0), 0u);
    EXPECT_EQ(m_Manager.GetSortingLayerNameFromValue(0), "Default");
    EXPECT_EQ(m_Manager.GetSortingLayerValueFromUniqueID(3), 1);
    EXPECT_EQ(m_Manager.GetSortingLayerValueFromName("Front"), 2);

    // An empty stored list still leaves the default layer.
    m_Manager.ReadStoredSettings(nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(m_Manager.GetSortingLayerCount(), 1u);
}

TEST_F(TagManagerTest, SortingLayerIndexOutsideTheListIsRefused)
{
    // A fresh manager has one sorting layer, so 1 is already past the end. The 0 returned is also
    // the id of Default, and the log line is what marks the refusal.
    for (int32_t index : {1, -1})
    {
        LogCapture capture;
        EXPECT_EQ(m_Manager.GetSortingLayerUniqueIDFromIndex(index), 0u) << index;
        EXPECT_EQ(capture.Count("out of bounds"), 1) << index;
    }
}

TEST_F(TagManagerTest, VersionOneLayerFieldNames)
{
    char name[32];
    // The prefix changes at index 8, where the built-in layers end.
    ASSERT_TRUE(TagManager::GetVersion1LayerFieldName(0, name, sizeof(name)));
    EXPECT_STREQ(name, "Builtin Layer 0");
    ASSERT_TRUE(TagManager::GetVersion1LayerFieldName(7, name, sizeof(name)));
    EXPECT_STREQ(name, "Builtin Layer 7");
    ASSERT_TRUE(TagManager::GetVersion1LayerFieldName(8, name, sizeof(name)));
    EXPECT_STREQ(name, "User Layer 8");
    ASSERT_TRUE(TagManager::GetVersion1LayerFieldName(31, name, sizeof(name)));
    EXPECT_STREQ(name, "User Layer 31");
    EXPECT_FALSE(TagManager::GetVersion1LayerFieldName(32, name, sizeof(name)));
    EXPECT_FALSE(TagManager::GetVersion1LayerFieldName(-1, name, sizeof(name)));
    // "User Layer 8" takes 12 characters and a terminator, so 13 bytes are needed and 5 are too
    // few.
    EXPECT_FALSE(TagManager::GetVersion1LayerFieldName(8, name, 5)) << "cut names are refused";
}

// The transfer routine through small field streams.
namespace
{
// A reading stream over named fields: string lists, single strings and one
// sorting-layer list, stored under a class version.
class FieldReader : public TransferBase
{
public:
    // A static member is chosen by the concrete stream type, not by a virtual call, so Transfer
    // has to be given a FieldReader and not a reference to its base.
    static constexpr bool IsReading() { return true; }
    // The given version itself counts as old: for IsOldVersion(1), a stored version of 1 is old
    // and 2 is not.
    bool IsOldVersion(int32_t version) const { return storedVersion <= version; }
    // Reports whether the field asked for last was present. Each Transfer overload sets it, so it
    // has to be read before the next field is asked for.
    bool DidReadLastField() const { return m_LastRead; }

    void Transfer(dynamic_array<CoreString>& value, const char* name)
    {
        // Recorded before the lookup, so fieldsAsked also lists fields that were not stored.
        fieldsAsked.push_back(name);
        auto found = lists.find(name);
        m_LastRead = found != lists.end();
        if (!m_LastRead)
            return;
        // Cleared only once the field is found: a stored list replaces the value, and a missing
        // one leaves it as it was.
        value.clear();
        for (const std::string& text : found->second)
            value.push_back(CoreString(text.c_str()));
    }
    void Transfer(CoreString& value, const char* name)
    {
        fieldsAsked.push_back(name);
        auto found = strings.find(name);
        m_LastRead = found != strings.end();
        if (m_LastRead)
            value = found->second.c_str();
    }
    void Transfer(dynamic_array<SortingLayerEntry>& value, const char* name)
    {
        fieldsAsked.push_back(name);
        // This field counts as present even with no entries. They are appended without clearing,
        // so the array has to come in empty to match the stored list.
        m_LastRead = true;
        for (const SortingLayerEntry& entry : sortingLayers)
            value.push_back(entry);
    }

    // With 2, IsOldVersion(1) is false and the layers are read as one list; a test sets 1 to get
    // one field per layer.
    int32_t storedVersion = 2;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::string> strings;
    std::vector<SortingLayerEntry> sortingLayers;
    std::vector<std::string> fieldsAsked;

private:
    bool m_LastRead = false;
};

// A writing stream that keeps what it is given, by field name.
class FieldWriter : public TransferBase
{
public:
    using TransferBase::TransferBase;
    static constexpr bool IsWriting() { return true; }

    void Transfer(dynamic_array<CoreString>& value, const char* name)
    {
        // operator[] creates the entry even for an empty list. Names are appended, so a second
        // write of the same field would add to the first; the tests use a new writer for each
        // pass.
        std::vector<std::string>& out = lists[name];
        for (const CoreString& text : value)
            out.push_back(text.c_str());
        order.push_back(name);
    }
    void Transfer(dynamic_array<SortingLayerEntry>& value, const char* name)
    {
        // Flattened to name=id, so Default with id 0 becomes "Default=0" and a test can compare
        // plain strings.
        for (const SortingLayerEntry& entry : value)
            sorting.push_back(std::string(entry.name.c_str()) + "=" + std::to_string(entry.uniqueID));
        order.push_back(name);
    }

    std::map<std::string, std::vector<std::string>> lists;
    std::vector<std::string> sorting;
    // Kept separately because the map sorts its keys and loses the order of writing.
    std::vector<std::string> order;
};

class TagManagerTransferTest : public testing::Test
{
protected:
    TagManager m_Manager{kMemBaseObject, kObjectCreateCallerRegisters};
};

TEST_F(TagManagerTransferTest, ReadTakesTagsLayersAndSortingLayers)
{
    FieldReader reader;
    reader.lists["tags"] = {"Enemy", "Pickup"};
    std::vector<std::string> layers(kLayerCount);
    layers[2] = "Renamed";
    layers[8] = "Enemies";
    reader.lists["layers"] = layers;
    reader.sortingLayers = {Sorting("A", 5), Sorting("Default", 0), Sorting("B", 7)};
    m_Manager.Transfer(reader);

    EXPECT_EQ(reader.fieldsAsked, (std::vector<std::string>{"tags", "layers", "m_SortingLayers"}));
    EXPECT_EQ(m_Manager.StringToTag("Pickup"), 20001);
    // Index 2 is built in, so the stored name is dropped here just as it is by ReadStoredSettings.
    EXPECT_EQ(m_Manager.LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(m_Manager.NameToLayer("Enemies"), 8);
    EXPECT_EQ(m_Manager.GetSortingLayerValueFromUniqueID(5), -1);
    EXPECT_EQ(m_Manager.GetSortingLayerValueFromUniqueID(7), 1);
}

TEST_F(TagManagerTransferTest, BinaryWriteThenReadGivesAnEqualManager)
{
    FieldReader reader;
    reader.lists["tags"] = {"Enemy", "Pickup"};
    std::vector<std::string> layers(kLayerCount);
    layers[8] = "Enemies";
    reader.lists["layers"] = layers;
    reader.sortingLayers = {Sorting("A", 5), Sorting("Default", 0), Sorting("B", 7)};
    m_Manager.Transfer(reader);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    m_Manager.TransferWrite(writer);
    // The writing has to be completed before the bytes are read back below.
    ASSERT_TRUE(cursor.CompleteWriting());

    // The second manager starts with the built-in names only, so the game tag, layer 8 and the
    // values -1 and 1 can come only from the bytes.
    TagManager copy(kMemBaseObject, kObjectCreateCallerRegisters);
    MemoryCacheReader source(bytes);
    BinaryStreamReader binary(0);
    binary.GetCachedReader().InitRead(source, 0, bytes.size());
    copy.TransferRead(binary);
    binary.GetCachedReader().End();

    EXPECT_EQ(copy.StringToTag("Pickup"), 20001);
    EXPECT_EQ(copy.NameToLayer("Enemies"), 8);
    EXPECT_EQ(copy.GetSortingLayerValueFromUniqueID(5), -1);
    EXPECT_EQ(copy.GetSortingLayerValueFromUniqueID(7), 1);
}

TEST_F(TagManagerTransferTest, VersionOneReadsThirtyTwoLayerFieldsAndMissingTagsLeaveBuiltins)
{
    FieldReader reader;
    // No tags list is set and only two of the layer fields exist, so the read also covers fields
    // that are asked for and not found.
    reader.storedVersion = 1;
    reader.strings["User Layer 8"] = "Old";
    reader.strings["User Layer 31"] = "Older";
    m_Manager.Transfer(reader);

    // One tags field, 32 layer fields and one sorting-layer field make 34. Tags come first, so
    // layer n is at position n + 1: layer 0 at 1 and layer 8 at 9.
    ASSERT_EQ(reader.fieldsAsked.size(), 1u + kLayerCount + 1u);
    EXPECT_EQ(reader.fieldsAsked[1], "Builtin Layer 0");
    EXPECT_EQ(reader.fieldsAsked[9], "User Layer 8");
    EXPECT_EQ(m_Manager.NameToLayer("Old"), 8);
    EXPECT_EQ(m_Manager.NameToLayer("Older"), 31);
    EXPECT_EQ(m_Manager.TagToString(20000), "");
    EXPECT_EQ(m_Manager.StringToTag("Player"), 6);
    ASSERT_EQ(m_Manager.GetSortingLayerCount(), 1u) << "Default is added when none is stored";
}

TEST_F(TagManagerTransferTest, WriteSkipsEmptyTagNamesOnlyForSerializedFiles)
{
    // The empty name is in the middle, so leaving it out moves Pickup from position 2 to position
    // 1 in the written list.
    const CoreString tags[] = {"Enemy", "", "Pickup"};
    m_Manager.ReadStoredSettings(tags, 3, nullptr, 0, nullptr, 0);

    // This flag is what makes the write drop empty names; the second writer is built without it
    // and keeps them.
    FieldWriter file(kTransferFileReferences);
    m_Manager.Transfer(file);
    EXPECT_EQ(file.order, (std::vector<std::string>{"tags", "layers", "m_SortingLayers"}));
    EXPECT_EQ(file.lists["tags"], (std::vector<std::string>{"Enemy", "Pickup"}));
    // All 32 names are written, the built-in ones included, although reading ignores the first
    // eight.
    ASSERT_EQ(file.lists["layers"].size(), size_t(kLayerCount));
    EXPECT_EQ(file.lists["layers"][4], "Water");
    EXPECT_EQ(file.sorting, std::vector<std::string>{"Default=0"});

    FieldWriter memory;
    m_Manager.Transfer(memory);
    EXPECT_EQ(memory.lists["tags"], (std::vector<std::string>{"Enemy", "", "Pickup"}));
}
} // namespace
