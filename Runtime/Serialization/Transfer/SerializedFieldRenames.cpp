/*
 * Keeps a sorted array of rename records and answers lookups by binary search. Registration finds
 * the insertion point with the same ordering that lookups use, so the array stays sorted after an
 * insert and a duplicate is found right at that point. Callers reach one shared table through the
 * accessor, which creates it on demand; the start-up entry uses the same creation function, so the
 * order of the two does not matter.
 */
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
// Orders (className, newName, oldName) triples; a null oldName sorts first.
int CompareRename(const SerializedFieldRename& entry, const char* className, const char* newName, const char* oldName)
{
    int result = std::strcmp(entry.className, className);
    if (result != 0)
        return result;
    result = std::strcmp(entry.newName, newName);
    // With a null oldName a matching key returns 1, never 0, so the search stops at the key's
    // first record. If a key has the former names "a" and "b", both compare greater and the index
    // of "a" comes back.
    if (result != 0 || oldName == nullptr)
        return result != 0 ? result : 1;
    return std::strcmp(entry.oldName, oldName);
}

SerializedFieldRenameTable* g_RenameTable = nullptr;

void CreateSerializedFieldRenameTable(void*)
{
    if (g_RenameTable == nullptr)
        g_RenameTable = ORVEX_NEW(SerializedFieldRenameTable, kMemSerialization, false);
}

void DestroySerializedFieldRenameTable(void*)
{
    ORVEX_DELETE(g_RenameTable, kMemSerialization);
    // Null again, so that a later access builds a new table instead of using the freed one.
    g_RenameTable = nullptr;
}

StaticRegistration s_RenameTableRegistration("SerializedFieldRenames", CreateSerializedFieldRenameTable,
                                             DestroySerializedFieldRenameTable);
} // namespace

SerializedFieldRenameTable::SerializedFieldRenameTable(bool copyNames)
    : m_Entries(kMemSerialization), m_CopyNames(copyNames)
{
}

SerializedFieldRenameTable::~SerializedFieldRenameTable()
{
    Clear();
}

void SerializedFieldRenameTable::Clear()
{
    // The records hold plain pointers, so copied names have to be freed before the array drops
    // them.
    for (const SerializedFieldRename& entry : m_Entries)
        ReleaseNames(entry);
    m_Entries.clear_dealloc();
}

const char* SerializedFieldRenameTable::Keep(const char* name)
{
    if (!m_CopyNames)
        return name;
    // Counts the terminator: "speed" takes 6 bytes.
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(ORVEX_MALLOC(kMemSerialization, length));
    std::memcpy(copy, name, length);
    return copy;
}

void SerializedFieldRenameTable::ReleaseNames(const SerializedFieldRename& entry)
{
    if (!m_CopyNames)
        return;
    ORVEX_FREE(kMemSerialization, const_cast<char*>(entry.className));
    ORVEX_FREE(kMemSerialization, const_cast<char*>(entry.newName));
    ORVEX_FREE(kMemSerialization, const_cast<char*>(entry.oldName));
}

uint32_t SerializedFieldRenameTable::LowerBound(const char* className, const char* newName, const char* oldName) const
{
    const SerializedFieldRename key = {className, newName, oldName};
    const SerializedFieldRename* at =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                         [](const SerializedFieldRename& entry, const SerializedFieldRename& wanted)
                         { return CompareRename(entry, wanted.className, wanted.newName, wanted.oldName) < 0; });
    return static_cast<uint32_t>(at - m_Entries.begin());
}

void SerializedFieldRenameTable::Register(const char* className, const char* oldName, const char* newName)
{
    // The parameters come as old, new, but the sort order puts the new name before the old one.
    const uint32_t at = LowerBound(className, newName, oldName);
    // Tested before Keep, so a duplicate allocates no copies.
    if (at < m_Entries.size() && CompareRename(m_Entries[at], className, newName, oldName) == 0)
        return;
    const SerializedFieldRename entry = {Keep(className), Keep(newName), Keep(oldName)};
    m_Entries.insert(m_Entries.begin() + at, entry);
}

bool SerializedFieldRenameTable::IsFormerName(const char* className, const char* newName, const char* storedName) const
{
    const uint32_t at = LowerBound(className, newName, storedName);
    return at < m_Entries.size() && CompareRename(m_Entries[at], className, newName, storedName) == 0;
}

const SerializedFieldRename* SerializedFieldRenameTable::FindFormerNames(const char* className, const char* newName,
                                                                         uint32_t& count) const
{
    const uint32_t first = LowerBound(className, newName, nullptr);
    // Records of one key are adjacent, so the scan ends at the first different key; with first at
    // 3 and last at 5 the count is 2.
    uint32_t last = first;
    while (last < m_Entries.size() && std::strcmp(m_Entries[last].className, className) == 0 &&
           std::strcmp(m_Entries[last].newName, newName) == 0)
        ++last;
    count = last - first;
    // Points into the array's own storage, so the result must not be held across a later Register
    // or Clear.
    return count != 0 ? m_Entries.data() + first : nullptr;
}

SerializedFieldRenameTable& GetSerializedFieldRenameTable()
{
    CreateSerializedFieldRenameTable(nullptr);
    return *g_RenameTable;
}

void RegisterSerializedFieldRename(const char* className, const char* oldName, const char* newName)
{
    GetSerializedFieldRenameTable().Register(className, oldName, newName);
}
