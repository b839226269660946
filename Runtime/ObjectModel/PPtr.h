#pragma once

// A typed reference to an engine object held as the target's instance id
// (0 = null). Using it looks the id up through InstanceIDToObject, which may
// load a file-backed object. The target must be of class T or derived from
// it; an object of another class reads as null.
//
// Serialized as "PPtr<" + class name + ">" with the children "m_FileID" and
// "m_PathID"; in memory only the instance id.
//
// Threading: main thread, as InstanceIDToObject.
//
// PPtr transfers through TransferObjectReference. References kept as objects
// (a component's game object, a component pair) use TransferDirectObjectRef,
// which after a read resolves through the store's find-or-produce under
// kTransferLoadReferencedObjects and by the ordinary lookup otherwise.

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

// "PPtr<" + className + ">".
CoreString MakePPtrTypeName(const char* className);
// The object a transferred reference names, when it is of class `type`:
// with kTransferLoadReferencedObjects found or produced through the store
// (falling back to a live object), else by InstanceIDToObject.
Object* ResolveTransferredReference(int32_t instanceID, const RuntimeTypeRecord& type, TransferFlags flags);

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

    static const char* GetTypeString()
    {
        static const CoreString s_TypeName = MakePPtrTypeName(T::GetTypeStatic().className);
        return s_TypeName.c_str();
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferObjectReference(m_InstanceID);
    }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

private:
    int32_t m_InstanceID = 0;
};

// A reference to an object of a class this build may not register yet,
// serialized under the full type name given (e.g. "PPtr<Shader>"); the name
// is a namespace-scope constant.
template<const char* TypeName>
class ClassNamedPPtr : public PPtr<Object>
{
public:
    ClassNamedPPtr() = default;
    ClassNamedPPtr(const PPtr<Object>& other) : PPtr<Object>(other) {}
    static const char* GetTypeString() { return TypeName; }
};

// A reference held as the target object itself, serialized exactly like a
// PPtr of the same class. Reading resolves the id: with
// kTransferLoadReferencedObjects through the store's find-or-produce (the
// target may be read later), else by the ordinary lookup, which may load it.
template<class T, class TransferFunction>
void TransferDirectObjectRef(TransferFunction& transfer, T*& object, const char* name, TransferMetaFlags meta)
{
    PPtr<T> reference(object);
    transfer.Transfer(reference, name, meta);
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
    {
        if (TransferFunction::IsRemapping() && reference.GetInstanceID() == (object != nullptr ? object->GetInstanceID() : 0))
            return;
        object = static_cast<T*>(ResolveTransferredReference(reference.GetInstanceID(), T::GetTypeStatic(),
                                                             transfer.GetFlags()));
    }
}
