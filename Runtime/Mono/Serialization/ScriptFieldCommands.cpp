// The field walk that compiles a class's commands, the table registry, the
// command runner, the entry points and the shared access helpers.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptSerializationInfo.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"

namespace
{
// Depth 0 is the class a list is built for, and each nested class adds one. Classes at depths 0 to
// 7 may hold class, array and list fields; at depth 8 such fields are refused, while inline value
// types and simple fields still pass.
constexpr int kSerializationDepthLimit = 7;

// Field attribute bits of the runtime's metadata.
constexpr uint32_t kFieldAccessMask = 0x7;
// The access bits form a number, not separate flags, so the masked value is compared as a whole: a
// family field has access 4, which shares a bit with 6 and would pass a plain bit test.
constexpr uint32_t kFieldPublic = 0x6;
constexpr uint32_t kFieldStatic = 0x10;
constexpr uint32_t kFieldInitOnly = 0x20;
constexpr uint32_t kFieldNotSerialized = 0x80;
// Type attribute bits.
constexpr uint32_t kTypeInterface = 0x20;
constexpr uint32_t kTypeAbstract = 0x80;
constexpr uint32_t kTypeSerializable = 0x2000;

ScriptSerializationClasses s_Classes;

// Registered tables by kind (a fixed table: the registry may outlive the
// memory manager, so it holds no heap block of its own).
constexpr int kMaxKinds = 16;
ScriptFieldConverterTable* s_Tables[kMaxKinds] = {};

// The table builders of other kinds (JSON), by kind.
ScriptFieldTableBuilder s_TableBuilders[kMaxKinds] = {};

// --- class queries ---

bool IsCorlibClassNamed(MonoClass* klass, const char* nameSpace, const char* name)
{
    // The image is compared first so that a script's own class with the same name and namespace
    // does not count as the corlib one. For a generic instance the name has no type arguments, so
    // List`1 matches a list of any element type.
    if (klass == nullptr || g_MonoFunctions.mono_class_get_image(klass) != s_Classes.corlibImage)
        return false;
    return std::strcmp(g_MonoFunctions.mono_class_get_name(klass), name) == 0 &&
           std::strcmp(g_MonoFunctions.mono_class_get_namespace(klass), nameSpace) == 0;
}

bool IsCorlibList(MonoClass* klass)
{
    return IsCorlibClassNamed(klass, "System.Collections.Generic", "List`1");
}

bool IsCorlibDictionary(MonoClass* klass)
{
    return IsCorlibClassNamed(klass, "System.Collections.Generic", "Dictionary`2");
}

bool DerivesFromEngineObject(MonoClass* klass)
{
    return klass != nullptr && s_Classes.engineObject != nullptr &&
           (klass == s_Classes.engineObject || Scripting::IsSubclassOf(klass, s_Classes.engineObject));
}

// Whether `info` (freed here) holds the attribute.
bool TakeAttributeInfo(MonoCustomAttrInfo* info, MonoClass* attribute)
{
    if (info == nullptr)
        return false;
    const bool has = attribute != nullptr && g_MonoFunctions.mono_custom_attrs_has_attr(info, attribute) != 0;
    g_MonoFunctions.mono_custom_attrs_free(info);
    return has;
}

bool HasFieldAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attribute)
{
    return attribute != nullptr &&
           TakeAttributeInfo(g_MonoFunctions.mono_custom_attrs_from_field(klass, field), attribute);
}

bool HasClassAttribute(MonoClass* klass, MonoClass* attribute)
{
    return attribute != nullptr && TakeAttributeInfo(g_MonoFunctions.mono_custom_attrs_from_class(klass), attribute);
}

// Serializable, concrete, not an interface, not from corlib.
bool IsSerializableScriptClass(MonoClass* klass)
{
    if (klass == nullptr)
        return false;
    const uint32_t flags = g_MonoFunctions.mono_class_get_flags(klass);
    if ((flags & kTypeSerializable) == 0 || (flags & (kTypeAbstract | kTypeInterface)) != 0)
        return false;
    return g_MonoFunctions.mono_class_get_image(klass) != s_Classes.corlibImage;
}

bool IsExposedReference(MonoClass* klass)
{
    return klass != nullptr && std::strcmp(g_MonoFunctions.mono_class_get_name(klass), "ExposedReference`1") == 0 &&
           g_MonoFunctions.mono_class_get_image(klass) == s_Classes.engineImage;
}

// --- the walk ---

// The field being walked, with the link to the field that led here.
struct FieldInfo
{
    MonoClassField* field = nullptr;
    MonoClass* declaringClass = nullptr;
    MonoClass* fieldClass = nullptr;
    int32_t typeKind = 0;
    const char* name = "";
    int depth = 0;
    MonoClass* elementClass = nullptr;
    // Points at a FieldInfo in a caller's stack frame. It stays valid because a nested class is
    // built completely before that frame returns; do not keep it past the build.
    const FieldInfo* parent = nullptr;
};

struct BuildContext
{
    MonoClass* klass;
    ScriptTransferKey key;
    int depth;
    ScriptFieldConverterTable* table;
    const FieldInfo* parent;
};

bool IsReferencesOnly(ScriptTransferKey key)
{
    return (key & kScriptTransferReferencesOnly) != 0;
}

void AppendFieldLevel(CoreString& text, MonoClass* declaringClass, const char* fieldName)
{
    const char* nameSpace = g_MonoFunctions.mono_class_get_namespace(declaringClass);
    if (nameSpace != nullptr && nameSpace[0] != 0)
    {
        text += nameSpace;
        text += "::";
    }
    text += g_MonoFunctions.mono_class_get_name(declaringClass);
    text += ".";
    text += fieldName;
}

void ReportSerializationDepthLimit(const FieldInfo& refused)
{
    CoreString at;
    AppendFieldLevel(at, refused.declaringClass, refused.name);
    CoreString lines;
    // Levels are listed from the refused field outwards with falling numbers. For a field refused
    // at depth 8 the list starts at 8 and ends at 0, the field of the top class.
    int number = kSerializationDepthLimit + 1;
    for (const FieldInfo* level = &refused; level != nullptr; level = level->parent, --number)
    {
        char prefix[16];
        std::snprintf(prefix, sizeof(prefix), "%i: ", number);
        lines += prefix;
        AppendFieldLevel(lines, level->declaringClass, level->name);
        lines += "\n";
    }
    int32_t context = 0;
    if (IsMainThread() && GetMonoManagerPtr() != nullptr)
    {
        if (MonoScript* script = GetMonoManagerPtr()->FindScript(refused.declaringClass))
            context = script->GetInstanceID();
    }
    ORVEX_REPORT(kLogModeWarning, context,
                 "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or "
                 "more of your serialized classes.\n\nSerialization hierarchy:\n%s",
                 kSerializationDepthLimit, at.c_str(), lines.c_str());
}

// Finds the converter for a class in three steps: an enum is replaced by its underlying type, the
// exact class is looked up in the table, and last a class deriving from the engine's Object falls
// back to the shared engineObject converter. The result points into the table, so the callers copy
// its functions and flags into commands instead of keeping the pointer.
const ScriptFieldConverter* FindScriptFieldConverter(const ScriptFieldConverterTable& table, MonoClass* klass,
                                                     const FieldInfo& info)
{
    if (klass == nullptr)
        return nullptr;
    if (g_MonoFunctions.mono_class_is_enum(klass))
    {
        MonoType* base = g_MonoFunctions.mono_class_enum_basetype(klass);
        const int32_t baseKind = base != nullptr ? g_MonoFunctions.mono_type_get_type(base) : 0;
        // Enums on 64-bit integers are refused with an error; an enum on byte goes on and is
        // looked up as System.Byte.
        if (baseKind == kScriptTypeI8 || baseKind == kScriptTypeU8)
        {
            ORVEX_ERROR("Unsupported enum type '%s' used for field '%s' in class '%s'",
                        g_MonoFunctions.mono_class_get_name(klass), info.name,
                        g_MonoFunctions.mono_class_get_name(info.declaringClass));
            return nullptr;
        }
        klass = base != nullptr ? g_MonoFunctions.mono_class_from_mono_type(base) : nullptr;
    }
    for (const ScriptFieldConverter& entry : table.entries)
        if (entry.klass == klass)
            return &entry;
    // The loop above compares class pointers exactly, so a script type deriving from the engine's
    // Object would need an entry of its own without this fallback. A generic instance has another
    // type kind and is not taken here.
    if (g_MonoFunctions.mono_type_get_type(g_MonoFunctions.mono_class_get_type(klass)) == kScriptTypeClass &&
        DerivesFromEngineObject(klass))
        return &table.engineObject;
    return nullptr;
}

void BuildClassCommands(const BuildContext& context, ScriptTransferCommandList& commands, bool basePass,
                        bool& depthWarned);

// Describes the field itself. Array fields overwrite isValueType afterwards with the element's
// answer, so in an array command that flag speaks of the elements and not of the container.
void FillFieldData(ScriptTransferCommandData& data, const FieldInfo& info, TransferMetaFlags meta)
{
    data.field = info.field;
    data.name = info.name;
    data.typeName = info.fieldClass != nullptr ? g_MonoFunctions.mono_class_get_name(info.fieldClass) : "";
    data.fieldClass = info.fieldClass;
    data.typeKind = info.typeKind;
    // The runtime counts this offset from the start of the boxed object, header included, even for
    // a field of a value type. That is why addresses inside an inline value subtract the header
    // size once.
    data.offset = static_cast<int32_t>(g_MonoFunctions.mono_field_get_offset(info.field));
    data.metaFlags = meta;
    data.isValueType = info.fieldClass != nullptr && g_MonoFunctions.mono_class_is_valuetype(info.fieldClass);
}

// Bytes an element of `klass` takes inline in an array.
int32_t ElementSize(MonoClass* elementClass)
{
    // The size is asked of the array class, since a reference element takes one pointer whatever
    // the size of its object.
    MonoClass* arrayClass = g_MonoFunctions.mono_array_class_get(elementClass, 1);
    return arrayClass != nullptr ? g_MonoFunctions.mono_array_element_size(arrayClass) : 0;
}

// Builds a nested class's commands into a sub-list; appends the owner
// command and the sub-list unless the references-only key leaves it empty.
void EmitNested(const BuildContext& context, ScriptTransferCommandList& commands, const FieldInfo& info,
                MonoClass* nestedClass, ScriptTransferCommandData data, ScriptTransferFunction function,
                bool& depthWarned)
{
    if (!IsSerializableScriptClass(nestedClass) || function == nullptr)
        return;
    // The sub-list is built apart because its length must be known when the owner is appended.
    // Lists stay flat: if a nested class has x, y and a field n whose class holds z, n's sub-list
    // is {z} and the outer owner gets {x, y, n, z}, with a count of 4 for the owner and 1 for n.
    ScriptTransferCommandList sub(kMemDynamicArray);
    BuildContext nested = {nestedClass, context.key, context.depth + 1, context.table, &info};
    BuildClassCommands(nested, sub, false, depthWarned);
    // Only the references-only key drops an empty nested class; for other keys the owner is kept
    // with a count of 0, so that the field still has a command.
    if (IsReferencesOnly(context.key) && sub.empty())
        return;
    data.nestedCommandCount = static_cast<uint32_t>(sub.size());
    ScriptTransferCommand& owner = commands.emplace_back();
    owner.function = function;
    owner.data = data;
    // These appends can move the list's storage, so owner must not be used from here on.
    for (const ScriptTransferCommand& command : sub)
        commands.push_back(command);
}

// Turns an array or generic list into one arrayField command whose elementArrayFunction does the
// element work. Elements with a converter need nothing more; serializable script classes put their
// own commands behind it through EmitNested. Any other element type leaves the field out.
void EmitArrayField(const BuildContext& context, ScriptTransferCommandList& commands, const FieldInfo& info,
                    bool isList, bool& depthWarned)
{
    ScriptTransferCommandData data;
    FillFieldData(data, info, 0);
    data.isList = isList;
    MonoClass* elementClass = nullptr;
    if (isList)
    {
        // A list is reached through its private members and their offsets instead of managed
        // calls. If the runtime's list class lacks either name, the field is skipped.
        MonoClassField* items = g_MonoFunctions.mono_class_get_field_from_name(info.fieldClass, "_items");
        MonoClassField* size = g_MonoFunctions.mono_class_get_field_from_name(info.fieldClass, "_size");
        if (items == nullptr || size == nullptr)
            return;
        MonoClass* itemsClass = g_MonoFunctions.mono_class_from_mono_type(g_MonoFunctions.mono_field_get_type(items));
        elementClass = itemsClass != nullptr ? g_MonoFunctions.mono_class_get_element_class(itemsClass) : nullptr;
        data.listItemsOffset = static_cast<int32_t>(g_MonoFunctions.mono_field_get_offset(items));
        data.listSizeOffset = static_cast<int32_t>(g_MonoFunctions.mono_field_get_offset(size));
    }
    else
        elementClass = g_MonoFunctions.mono_class_get_element_class(info.fieldClass);
    if (elementClass == nullptr)
        return;
    FieldInfo element = info;
    element.depth = info.depth + 1;
    element.elementClass = elementClass;
    const int32_t elementKind = g_MonoFunctions.mono_type_get_type(g_MonoFunctions.mono_class_get_type(elementClass));
    // Arrays of arrays and lists of lists are not serialized.
    if (elementKind == kScriptTypeSzArray || IsCorlibList(elementClass))
        return;
    data.elementClass = elementClass;
    data.elementTypeKind = elementKind;
    data.elementTypeName = g_MonoFunctions.mono_class_get_name(elementClass);
    data.elementSize = ElementSize(elementClass);
    data.isValueType = g_MonoFunctions.mono_class_is_valuetype(elementClass);
    const ScriptFieldConverter* converter = FindScriptFieldConverter(*context.table, elementClass, element);
    if (converter != nullptr && converter->array != nullptr)
    {
        if (IsReferencesOnly(context.key) && !converter->holdsReferences)
            return;
        data.metaFlags = converter->metaFlags;
        data.elementArrayFunction = converter->array;
        ScriptTransferCommand& command = commands.emplace_back();
        command.function = context.table->arrayField;
        command.data = data;
        return;
    }
    // A converter without an array function ends here with no command. So does a generic instance
    // element, such as a script's generic Pair of int, when the table has no entry for it, since
    // only plain classes and value types are nested.
    if (converter == nullptr && (elementKind == kScriptTypeClass || elementKind == kScriptTypeValueType))
    {
        data.elementArrayFunction = context.table->nestedObject.array;
        EmitNested(context, commands, info, elementClass, data, context.table->arrayField, depthWarned);
    }
}

void EmitField(const BuildContext& context, ScriptTransferCommandList& commands, const FieldInfo& info,
               bool& depthWarned)
{
    const bool isList = IsCorlibList(info.fieldClass);
    if (info.typeKind == kScriptTypeSzArray || isList)
    {
        EmitArrayField(context, commands, info, isList, depthWarned);
        return;
    }
    const ScriptFieldConverter* converter = FindScriptFieldConverter(*context.table, info.fieldClass, info);
    if (converter != nullptr && converter->single != nullptr)
    {
        if (IsReferencesOnly(context.key) && !converter->holdsReferences)
            return;
        ScriptTransferCommand& command = commands.emplace_back();
        command.function = converter->single;
        FillFieldData(command.data, info, converter->metaFlags);
        return;
    }
    // A converter that has no single-value function ends the field here, so its class is not
    // mistaken for a nested one and walked field by field.
    if (converter != nullptr)
        return;
    if (info.typeKind == kScriptTypeClass || info.typeKind == kScriptTypeValueType ||
        (info.typeKind == kScriptTypeGenericInstance && IsExposedReference(info.fieldClass)))
    {
        ScriptTransferCommandData data;
        FillFieldData(data, info, 0);
        EmitNested(context, commands, info, info.fieldClass, data, context.table->nestedObject.single, depthWarned);
    }
}

// Whether the field passes the selection rules; reports the depth message.
bool IsSerializedField(const BuildContext& context, FieldInfo& info, bool& depthWarned)
{
    const uint32_t flags = g_MonoFunctions.mono_field_get_flags(info.field);
    if ((flags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
        return false;
    if (info.fieldClass == nullptr || IsCorlibDictionary(info.fieldClass))
        return false;
    if (info.typeKind == kScriptTypeClass)
    {
        if (s_Classes.multicastDelegate != nullptr &&
            Scripting::IsSubclassOf(info.fieldClass, s_Classes.multicastDelegate))
            return false;
        // Stops a class that holds itself, such as a Node with a Node field called next, at once
        // and without a warning. A Node array gets past this test and is cut off by the depth
        // limit below. An engine object class may refer to itself, because such a field is stored
        // as a reference and not nested.
        if (info.fieldClass == context.klass && !DerivesFromEngineObject(context.klass))
            return false;
    }
    if (context.depth > kSerializationDepthLimit &&
        (info.typeKind == kScriptTypeClass || info.typeKind == kScriptTypeSzArray || IsCorlibList(info.fieldClass)))
    {
        // The flag is shared by reference through the whole recursion, so a cycle reached through
        // many fields is reported once per build.
        if (!depthWarned)
        {
            ReportSerializationDepthLimit(info);
            depthWarned = true;
        }
        return false;
    }
    if (std::strchr(info.name, '.') != nullptr)
        return false;
    // Attribute queries come last, after the cheaper tests, and a public field needs none.
    // SerializePrivateVariables is looked up on the class being walked, so putting it on a derived
    // class does not open up the private fields of its base.
    if ((flags & kFieldAccessMask) != kFieldPublic &&
        !HasClassAttribute(context.klass, s_Classes.serializePrivateVariables) &&
        !HasFieldAttribute(context.klass, info.field, s_Classes.serializeField))
        return false;
    return true;
}

void AddSerializationCallbackCommand(const BuildContext& context, ScriptTransferCommandList& commands, bool before)
{
    // A missing receiver interface leaves both methods null, so the first test below also keeps a
    // null interface class out of IsSubclassOf.
    MonoMethod* interfaceMethod = before ? s_Classes.onBeforeSerialize : s_Classes.onAfterDeserialize;
    if (interfaceMethod == nullptr || context.table->invokeCallback == nullptr ||
        !Scripting::IsSubclassOf(context.klass, s_Classes.callbackReceiver))
        return;
    // An instance (constructor not run) only to resolve the implementation.
    MonoObject* probe = Scripting::NewObject(context.klass);
    if (probe == nullptr)
        return;
    ScriptingMethod method = Scripting::GetVirtualMethod(probe, interfaceMethod);
    if (!method)
        return;
    ScriptTransferCommand& command = commands.emplace_back();
    command.function = context.table->invokeCallback;
    command.data.method = method;
    // Exactly one of the two flags is set, so the callback function can tell the leading command
    // from the closing one; both are put in the list whatever the stream's direction.
    command.data.beforeSerialize = before;
    command.data.afterDeserialize = !before;
    command.data.isValueType = g_MonoFunctions.mono_class_is_valuetype(context.klass);
}

// Ends the walk up at classes whose fields are not script data: the engine's Object, MonoBehaviour
// and ScriptableObject, and the classes of corlib. The null test must stay first, as the later
// ones hand parent to the runtime.
bool StopsBaseWalk(MonoClass* parent)
{
    return parent == nullptr || parent == s_Classes.monoBehaviour || parent == s_Classes.engineObject ||
           (s_Classes.scriptableObject != nullptr && parent == s_Classes.scriptableObject) ||
           IsCorlibDictionary(parent) || parent == g_MonoFunctions.mono_get_object_class() ||
           g_MonoFunctions.mono_class_get_image(parent) == s_Classes.corlibImage;
}

// Writes the commands of one class in a fixed order: the before callback, the fields of the base
// classes from the outermost down, the class's own fields, the after callback. For C deriving from
// B, with C a callback receiver, the list is {before, B's fields, C's fields, after}. Commands run
// in list order, so this is also the order in which the fields are transferred.
void BuildClassCommands(const BuildContext& context, ScriptTransferCommandList& commands, bool basePass,
                        bool& depthWarned)
{
    if (!basePass)
        AddSerializationCallbackCommand(context, commands, true);
    MonoClass* parent = g_MonoFunctions.mono_class_get_parent(context.klass);
    if (!StopsBaseWalk(parent))
    {
        // Only the class changes: depth, key and parent link stay, since base fields belong to the
        // same object. The true passed as basePass keeps the callbacks from being added a second
        // time.
        BuildContext base = context;
        base.klass = parent;
        BuildClassCommands(base, commands, true, depthWarned);
    }
    void* iterator = nullptr;
    while (MonoClassField* field = g_MonoFunctions.mono_class_get_fields(context.klass, &iterator))
    {
        FieldInfo info;
        info.field = field;
        info.declaringClass = context.klass;
        MonoType* type = g_MonoFunctions.mono_field_get_type(field);
        info.typeKind = g_MonoFunctions.mono_type_get_type(type);
        info.fieldClass = g_MonoFunctions.mono_class_from_mono_type(type);
        info.name = g_MonoFunctions.mono_field_get_name(field);
        info.depth = context.depth;
        info.parent = context.parent;
        if (IsSerializedField(context, info, depthWarned))
            EmitField(context, commands, info, depthWarned);
    }
    if (!basePass)
        AddSerializationCallbackCommand(context, commands, false);
}

void FreeTable(ScriptFieldConverterTable* table)
{
    ORVEX_DELETE(table, kMemSerialization);
}
} // namespace

// --- classes ---

const ScriptSerializationClasses& GetScriptSerializationClasses()
{
    return s_Classes;
}

// The core scripting classes must be filled before this runs, as the engine image and
// MonoBehaviour come from them. Only the image and the Object class are required; other entries
// may stay null. A failure leaves the record empty rather than half filled.
bool InitializeScriptSerializationClasses()
{
    s_Classes = ScriptSerializationClasses();
    MonoImage* engine = GetCoreScriptingClasses().engineImage;
    if (engine == nullptr)
        return false;
    auto find = [engine](const char* name)
    { return g_MonoFunctions.mono_class_from_name(engine, "OrvexEngine", name); };
    s_Classes.engineImage = engine;
    s_Classes.corlibImage = Scripting::GetCorlibImage();
    s_Classes.engineObject = find("Object");
    if (s_Classes.engineObject == nullptr)
    {
        s_Classes = ScriptSerializationClasses();
        return false;
    }
    s_Classes.monoBehaviour = GetCoreScriptingClasses().monoBehaviour;
    s_Classes.scriptableObject = find("ScriptableObject");
    s_Classes.serializeField = find("SerializeField");
    s_Classes.serializePrivateVariables = find("SerializePrivateVariables");
    s_Classes.callbackReceiver = find("ISerializationCallbackReceiver");
    if (s_Classes.callbackReceiver != nullptr)
    {
        s_Classes.onBeforeSerialize =
            g_MonoFunctions.mono_class_get_method_from_name(s_Classes.callbackReceiver, "OnBeforeSerialize", 0);
        s_Classes.onAfterDeserialize =
            g_MonoFunctions.mono_class_get_method_from_name(s_Classes.callbackReceiver, "OnAfterDeserialize", 0);
    }
    s_Classes.multicastDelegate = Scripting::FindCorlibClass("MulticastDelegate", "System");
    s_Classes.guiStyle = find("GUIStyle");
    return true;
}

void ClearScriptSerializationClasses()
{
    s_Classes = ScriptSerializationClasses();
}

// --- tables ---

void RegisterScriptFieldConverterTable(ScriptTransferKind kind, ScriptFieldConverterTable* table)
{
    if (kind >= kMaxKinds)
    {
        ORVEX_ERROR("No converter table slot for stream kind %d", int(kind));
        // The registry takes ownership of the table in every case, so one it cannot store is freed
        // here.
        FreeTable(table);
        return;
    }
    // Registering the table a slot already holds must not free it, or the slot would keep a
    // dangling pointer.
    if (s_Tables[kind] != table)
        FreeTable(s_Tables[kind]);
    s_Tables[kind] = table;
}

ScriptFieldConverterTable* GetScriptFieldConverterTable(ScriptTransferKey key)
{
    const ScriptTransferKind kind = GetScriptTransferKind(key);
    return kind < kMaxKinds ? s_Tables[kind] : nullptr;
}

// Leaves the table builders in place, so the next RegisterAllScriptFieldConverterTables builds
// their kinds again. The class record goes too and must be filled again before a class is walked.
void ClearScriptFieldConverterTables()
{
    for (ScriptFieldConverterTable*& table : s_Tables)
    {
        FreeTable(table);
        table = nullptr;
    }
    ClearScriptSerializationClasses();
}

void RegisterScriptFieldTableBuilder(ScriptTransferKind kind, ScriptFieldTableBuilder builder)
{
    if (kind < kMaxKinds)
        s_TableBuilders[kind] = builder;
}

// Defined with the converters: a table of `kind` with the functions filled
// (kinds 1, 2, 3, 5, 6, 7), or only classes and flags (any other kind).
ScriptFieldConverterTable* CreateScriptFieldConverterTable(ScriptTransferKind kind);

// Fills the class record, registers the six built-in kinds, then lets each builder complete a
// table of its kind. As builders run last, one for a built-in kind replaces that kind's table.
// Without the class record nothing is registered and the result is false.
bool RegisterAllScriptFieldConverterTables()
{
    if (!InitializeScriptSerializationClasses())
        return false;
    for (ScriptTransferKind kind : {kScriptTransferRead, kScriptTransferReadSwapped, kScriptTransferWrite,
                                    kScriptTransferTypeTree, kScriptTransferRemap, kScriptTransferMatchingRead})
        RegisterScriptFieldConverterTable(kind, CreateScriptFieldConverterTable(kind));
    for (int kind = 0; kind < kMaxKinds; ++kind)
    {
        if (s_TableBuilders[kind] == nullptr)
            continue;
        ScriptFieldConverterTable* table = CreateScriptFieldConverterTable(static_cast<ScriptTransferKind>(kind));
        if (s_TableBuilders[kind](static_cast<ScriptTransferKind>(kind), *table))
            RegisterScriptFieldConverterTable(static_cast<ScriptTransferKind>(kind), table);
        else
            FreeTable(table);
    }
    return true;
}

// --- building and running ---

void BuildScriptTransferCommands(MonoClass* klass, ScriptTransferKey key, ScriptTransferCommandList& commands,
                                 bool& depthWarned)
{
    ScriptFieldConverterTable* table = GetScriptFieldConverterTable(key);
    if (klass == nullptr || table == nullptr)
        return;
    BuildContext context = {klass, key, 0, table, nullptr};
    BuildClassCommands(context, commands, false, depthWarned);
}

namespace
{
// Runs a flat list in order. The cursor moves past a command before its function is called, so the
// function finds its own nested commands at context.current and their upper bound in
// context.remaining. A function that owns nested commands must run or skip them; left alone, they
// would run next against the outer target, with offsets meant for another class.
void RunCommands(ScriptTransferContext& context)
{
    while (context.current != context.end)
    {
        const ScriptTransferCommand& command = *context.current;
        ++context.current;
        context.remaining = static_cast<size_t>(context.end - context.current);
        command.function(command.data, context);
    }
}
} // namespace

void RunScriptTransferCommands(const ScriptTransferCommand* commands, size_t count, void* stream, TransferFlags flags,
                               const ScriptTransferTarget& target)
{
    ScriptTransferContext context;
    context.target = target;
    context.stream = stream;
    context.flags = flags;
    context.current = commands;
    context.end = commands + count;
    RunCommands(context);
}

void RunNestedScriptCommands(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                             const ScriptTransferTarget& target)
{
    // Capped so the run cannot pass the end of the list: a count of 5 with 3 commands remaining
    // gives 3.
    const size_t count = data.nestedCommandCount <= context.remaining ? data.nestedCommandCount : context.remaining;
    RunScriptTransferCommands(context.current, count, context.stream, context.flags, target);
    context.current += count;
    context.remaining -= count;
}

void RunNestedScriptCommandsInPlace(const ScriptTransferCommandData& data, const ScriptTransferContext& context,
                                    const ScriptTransferTarget& target)
{
    // The context is left as it was, so an array's function can repeat the same commands for each
    // element and call SkipNestedScriptCommands once at the end, which also covers an array with
    // no elements.
    const size_t count = data.nestedCommandCount <= context.remaining ? data.nestedCommandCount : context.remaining;
    RunScriptTransferCommands(context.current, count, context.stream, context.flags, target);
}

void SkipNestedScriptCommands(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    const size_t count = data.nestedCommandCount <= context.remaining ? data.nestedCommandCount : context.remaining;
    context.current += count;
    context.remaining -= count;
}

void TransferScriptFields(ScriptTransferKey key, void* stream, TransferFlags flags, MonoObject* instance,
                          MonoClass* klass, ScriptSerializationInfo* info)
{
    if (instance == nullptr || klass == nullptr)
        return;
    ScriptTransferTarget target;
    target.isObject = true;
    target.pointer = reinterpret_cast<char*>(instance);
    target.klass = klass;
    target.baseOffset = -1;
    bool depthWarned = false;
    // The swapped reader's list is built per call.
    const ScriptTransferCommandList* cached =
        key != kScriptTransferReadSwapped ? GetScriptTransferCommands(info, key, depthWarned) : nullptr;
    // A cached list is used as it is; otherwise a list is built from klass in temporary memory and
    // dropped after the run. Both ways share depthWarned, so that one call does not warn twice.
    if (cached != nullptr)
    {
        RunScriptTransferCommands(cached->data(), cached->size(), stream, flags, target);
        return;
    }
    ScriptTransferCommandList commands(kMemTempAlloc);
    BuildScriptTransferCommands(klass, key, commands, depthWarned);
    RunScriptTransferCommands(commands.data(), commands.size(), stream, flags, target);
}

// --- access helpers ---

Object* GetWrapperNativeObject(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + kMonoFirstFieldOffset);
}

int32_t GetWrapperInstanceID(MonoObject* wrapper)
{
    Object* object = GetWrapperNativeObject(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}

MonoObject* WrapperForTransferredInstanceID(int32_t instanceID, TransferFlags flags)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveTransferredReference(instanceID, Object::GetTypeStatic(), flags);
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

char* ScriptArrayElement(MonoArray* array, int32_t index, int32_t elementSize)
{
    return g_MonoFunctions.mono_array_addr_with_size(array, elementSize, static_cast<uintptr_t>(index));
}

ScriptArrayAccess ReadScriptArrayField(const ScriptTransferCommandData& data, const ScriptTransferTarget& target)
{
    ScriptArrayAccess access;
    if (target.pointer == nullptr)
        return access;
    MonoObject* held = *ScriptFieldObjectSlot(target, data.offset);
    if (held == nullptr)
        return access;
    if (!data.isList)
    {
        access.array = reinterpret_cast<MonoArray*>(held);
        access.length = static_cast<int32_t>(Scripting::GetArrayLength(access.array));
        return access;
    }
    char* list = reinterpret_cast<char*>(held);
    access.array = *reinterpret_cast<MonoArray**>(list + data.listItemsOffset);
    if (access.array == nullptr)
        return access;
    int32_t count = *reinterpret_cast<int32_t*>(list + data.listSizeOffset);
    const int32_t capacity = static_cast<int32_t>(Scripting::GetArrayLength(access.array));
    // The count comes from the list's own field and is forced into the range 0 to capacity, so
    // that element addresses stay inside the backing array: a count of 6 over 4 slots gives 4, and
    // -1 gives 0.
    access.length = count < 0 ? 0 : (count > capacity ? capacity : count);
    return access;
}

void WriteScriptArrayField(const ScriptTransferCommandData& data, const ScriptTransferTarget& target,
                           const ScriptArrayAccess& access)
{
    if (target.pointer == nullptr)
        return;
    MonoObject** slot = ScriptFieldObjectSlot(target, data.offset);
    if (!data.isList)
    {
        Scripting::StoreManagedReference(slot, reinterpret_cast<MonoObject*>(access.array));
        return;
    }
    MonoObject* list = *slot;
    if (list == nullptr)
        list = NewScriptObjectWithConstructor(data.fieldClass);
    if (list == nullptr)
        return;
    char* listBytes = reinterpret_cast<char*>(list);
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(listBytes + data.listItemsOffset),
                                     reinterpret_cast<MonoObject*>(access.array));
    *reinterpret_cast<int32_t*>(listBytes + data.listSizeOffset) = access.length < 0 ? 0 : access.length;
    // A new list stays local until its array and count are set, and only then goes into the field.
    // For an existing list this store just repeats the same reference.
    Scripting::StoreManagedReference(slot, list);
}

void ResizeScriptArray(ScriptArrayAccess& access, MonoClass* elementClass, int32_t count)
{
    if (count < 0)
        count = 0;
    // Both lengths are compared because a list's array may have spare room. A list with 3 items in
    // 4 slots, resized to 3, gets a new array of exactly 3. The old elements are not copied over.
    if (access.array != nullptr && access.length == count &&
        static_cast<int32_t>(Scripting::GetArrayLength(access.array)) == count)
        return;
    access.array = Scripting::NewArray(elementClass, static_cast<uintptr_t>(count));
    access.length = access.array != nullptr ? count : -1;
}

MonoObject* NewScriptObjectWithConstructor(MonoClass* klass)
{
    MonoObject* object = Scripting::NewObject(klass);
    if (object == nullptr)
        return nullptr;
    if (MonoMethod* constructor = g_MonoFunctions.mono_class_get_method_from_name(klass, ".ctor", 0))
    {
        MonoObject* exception = nullptr;
        g_MonoFunctions.mono_runtime_invoke(constructor, object, nullptr, &exception);
        // An exception from the constructor is logged and the object is still returned, with
        // whatever the constructor had set by then.
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }
    return object;
}

// Chooses how the fields of the nested class will be addressed. A reference type is its own
// object, so addressing starts anew from it; a value type stays inside the container and keeps the
// container's pointer, with baseOffset saying where the value begins.
ScriptTransferTarget NestedScriptTarget(const ScriptTransferCommandData& data, const ScriptTransferTarget& container)
{
    ScriptTransferTarget nested;
    nested.klass = data.fieldClass;
    if (container.pointer == nullptr)
    {
        // Without a container a value type still needs memory for its commands to work on, so it
        // gets a fresh boxed instance that is not stored in a field. A reference type keeps a null
        // pointer, which the array and callback helpers test for.
        if (data.isValueType)
        {
            nested.isObject = true;
            nested.pointer = reinterpret_cast<char*>(Scripting::NewObject(data.fieldClass));
        }
        return nested;
    }
    if (data.isValueType)
    {
        nested.isObject = false;
        nested.pointer = container.pointer;
        // baseOffset is measured from the pointer, header included. With a 16-byte header, a
        // struct at offset 24 of an object gets 24; a struct at field offset 20 inside that one
        // gets 24 + 20 - 16 = 28, because both offsets count the header.
        nested.baseOffset = container.isObject
                                ? data.offset
                                : container.baseOffset + data.offset - static_cast<int32_t>(kMonoObjectHeaderSize);
        return nested;
    }
    MonoObject** slot = ScriptFieldObjectSlot(container, data.offset);
    MonoObject* object = *slot;
    if (object == nullptr)
    {
        object = NewScriptObjectWithConstructor(data.fieldClass);
        Scripting::StoreManagedReference(slot, object);
    }
    nested.isObject = true;
    nested.pointer = reinterpret_cast<char*>(object);
    return nested;
}

ScriptTransferTarget NestedScriptElementTarget(const ScriptTransferCommandData& data, MonoArray* array, int32_t index)
{
    ScriptTransferTarget nested;
    nested.klass = data.elementClass;
    if (data.isValueType)
    {
        char* element = ScriptArrayElement(array, index, data.elementSize);
        nested.isObject = false;
        nested.pointer = reinterpret_cast<char*>(array);
        // The array itself serves as pointer and the element's distance from it as baseOffset, so
        // a struct in an array is addressed like one inside an object. If elements begin at byte
        // 32 and take 12 bytes, element 2 gets 32 + 24 = 56.
        nested.baseOffset = static_cast<int32_t>(element - reinterpret_cast<char*>(array));
        return nested;
    }
    MonoObject* object = Scripting::GetArrayElementObject(array, static_cast<uintptr_t>(index));
    if (object == nullptr)
    {
        object = NewScriptObjectWithConstructor(data.elementClass);
        Scripting::SetArrayElementObject(array, static_cast<uintptr_t>(index), object);
    }
    nested.isObject = true;
    nested.pointer = reinterpret_cast<char*>(object);
    return nested;
}

void InvokeScriptSerializationCallbackOn(const ScriptTransferCommandData& data, const ScriptTransferTarget& target)
{
    if (target.pointer == nullptr || !data.method)
        return;
    MonoObject* exception = nullptr;
    if (target.isObject)
    {
        // The call logs an escaping exception itself.
        ManagedMethodCall call =
            ManagedMethodCall::ScriptingInvocationOnClass(reinterpret_cast<MonoObject*>(target.pointer), data.method);
        call.Invoke(&exception);
        return;
    }
    else
    {
        // A value type's method takes the address of the value itself.
        char* value = target.pointer + target.baseOffset;
        g_MonoFunctions.mono_runtime_invoke(data.method.method, value, nullptr, &exception);
    }
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}

// --- the store's field region ---

bool GetScriptFieldRegion(Object& behaviour, const void*& address, size_t& size)
{
    if (!behaviour.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return false;
    MonoClass* klass = static_cast<MonoBehaviour&>(behaviour).GetScriptClass();
    MonoObject* instance =
        klass != nullptr ? static_cast<MonoObject*>(behaviour.GetManagedHandle().Resolve()) : nullptr;
    if (instance == nullptr)
        return false;
    const int32_t instanceSize = g_MonoFunctions.mono_class_instance_size(klass);
    if (instanceSize <= static_cast<int32_t>(kMonoObjectHeaderSize))
        return false;
    // Skips the object header and leaves the field bytes: an instance size of 72 with a 16-byte
    // header gives a region of 56 bytes.
    address = reinterpret_cast<const char*>(instance) + kMonoObjectHeaderSize;
    size = static_cast<size_t>(instanceSize) - kMonoObjectHeaderSize;
    return true;
}

namespace
{
// The loading thread's attachment, so that its transfers may touch managed
// objects.
thread_local MonoThread* t_AttachedLoadingThread = nullptr;

void* CurrentDomainForLoading()
{
    return g_MonoFunctions.mono_domain_get != nullptr ? Scripting::GetCurrentDomain() : nullptr;
}

void AttachLoadingThread(void* domain)
{
    // A thread that already has a domain was attached elsewhere; it is not recorded, so
    // DetachLoadingThread leaves it attached.
    if (domain == nullptr || g_MonoFunctions.mono_thread_attach == nullptr || Scripting::HasCurrentDomain())
        return;
    t_AttachedLoadingThread = Scripting::AttachThread(static_cast<MonoDomain*>(domain));
}

void DetachLoadingThread()
{
    if (t_AttachedLoadingThread == nullptr || g_MonoFunctions.mono_thread_detach == nullptr)
        return;
    Scripting::DetachThread(t_AttachedLoadingThread);
    t_AttachedLoadingThread = nullptr;
}
} // namespace

void InstallScriptFieldLayoutHooks(bool install)
{
    ScriptLayoutHooks hooks = GetScriptLayoutHooks();
    hooks.getScriptFieldRegion = install ? &GetScriptFieldRegion : nullptr;
    // The loading thread's attachment, unless another installer set it.
    if (install && hooks.attachThreadToScripting == nullptr)
    {
        hooks.getCurrentScriptingDomain = &CurrentDomainForLoading;
        hooks.attachThreadToScripting = &AttachLoadingThread;
        hooks.detachThreadFromScripting = &DetachLoadingThread;
    }
    else if (!install && hooks.attachThreadToScripting == &AttachLoadingThread)
    {
        // The three attachment hooks are treated as a set and removed only if the attach hook is
        // still the one installed here.
        hooks.getCurrentScriptingDomain = nullptr;
        hooks.attachThreadToScripting = nullptr;
        hooks.detachThreadFromScripting = nullptr;
    }
    SetScriptLayoutHooks(hooks);
}

bool InitializeScriptFieldSerialization()
{
    InstallScriptSerializationInfoDestroy();
    ClearScriptFieldConverterTables();
    const bool registered = RegisterAllScriptFieldConverterTables();
    // The hooks go in even when registration failed; only the return value tells the caller about
    // that.
    InstallScriptFieldLayoutHooks(true);
    return registered;
}

void CleanupScriptFieldSerialization()
{
    // The hooks are taken out first, in the reverse of the start-up order, so the store stops
    // asking for field regions before the tables are freed.
    InstallScriptFieldLayoutHooks(false);
    ClearScriptFieldConverterTables();
}
