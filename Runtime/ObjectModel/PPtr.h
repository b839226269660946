#pragma once

// A typed reference to an engine object held as the target's instance id
// (0 = null). Using it looks the id up through InstanceIDToObject, which may
// load a file-backed object. The target must be of class T or derived from
// it; an object of another class reads as null.
//
// Threading: main thread, as InstanceIDToObject.

#include <cstdint>
#include <type_traits>

#include "Runtime/ObjectModel/Object.h"

template<class T>
class PPtr
{
public:
    PPtr() = default;
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(int32_t instanceID)
    {
        PPtr pointer;
        pointer.m_InstanceID = instanceID;
        return pointer;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    T* Resolve() const
    {
        Object* object = InstanceIDToObject(m_InstanceID);
        if constexpr (std::is_same_v<T, Object>)
            return object;
        else
            return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
    }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

private:
    int32_t m_InstanceID = 0;
};
