#pragma once

// A global manager of class T in its manager slot for the life of the
// object, for tests of code that reads a manager directly (the time
// manager's clock, the player settings). The object world must be up
// (EngineFixture); the manager is destroyed and the slot emptied at the end.

#include <cstdint>

#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"

template<class T>
class TestManager
{
public:
    explicit TestManager(int32_t slot)
        : m_Slot(slot), m_Manager(static_cast<T*>(
                            Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)))
    {
        SetManagerInContext(m_Slot, m_Manager);
    }
    ~TestManager()
    {
        SetManagerInContext(m_Slot, nullptr);
        DestroyAndFreeObject(m_Manager);
    }
    TestManager(const TestManager&) = delete;
    TestManager& operator=(const TestManager&) = delete;

    T& operator*() const { return *m_Manager; }
    T* operator->() const { return m_Manager; }

private:
    int32_t m_Slot;
    T* m_Manager;
};
