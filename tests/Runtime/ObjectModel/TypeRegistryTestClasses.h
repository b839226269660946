#pragma once

// A registry of its own over a small class set, for the registry and message
// tests. Classes are described by a table; entry 0 is the root.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/ObjectModel/TypeRegistry.h"

struct TestClassDesc
{
    const char* name;
    int32_t persistentTypeID;
    int base; // index into the table, -1 for none
    bool isAbstract;
};

// Object-model shaped hierarchy; entry 0 is the root.
inline const std::vector<TestClassDesc>& CoreTestClasses()
{
    static const std::vector<TestClassDesc> classes = {
        {"Object", 0, -1, true},       {"EditorExtension", 18, 0, true},   {"GameObject", 1, 1, false},
        {"Component", 2, 1, false},    {"Behaviour", 8, 3, true},          {"MonoBehaviour", 114, 4, false},
        {"Camera", 20, 4, false},      {"AudioBehaviour", 180, 4, true},   {"AudioSource", 82, 7, false},
        {"Transform", 4, 3, false},    {"RectTransform", 224, 9, false},   {"NamedObject", 130, 1, true},
        {"GameManager", 9, 1, true},   {"GlobalGameManager", 6, 12, true}, {"LevelGameManager", 3, 12, true},
        {"TagManager", 78, 13, false},
    };
    return classes;
}

class TestTypeSet
{
public:
    explicit TestTypeSet(size_t capacity = 64) : m_Records(capacity), m_Registry(&m_Records[0]) {}

    // Registers the table's classes in `order` (indices into the table; all
    // of them when empty).
    void Register(const std::vector<TestClassDesc>& classes, const std::vector<int>& order = {})
    {
        std::vector<int> sequence = order;
        if (sequence.empty())
            for (int i = 0; i < static_cast<int>(classes.size()); ++i)
                sequence.push_back(i);
        for (int i : sequence)
        {
            const TestClassDesc& desc = classes[i];
            TypeRegistrationInfo info;
            info.typeTemplate.base = desc.base >= 0 ? &m_Records[desc.base] : nullptr;
            info.typeTemplate.className = desc.name;
            info.typeTemplate.persistentTypeID = desc.persistentTypeID;
            info.typeTemplate.size = 16;
            info.typeTemplate.isAbstract = desc.isAbstract;
            info.runtimeRecord = &m_Records[i];
            m_Registry.RegisterType(info);
        }
    }

    TypeRegistry& Registry() { return m_Registry; }
    RuntimeTypeRecord& Record(size_t index) { return m_Records[index]; }
    const RuntimeTypeRecord& Named(const char* name)
    {
        const RuntimeTypeRecord* record = m_Registry.FindTypeByName(name);
        EXPECT_NE(record, nullptr) << name;
        return *record;
    }

private:
    std::vector<RuntimeTypeRecord> m_Records;
    TypeRegistry m_Registry;
};
