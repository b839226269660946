/*
 * Drives TagManager through two in-memory streams and checks which fields its Transfer asks for,
 * keeps and writes. The reader answers by name from maps the test fills and logs the requests in
 * order, so a test sees both the resulting tables and the layout that was expected. The writer
 * stores lists under their names, and the flags it is built with decide which form of the tag list
 * it receives.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

namespace
{
// A reading stream over named fields: string lists, single strings and one
// sorting-layer list, stored under a class version.
class FieldReader : public TransferBase
{
public:
    static constexpr bool IsReading() { return true; }
    // The compare is inclusive: data stored under version 1 is old for version 1, while the
    // default of 2 is not.
    bool IsOldVersion(int32_t version) const { return storedVersion <= version; }
    bool DidReadLastField() const { return m_LastRead; }

    void Transfer(dynamic_array<CoreString>& value, const char* name)
    {
        // Logged before the lookup, so a field that is asked for but missing still shows up in the
        // order checks.
        fieldsAsked.push_back(name);
        auto found = lists.find(name);
        m_LastRead = found != lists.end();
        if (!m_LastRead)
            return;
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
        // Reported as read even with no entries, so a test that sets no sorting layers stands for
        // a stored but empty list.
        m_LastRead = true;
        for (const SortingLayerEntry& entry : sortingLayers)
            value.push_back(entry);
    }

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
        // Indexing creates the entry, so an empty list leaves its key too. A second write under
        // the same name would append to the first.
        std::vector<std::string>& out = lists[name];
        for (const CoreString& text : value)
            out.push_back(text.c_str());
        order.push_back(name);
    }
    void Transfer(dynamic_array<SortingLayerEntry>& value, const char* name)
    {
        for (const SortingLayerEntry& entry : value)
            sorting.push_back(std::string(entry.name.c_str()) + "=" + std::to_string(entry.uniqueID));
        order.push_back(name);
    }

    std::map<std::string, std::vector<std::string>> lists;
    std::vector<std::string> sorting;
    std::vector<std::string> order;
};

SortingLayerEntry Sorting(const char* name, uint32_t id)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = id;
    return entry;
}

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
    // Tags number from 20000 in list order, so the second one is 20001.
    EXPECT_EQ(m_Manager.StringToTag("Pickup"), 20001);
    // Slot 2 is a builtin layer and keeps its own name whatever was stored, while slot 8 takes the
    // stored one.
    EXPECT_EQ(m_Manager.LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(m_Manager.NameToLayer("Enemies"), 8);
    // Values count from the place of Default, not from the start of the list: A, Default, B at
    // indices 0, 1, 2 have the values -1, 0, 1.
    EXPECT_EQ(m_Manager.GetSortingLayerValueFromUniqueID(5), -1);
    EXPECT_EQ(m_Manager.GetSortingLayerValueFromUniqueID(7), 1);
}

TEST_F(TagManagerTransferTest, VersionOneReadsThirtyTwoLayerFieldsAndMissingTagsLeaveBuiltins)
{
    FieldReader reader;
    reader.storedVersion = 1;
    reader.strings["User Layer 8"] = "Old";
    reader.strings["User Layer 31"] = "Older";
    m_Manager.Transfer(reader);

    // One request for the tags, one per layer and one for the sorting layers. Layer n is therefore
    // found at index n + 1, as with layer 8 at index 9.
    ASSERT_EQ(reader.fieldsAsked.size(), 1u + kLayerCount + 1u);
    EXPECT_EQ(reader.fieldsAsked[1], "Builtin Layer 0");
    EXPECT_EQ(reader.fieldsAsked[9], "User Layer 8");
    EXPECT_EQ(m_Manager.NameToLayer("Old"), 8);
    EXPECT_EQ(m_Manager.NameToLayer("Older"), 31);
    // No tag list was stored, so 20000 has no name, yet the builtin Player still resolves.
    EXPECT_EQ(m_Manager.TagToString(20000), "");
    EXPECT_EQ(m_Manager.StringToTag("Player"), 6);
    ASSERT_EQ(m_Manager.GetSortingLayerCount(), 1u) << "Default is added when none is stored";
}

TEST_F(TagManagerTransferTest, WriteSkipsEmptyTagNamesOnlyForSerializedFiles)
{
    const CoreString tags[] = {"Enemy", "", "Pickup"};
    m_Manager.ReadStoredSettings(tags, 3, nullptr, 0, nullptr, 0);

    FieldWriter file(kTransferFileReferences);
    m_Manager.Transfer(file);
    EXPECT_EQ(file.order, (std::vector<std::string>{"tags", "layers", "m_SortingLayers"}));
    EXPECT_EQ(file.lists["tags"], (std::vector<std::string>{"Enemy", "Pickup"}));
    ASSERT_EQ(file.lists["layers"].size(), size_t(kLayerCount));
    EXPECT_EQ(file.lists["layers"][4], "Water");
    EXPECT_EQ(file.sorting, std::vector<std::string>{"Default=0"});

    // Without the flag the empty name stays in the list, which keeps Pickup in third place.
    FieldWriter memory;
    m_Manager.Transfer(memory);
    EXPECT_EQ(memory.lists["tags"], (std::vector<std::string>{"Enemy", "", "Pickup"}));
}
} // namespace
