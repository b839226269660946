#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"

#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/Transfer/TypeConverters.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

const RuntimeTypeRecord* TypeRecordFromPersistentTypeID(int32_t persistentTypeID)
{
    if (persistentTypeID == -1 || !HasTypeRegistry())
        return nullptr;
    TypeRegistry& registry = GetTypeRegistry();
    const RuntimeTypeRecord* record = registry.FindTypeByPersistentTypeID(persistentTypeID);
    return record != nullptr ? record : registry.FindOrCreateUnregisteredType(persistentTypeID);
}

namespace
{
// A stored integer of type Stored read as a class; `none` is the stored value
// that means no class.
template<class Stored, int64_t kNone>
bool ConvertToTypePointer(void* destination, TypeTreeMatchingReader& reader)
{
    Stored stored = 0;
    reader.TransferBasicData(stored);
    *static_cast<const RuntimeTypeRecord**>(destination) =
        static_cast<int64_t>(stored) == kNone ? nullptr : TypeRecordFromPersistentTypeID(static_cast<int32_t>(stored));
    return true;
}
} // namespace

void RegisterSerializedFieldRenameForDerived(const char* baseClassName, const char* oldName, const char* newName)
{
    const RuntimeTypeRecord* base = HasTypeRegistry() ? FindTypeByName(baseClassName) : nullptr;
    if (base == nullptr)
        return;
    dynamic_array<const RuntimeTypeRecord*> family(kMemTempAlloc);
    FindAllDerivedClasses(*base, family, kFindOnlyNonAbstractClasses);
    for (const RuntimeTypeRecord* type : family)
        RegisterSerializedFieldRename(type->className, oldName, newName);
}

void RegisterBasicTypeConverters()
{
    RegisterNumericTypeConverters();
    RegisterTypeConverter("int", "Type*", ConvertToTypePointer<int32_t, -1>);
    RegisterTypeConverter("unsigned int", "Type*", ConvertToTypePointer<uint32_t, 0xFFFFFFFFll>);
    RegisterTypeConverter("SInt16", "Type*", ConvertToTypePointer<int16_t, -1>);
    RegisterTypeConverter("UInt16", "Type*", ConvertToTypePointer<uint16_t, 0xFFFF>);
}
