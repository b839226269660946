#include "Runtime/ObjectModel/PPtr.h"

#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

CoreString MakePPtrTypeName(const char* className)
{
    CoreString name("PPtr<", kMemSerialization);
    name += className;
    name += ">";
    return name;
}

Object* ResolveTransferredReference(int32_t instanceID, const RuntimeTypeRecord& type, TransferFlags flags)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = nullptr;
    if ((flags & kTransferLoadReferencedObjects) != 0)
    {
        object = GetPersistentObjectStore().FindOrProduceObjectThreaded(instanceID);
        if (object == nullptr)
            object = InstanceIDToObjectThreadSafe(instanceID, true);
    }
    else
    {
        object = InstanceIDToObject(instanceID);
    }
    return object != nullptr && object->IsDerivedFrom(type) ? object : nullptr;
}
