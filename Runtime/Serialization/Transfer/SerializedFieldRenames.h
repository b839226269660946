#pragma once

// Former field names. A class that now transfers a field under a new name
// registers the name its stored data may still use; the converting reader
// (and the JSON reader) then also accept the former name for that field of
// that class. Keys are (class or type name, current field name); each key has
// an ordered set of former names. Names compare byte for byte.
//
// The process-wide table is made by its start-up registration entry (or by the
// first use, whichever comes first) and freed by the entry's cleanup. It
// keeps the callers' string pointers, so registered names must outlive it
// (literals); a table made with copyNames keeps copies under the
// serialization label instead.
//
// Threading: registration happens during class initialisation on the main
// thread; lookups from any thread once loading runs.
//
// The table is a sorted dynamic_array under label "Serialization" searched by
// binary search. It is made by first use too because tests and early callers
// run without the init pass.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

struct SerializedFieldRename
{
    const char* className;
    const char* newName;
    const char* oldName;
};

class SerializedFieldRenameTable
{
public:
    explicit SerializedFieldRenameTable(bool copyNames);
    ~SerializedFieldRenameTable();
    SerializedFieldRenameTable(const SerializedFieldRenameTable&) = delete;
    SerializedFieldRenameTable& operator=(const SerializedFieldRenameTable&) = delete;

    // Adds `oldName` to the former names of (className, newName); a name
    // already there is kept once.
    void Register(const char* className, const char* oldName, const char* newName);
    // True when `storedName` is a former name of (className, newName).
    bool IsFormerName(const char* className, const char* newName, const char* storedName) const;
    // The former names of (className, newName), in byte order: `count`
    // records from the returned one (null and 0 when there are none).
    const SerializedFieldRename* FindFormerNames(const char* className, const char* newName, uint32_t& count) const;

    uint32_t GetCount() const { return m_Entries.size(); }
    void Clear();

private:
    const char* Keep(const char* name);
    void ReleaseNames(const SerializedFieldRename& entry);
    // Index of the first entry not less than the given triple (null oldName:
    // the first entry of the key).
    uint32_t LowerBound(const char* className, const char* newName, const char* oldName) const;

    dynamic_array<SerializedFieldRename> m_Entries;
    bool m_CopyNames;
};

// The process-wide table; never null.
SerializedFieldRenameTable& GetSerializedFieldRenameTable();

void RegisterSerializedFieldRename(const char* className, const char* oldName, const char* newName);
