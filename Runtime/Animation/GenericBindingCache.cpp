#include "Runtime/Animation/GenericBindingCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Core/HumanCurveNames.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"

namespace
{
// Meta flags of type-tree nodes the tables read.
constexpr uint32_t kByteFlagAsBool = 0x100;
constexpr uint32_t kNotAnimatable = 0x800000;
constexpr int32_t kAwakeFromAnimation = 16;

// The engine class an object-reference field of a script refers to, when it
// is one that curves may drive ("PPtr<$Name>" with its two members below).
const RuntimeTypeRecord* ReferencedEngineClass(const TypeTreeIterator& node)
{
    const char* type = node.GetTypeName();
    constexpr char kPrefix[] = "PPtr<$";
    if (std::strncmp(type, kPrefix, sizeof(kPrefix) - 1) != 0 || node.Children().IsNull())
        return nullptr;
    const char* name = type + sizeof(kPrefix) - 1;
    const char* end = std::strchr(name, '>');
    if (end == nullptr || end == name)
        return nullptr;
    const std::string className(name, end);
    const RuntimeTypeRecord* klass = FindTypeByName(className.c_str());
    if (klass == nullptr || klass == GetObjectTypeRecord() || klass == &MonoBehaviour::GetTypeStatic())
        return nullptr;
    return klass;
}

int32_t ValueKindOf(const TypeTreeIterator& node)
{
    const char* type = node.GetTypeName();
    if (std::strcmp(type, "float") == 0)
        return kGenericBoundFloat;
    if (std::strcmp(type, "bool") == 0 ||
        (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kByteFlagAsBool) != 0))
        return kGenericBoundBool;
    return kGenericBoundNone;
}

// The offset, in the behaviour's field data, of a top-level reference field
// of the script class: the type tree has none for references, which the
// transfer routine passes through a copy. -1 when the class lacks the field.
int32_t ScriptReferenceFieldOffset(MonoClass* scriptClass, const char* name)
{
    MonoClassField* field = scriptClass != nullptr ? Scripting::GetClassField(scriptClass, name) : nullptr;
    if (field == nullptr)
        return -1;
    const uint32_t offset = Scripting::GetFieldOffset(field);
    if (offset < kMonoObjectHeaderSize)
        return -1;
    return int32_t((offset - uint32_t(kMonoObjectHeaderSize)) | kBoundScriptFieldBit);
}

struct TableWalk
{
    bool scriptFields = false;
    MonoClass* scriptClass = nullptr;
    // A behaviour's enabled flag changes only through its setter, which
    // joins and leaves the behaviour lists: it is never written raw.
    bool skipEnabledFlag = false;
    dynamic_array<PropertyEntry>* entries = nullptr;
};

void CollectEntries(const TypeTreeIterator& parent, uint32_t parentRunning, bool topLevel, const TableWalk& walk,
                    uint32_t depth)
{
    const bool scriptFields = walk.scriptFields;
    dynamic_array<PropertyEntry>& entries = *walk.entries;
    // Type trees read from memory are bounded by the transfer routines, but
    // a runaway nesting would only cost stack.
    if (depth > uint32_t(kTypeTreeMaxRecursiveDepth))
        return;
    for (TypeTreeIterator node = parent.Children(); !node.IsNull(); node = node.Next())
    {
        const char* name = node.GetFieldName();
        uint32_t running = topLevel ? Crc32Begin() : Crc32Update(parentRunning, ".", 1);
        running = Crc32Update(running, name, std::strlen(name));
        int32_t offset = node.GetByteOffset();
        if (topLevel && walk.skipEnabledFlag && std::strcmp(name, "m_Enabled") == 0)
            continue;
        const RuntimeTypeRecord* referenced = scriptFields && topLevel ? ReferencedEngineClass(node) : nullptr;
        if (referenced != nullptr && offset == -1)
            offset = ScriptReferenceFieldOffset(walk.scriptClass, name);
        const bool inScript = offset != -1 && (uint32_t(offset) & kBoundScriptFieldBit) != 0;
        const bool ours = offset != -1 && inScript == scriptFields;
        if (node.GetNode().m_IsArray != 0)
            continue;
        const bool animatable = ours && (node.GetNode().m_MetaFlag & kNotAnimatable) == 0;
        if (animatable)
        {
            const int32_t kind = ValueKindOf(node);
            if (kind != kGenericBoundNone)
            {
                entries.push_back(PropertyEntry{Crc32Finish(running), uint32_t(offset), kind, nullptr});
                continue;
            }
            if (referenced != nullptr)
            {
                entries.push_back(
                    PropertyEntry{Crc32Finish(running), uint32_t(offset), kGenericBoundObjectReference, referenced});
                continue;
            }
        }
        if (referenced == nullptr)
            CollectEntries(node, running, false, walk, depth + 1);
    }
}

void ClearBound(GenericBoundCurve& bound)
{
    bound = GenericBoundCurve();
}

// The table's entry for the binding's attribute into `bound`: the value type
// that the curve's kind takes from it, or null with `bound` cleared.
const RuntimeTypeRecord* Lookup(const PropertyTable* table, const GenericBinding& binding, Object& target,
                                GenericBoundCurve& bound)
{
    const PropertyEntry* entry = table != nullptr ? table->Find(binding.attribute) : nullptr;
    if (entry == nullptr)
    {
        ClearBound(bound);
        return nullptr;
    }
    const RuntimeTypeRecord* type = nullptr;
    if (binding.isPPtrCurve == 0)
        type = entry->bindingKind == kGenericBoundBool    ? &MessageParameterTypes::Bool
               : entry->bindingKind == kGenericBoundFloat ? &MessageParameterTypes::Float
                                                          : nullptr;
    else if (entry->bindingKind == kGenericBoundObjectReference)
        type = entry->referencedClass;
    if (type == nullptr)
    {
        ClearBound(bound);
        return nullptr;
    }
    bound = GenericBoundCurve();
    bound.target = &target;
    bound.offset = entry->offset;
    bound.bindingKind = entry->bindingKind;
    bound.referencedClass = entry->referencedClass;
    return type;
}

// The behaviour on the game object that runs the binding's script.
MonoBehaviour* FindScriptComponent(GameObject& gameObject, const GenericBinding& binding)
{
    const RuntimeTypeRecord& behaviourType = MonoBehaviour::GetTypeStatic();
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Object* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(behaviourType))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        if (behaviour->GetScriptReference().GetInstanceID() == binding.script.GetInstanceID())
            return behaviour;
    }
    return nullptr;
}
} // namespace

// --- Property tables --------------------------------------------------------

const PropertyEntry* PropertyTable::Find(uint32_t hash) const
{
    const PropertyEntry* begin = entries;
    const PropertyEntry* end = entries + count;
    const PropertyEntry* at = std::lower_bound(
        begin, end, hash, [](const PropertyEntry& entry, uint32_t value) { return entry.hash < value; });
    return at != end && at->hash == hash ? at : nullptr;
}

PropertyTable* BuildPropertyTable(Object& object, bool scriptFields, uintptr_t key, const void* owner)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, kNoTransferFlags);
    dynamic_array<PropertyEntry> entries(kMemTempAlloc);
    TableWalk walk;
    walk.scriptFields = scriptFields;
    walk.entries = &entries;
    walk.skipEnabledFlag = object.IsDerivedFrom(Behaviour::GetTypeStatic());
    if (scriptFields && object.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        walk.scriptClass = static_cast<MonoBehaviour&>(object).GetScriptClass();
    CollectEntries(tree.Root(), Crc32Begin(), true, walk, 0);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PropertyEntry& a, const PropertyEntry& b) { return a.hash < b.hash; });

    const size_t header = (sizeof(PropertyTable) + alignof(PropertyEntry) - 1) & ~(alignof(PropertyEntry) - 1);
    void* memory = ORVEX_MALLOC_ALIGNED(kMemAnimation, header + sizeof(PropertyEntry) * entries.size(), 16);
    PropertyTable* table = new (memory) PropertyTable();
    table->key = key;
    table->owner = owner;
    table->count = int32_t(entries.size());
    table->entries = reinterpret_cast<PropertyEntry*>(static_cast<char*>(memory) + header);
    for (size_t i = 0; i < entries.size(); ++i)
        new (table->entries + i) PropertyEntry(entries[i]);
    return table;
}

void FreePropertyTable(PropertyTable* table)
{
    if (table != nullptr)
        ORVEX_FREE(kMemAnimation, table);
}

// --- Bindings from texts -----------------------------------------------------

GenericBinding CreateGenericBinding(const char* path, int32_t classID, PPtr<Object> script, const char* attribute,
                                    bool isPPtrCurve)
{
    GenericBinding binding;
    binding.path = ComputeCRC32OfString(path != nullptr ? path : "");
    binding.attribute = ComputeCRC32OfString(attribute != nullptr ? attribute : "");
    binding.typeID = classID;
    binding.script = script;
    binding.customType = 0;
    binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    if (!isPPtrCurve && classID == Animator::GetTypeStatic().persistentTypeID)
    {
        const int32_t human = FindHumanCurveIndex(binding.attribute);
        if (human != -1)
        {
            binding.attribute = uint32_t(human);
            binding.customType = kHumanCurveCustomType;
        }
        return binding;
    }
    const RuntimeTypeRecord* type = FindTypeByPersistentTypeID(classID);
    int32_t customType = 0;
    uint32_t customAttribute = 0;
    if (type != nullptr && GetGenericBindingCache().FindCustomBinding(*type, attribute != nullptr ? attribute : "",
                                                                      isPPtrCurve, customType, customAttribute))
    {
        binding.customType = uint8_t(customType);
        binding.attribute = customAttribute;
    }
    return binding;
}

bool IsHumanCurveBinding(const GenericBinding& binding)
{
    return binding.typeID == Animator::GetTypeStatic().persistentTypeID && binding.customType == kHumanCurveCustomType;
}

// --- The cache ---------------------------------------------------------------

GenericBindingCache::GenericBindingCache()
    : m_Binders(kMemAnimation), m_NativeTables(kMemAnimation), m_ScriptTables(kMemAnimation),
      m_IsActiveHash(ComputeCRC32OfString("m_IsActive"))
{
}

GenericBindingCache::~GenericBindingCache()
{
    Clear();
}

bool GenericBindingCache::RegisterCustomBinder(const RuntimeTypeRecord& type, int32_t customType,
                                               AnimationBinding* binder)
{
    if (binder == nullptr)
        return false;
    if (customType <= 0 || customType >= kCustomBinderSlotCount)
    {
        ORVEX_ERROR("The animation binding kind %d of class %s is out of range.", customType, type.className);
        return false;
    }
    for (const CustomBinderEntry& entry : m_Binders)
    {
        if (m_CustomBinders[entry.customType] == binder)
            return true;
        // One binder per custom type: a second class asking for one already
        // taken is refused, never silently put in its place.
        if (entry.customType == customType)
        {
            ORVEX_ERROR("The animation binding kind %d of class %s is already taken by class %s.", customType,
                        type.className, entry.type->className);
            return false;
        }
    }
    m_Binders.push_back(CustomBinderEntry{&type, customType});
    m_CustomBinders[customType] = binder;
    return true;
}

void GenericBindingCache::UnregisterCustomBinder(const AnimationBinding* binder)
{
    for (uint32_t i = 0; i < m_Binders.size();)
    {
        if (m_CustomBinders[m_Binders[i].customType] == binder)
        {
            m_CustomBinders[m_Binders[i].customType] = nullptr;
            m_Binders.erase(m_Binders.begin() + i);
        }
        else
            ++i;
    }
}

void GenericBindingCache::ClearCustomBinders()
{
    m_Binders.clear();
    std::fill(std::begin(m_CustomBinders), std::end(m_CustomBinders), nullptr);
}

const AnimationBinding* GenericBindingCache::GetCustomBinder(int32_t customType) const
{
    return customType > 0 && customType < kCustomBinderSlotCount ? m_CustomBinders[customType] : nullptr;
}

bool GenericBindingCache::FindCustomBinding(const RuntimeTypeRecord& type, const char* attribute, bool isPPtrCurve,
                                            int32_t& customType, uint32_t& customAttribute) const
{
    for (const CustomBinderEntry& entry : m_Binders)
    {
        uint32_t made = 0;
        if (type.IsDerivedFrom(*entry.type) &&
            m_CustomBinders[entry.customType]->GenerateBinding(attribute, isPPtrCurve, made))
        {
            customType = entry.customType;
            customAttribute = made;
            return true;
        }
    }
    return false;
}

const RuntimeTypeRecord* GenericBindingCache::BindCustom(const GenericBinding& binding, GameObject& gameObject,
                                                         GenericBoundCurve& bound)
{
    const AnimationBinding* binder = GetCustomBinder(binding.customType);
    const RuntimeTypeRecord* type = FindTypeByPersistentTypeID(binding.typeID);
    Object* target = nullptr;
    if (type == &MonoBehaviour::GetTypeStatic())
        target = FindScriptComponent(gameObject, binding);
    else if (type != nullptr)
        target = gameObject.QueryComponentByType(*type);
    const RuntimeTypeRecord* valueType =
        binder != nullptr && target != nullptr ? binder->GetValueType(binding.attribute) : nullptr;
    if (valueType == nullptr)
    {
        ClearBound(bound);
        return nullptr;
    }
    bound = GenericBoundCurve();
    bound.target = target;
    bound.bindingKind = binding.customType;
    bound.customBinding = binder;
    bound.customAttribute = binding.attribute;
    return valueType;
}

const RuntimeTypeRecord* GenericBindingCache::BindScript(const GenericBinding& binding, GameObject& gameObject,
                                                         GenericBoundCurve& bound)
{
    MonoBehaviour* behaviour = FindScriptComponent(gameObject, binding);
    const PropertyTable* table = behaviour != nullptr ? GetScriptTable(*behaviour) : nullptr;
    if (table == nullptr)
    {
        ClearBound(bound);
        return nullptr;
    }
    return Lookup(table, binding, *behaviour, bound);
}

const RuntimeTypeRecord* GenericBindingCache::Bind(const GenericBinding& binding, GameObject& gameObject,
                                                   GenericBoundCurve& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, gameObject, bound);
    const RuntimeTypeRecord* type = FindTypeByPersistentTypeID(binding.typeID);
    if (type == &GameObject::GetTypeStatic())
    {
        // Only a child's active flag: the root's would switch the animating
        // object itself off.
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || binding.isPPtrCurve != 0)
        {
            ClearBound(bound);
            return nullptr;
        }
        bound = GenericBoundCurve();
        bound.target = &gameObject;
        bound.bindingKind = kGenericBoundGameObjectActive;
        return &MessageParameterTypes::Bool;
    }
    if (type == &Animator::GetTypeStatic())
        return &MessageParameterTypes::Float;
    if (type == &MonoBehaviour::GetTypeStatic())
        return BindScript(binding, gameObject, bound);
    Object* component = type != nullptr ? gameObject.QueryComponentByType(*type) : nullptr;
    if (component == nullptr)
    {
        ClearBound(bound);
        return nullptr;
    }
    return Lookup(GetNativeTable(*component), binding, *component, bound);
}

const RuntimeTypeRecord* GenericBindingCache::BindScriptOnly(const GenericBinding& binding, GameObject& gameObject,
                                                             GenericBoundCurve& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, gameObject, bound);
    if (FindTypeByPersistentTypeID(binding.typeID) == &MonoBehaviour::GetTypeStatic())
        return BindScript(binding, gameObject, bound);
    return nullptr;
}

const PropertyTable* GenericBindingCache::GetNativeTable(Object& component)
{
    const RuntimeTypeRecord* type = component.GetType();
    if (type == nullptr || type->runtimeTypeIndex == kRuntimeTypeIndexUnset)
        return nullptr;
    const uint32_t index = type->runtimeTypeIndex;
    if (m_NativeTables.size() <= index)
        m_NativeTables.resize_initialized(std::max<uint32_t>(index + 1, GetTypeRegistry().GetTypeCount()));
    // A table left from an earlier numbering of the classes is rebuilt.
    if (m_NativeTables[index] != nullptr && m_NativeTables[index]->owner != type)
    {
        FreePropertyTable(m_NativeTables[index]);
        m_NativeTables[index] = nullptr;
    }
    if (m_NativeTables[index] == nullptr)
        m_NativeTables[index] = BuildPropertyTable(component, false, 0, type);
    return m_NativeTables[index];
}

const PropertyTable* GenericBindingCache::GetScriptTable(MonoBehaviour& behaviour)
{
    MonoClass* klass = behaviour.GetScriptClass();
    if (klass == nullptr)
        return nullptr;
    const uintptr_t key = reinterpret_cast<uintptr_t>(klass);
    for (PropertyTable* table : m_ScriptTables)
        if (table->key == key)
            return table;
    PropertyTable* table = BuildPropertyTable(behaviour, true, key, klass);
    m_ScriptTables.push_back(table);
    return table;
}

void GenericBindingCache::ClearScriptTables()
{
    for (PropertyTable* table : m_ScriptTables)
        FreePropertyTable(table);
    m_ScriptTables.clear();
}

void GenericBindingCache::Clear()
{
    ClearScriptTables();
    for (PropertyTable* table : m_NativeTables)
        FreePropertyTable(table);
    m_NativeTables.clear();
    ClearCustomBinders();
}

GenericBindingCache& GetGenericBindingCache()
{
    static GenericBindingCache s_Cache;
    return s_Cache;
}

// --- Bound value access -------------------------------------------------------

void* GetBoundValueAddress(const GenericBoundCurve& bound, size_t width)
{
    if (bound.target == nullptr)
        return nullptr;
    char* base = reinterpret_cast<char*>(bound.target);
    size_t size = bound.target->GetType() != nullptr && bound.target->GetType()->size > 0
                      ? size_t(bound.target->GetType()->size)
                      : 0;
    size_t offset = bound.offset;
    if ((bound.offset & kBoundScriptFieldBit) != 0)
    {
        // The managed instance may have been replaced since binding: its
        // field data is looked up again.
        const ScriptLayoutHooks& hooks = GetScriptLayoutHooks();
        const void* region = nullptr;
        if (hooks.getScriptFieldRegion == nullptr || !hooks.getScriptFieldRegion(*bound.target, region, size) ||
            region == nullptr)
            return nullptr;
        base = static_cast<char*>(const_cast<void*>(region));
        offset = bound.offset & ~kBoundScriptFieldBit;
    }
    if (offset > size || width > size - offset)
        return nullptr;
    return base + offset;
}

bool SetBoundCurveFloatValue(const GenericBoundCurve& bound, float value)
{
    if (bound.target == nullptr)
        return false;
    if (bound.customBinding != nullptr)
    {
        bound.customBinding->SetFloatValue(bound.target, bound.customAttribute, value);
        return false;
    }
    switch (bound.bindingKind)
    {
    case kGenericBoundFloat:
    {
        void* address = GetBoundValueAddress(bound, sizeof(float));
        if (address == nullptr)
            return false;
        float old;
        std::memcpy(&old, address, sizeof(float));
        std::memcpy(address, &value, sizeof(float));
        return std::memcmp(&old, &value, sizeof(float)) != 0;
    }
    case kGenericBoundBool:
    {
        uint8_t* address = static_cast<uint8_t*>(GetBoundValueAddress(bound, 1));
        if (address == nullptr)
            return false;
        const uint8_t flag = std::fabs(value) > 0.001f ? 1 : 0;
        const bool changed = *address != flag;
        *address = flag;
        return changed;
    }
    case kGenericBoundGameObjectActive:
        static_cast<GameObject*>(bound.target)->SetActive(std::fabs(value) > 0.001f);
        return false;
    default:
        return false;
    }
}

float GetBoundCurveFloatValue(const GenericBoundCurve& bound)
{
    if (bound.target == nullptr)
        return 0.0f;
    if (bound.customBinding != nullptr)
        return bound.customBinding->GetFloatValue(bound.target, bound.customAttribute);
    switch (bound.bindingKind)
    {
    case kGenericBoundFloat:
        if (const void* address = GetBoundValueAddress(bound, sizeof(float)))
        {
            float value;
            std::memcpy(&value, address, sizeof(float));
            return value;
        }
        return 0.0f;
    case kGenericBoundBool:
        if (const uint8_t* address = static_cast<const uint8_t*>(GetBoundValueAddress(bound, 1)))
            return *address != 0 ? 1.0f : 0.0f;
        return 0.0f;
    case kGenericBoundGameObjectActive:
        return static_cast<GameObject*>(bound.target)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

int32_t GetBoundObjectReference(const GenericBoundCurve& bound)
{
    if (bound.target == nullptr)
        return 0;
    if (bound.customBinding != nullptr)
        return bound.customBinding->GetPPtrValue(bound.target, bound.customAttribute);
    if (bound.bindingKind != kGenericBoundObjectReference)
        return 0;
    MonoObject** slot = static_cast<MonoObject**>(GetBoundValueAddress(bound, sizeof(MonoObject*)));
    return slot != nullptr && *slot != nullptr ? GetWrapperInstanceID(*slot) : 0;
}

bool SetBoundObjectReference(const GenericBoundCurve& bound, int32_t instanceID)
{
    if (bound.target == nullptr)
        return false;
    if (bound.customBinding != nullptr)
    {
        bound.customBinding->SetPPtrValue(bound.target, bound.customAttribute, instanceID);
        return false;
    }
    if (bound.bindingKind != kGenericBoundObjectReference)
        return false;
    MonoObject** slot = static_cast<MonoObject**>(GetBoundValueAddress(bound, sizeof(MonoObject*)));
    if (slot == nullptr)
        return false;
    Object* object = PPtr<Object>::FromInstanceID(instanceID).Resolve();
    // A curve's keys may name any object: the managed field keeps its type.
    if (object != nullptr && (bound.referencedClass == nullptr || !object->IsDerivedFrom(*bound.referencedClass)))
        return false;
    MonoObject* wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
    if (*slot == wrapper)
        return false;
    Scripting::StoreManagedReference(slot, wrapper);
    return true;
}

void NotifyAnimatedTarget(Object& target)
{
    target.AwakeAfterLoad(kAwakeFromAnimation);
}
