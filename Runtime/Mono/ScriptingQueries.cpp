/*
 * Answers questions about Mono methods, classes, types and fields, and creates arrays, through the
 * bound function table. Most functions test their handle and make one runtime call, and the larger
 * answers chain the small ones, so a null at one step runs through to the result. Attribute
 * records and type names are allocated by the runtime for the caller and are released here, while
 * field and image names stay the runtime's own. A liveness walk is a sequence: begin, then roots
 * and statics, then end with the same state.
 */
#include "Runtime/Mono/ScriptingQueries.h"

#include <cstring>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
// The field attribute bit of a static (or constant) field in the metadata.
constexpr uint32_t kFieldAttributeStatic = 0x0010;

// Takes ownership of the attribute record: whoever passes one in must not use or free it
// afterwards. Null stands for an element without attributes, where there is nothing to free.
bool HasAttributeAndFree(MonoCustomAttrInfo* attributes, MonoClass* attributeClass)
{
    if (attributes == nullptr)
        return false;
    // The answer is kept in a local because the record has to outlive the lookup and still be
    // freed before returning. A null attribute class gives false but does not skip the free.
    const bool has =
        attributeClass != nullptr && g_MonoFunctions.mono_custom_attrs_has_attr(attributes, attributeClass);
    g_MonoFunctions.mono_custom_attrs_free(attributes);
    return has;
}

// A runtime text copied into an engine string, the runtime's copy freed.
CoreString TakeRuntimeText(char* text)
{
    if (text == nullptr)
        return CoreString();
    // The copy has to be complete before the next line releases the characters it is read from.
    CoreString copy(text);
    g_MonoFunctions.mono_free(text);
    return copy;
}

// Matches the metadata name, which carries the number of type parameters after a backquote, and
// then the image. The image test keeps out a class of the same name declared in another assembly.
// An instance such as List<int> has the same name and image as its definition, so both match.
bool IsCorlibGeneric(MonoClass* klass, const char* name)
{
    return klass != nullptr && std::strcmp(g_MonoFunctions.mono_class_get_name(klass), name) == 0 &&
           g_MonoFunctions.mono_class_get_image(klass) == g_MonoFunctions.mono_get_corlib();
}
} // namespace

MonoType* Scripting::GetMethodParams(MonoMethod* method, int index)
{
    MonoMethodSignature* signature = method != nullptr ? g_MonoFunctions.mono_method_signature(method) : nullptr;
    if (signature == nullptr || index < 0)
        return nullptr;
    // Mono hands out parameter types one at a time through this iterator, which must start as
    // null. Reaching parameter index takes index + 1 calls: index 2 calls three times, and on a
    // method with two parameters the third call gives null.
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
    {
        type = g_MonoFunctions.mono_signature_get_params(signature, &iterator);
        if (type == nullptr)
            return nullptr;
    }
    return type;
}

MonoType* Scripting::GetMethodReturnType(MonoMethod* method)
{
    MonoMethodSignature* signature = method != nullptr ? g_MonoFunctions.mono_method_signature(method) : nullptr;
    return signature != nullptr ? g_MonoFunctions.mono_signature_get_return_type(signature) : nullptr;
}

bool Scripting::MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass)
{
    // The null test comes first, so the runtime is not asked for the attributes of a null method.
    // The record it returns is passed straight to the helper that frees it.
    return method != nullptr &&
           HasAttributeAndFree(g_MonoFunctions.mono_custom_attrs_from_method(method), attributeClass);
}

bool Scripting::ClassHasAttribute(MonoClass* klass, MonoClass* attributeClass)
{
    return klass != nullptr && HasAttributeAndFree(g_MonoFunctions.mono_custom_attrs_from_class(klass), attributeClass);
}

bool Scripting::FieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    // The runtime looks a field's attributes up by class and field together, so both are required.
    return klass != nullptr && field != nullptr &&
           HasAttributeAndFree(g_MonoFunctions.mono_custom_attrs_from_field(klass, field), attributeClass);
}

MonoClass* Scripting::ClassFromName(MonoImage* image, const char* nameSpace, const char* name)
{
    // Only the image is checked; the namespace and name go to the runtime as given.
    return image != nullptr ? g_MonoFunctions.mono_class_from_name(image, nameSpace, name) : nullptr;
}

MonoClass* Scripting::GetNestingClass(MonoClass* klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_get_nesting_type(klass) : nullptr;
}

MonoClassField* Scripting::GetClassField(MonoClass* klass, const char* name)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_get_field_from_name(klass, name) : nullptr;
}

MonoImage* Scripting::GetClassImage(MonoClass* klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_get_image(klass) : nullptr;
}

const char* Scripting::GetClassImageName(MonoClass* klass)
{
    MonoImage* image = GetClassImage(klass);
    // The name belongs to the image and must not be freed. The empty string for a missing image
    // lets callers print the result without a test.
    return image != nullptr ? g_MonoFunctions.mono_image_get_name(image) : "";
}

bool Scripting::IsSubclassOfNoInterfaces(MonoClass* klass, MonoClass* base)
{
    // The last argument, 0, turns off the runtime's interface check.
    return klass != nullptr && base != nullptr && g_MonoFunctions.mono_class_is_subclass_of(klass, base, 0) != 0;
}

bool Scripting::IsValueType(MonoClass* klass)
{
    return klass != nullptr && g_MonoFunctions.mono_class_is_valuetype(klass) != 0;
}

bool Scripting::IsClassEnum(MonoClass* klass)
{
    return klass != nullptr && g_MonoFunctions.mono_class_is_enum(klass) != 0;
}

bool Scripting::IsClassAbstract(MonoClass* klass)
{
    return klass != nullptr && g_MonoFunctions.mono_orvex_class_is_abstract(klass) != 0;
}

bool Scripting::IsClassInterface(MonoClass* klass)
{
    return klass != nullptr && g_MonoFunctions.mono_orvex_class_is_interface(klass) != 0;
}

bool Scripting::IsClassGeneric(MonoClass* klass)
{
    return klass != nullptr && g_MonoFunctions.mono_class_is_generic(klass) != 0;
}

bool Scripting::IsClassInflated(MonoClass* klass)
{
    return klass != nullptr && g_MonoFunctions.mono_class_is_inflated(klass) != 0;
}

uint32_t Scripting::GetClassFlags(MonoClass* klass)
{
    // 0 is also a legal set of type flags, so a caller that must tell a null class apart has to
    // test for it first.
    return klass != nullptr ? g_MonoFunctions.mono_class_get_flags(klass) : 0;
}

MonoType* Scripting::GetEnumBaseType(MonoClass* klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_enum_basetype(klass) : nullptr;
}

int32_t Scripting::GetClassInstanceSize(MonoClass* klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_instance_size(klass) : 0;
}

// With a 16-byte header, a struct of two ints has an instance size of 24 and gives 24 - 16 = 8.
// For a reference type the result is the size of its fields, not of a reference to it.
int32_t Scripting::GetValueSizeOfSystemType(MonoObject* systemType)
{
    MonoClass* klass = ClassFromSystemType(systemType);
    // The header size is cast to a signed type so that the subtraction stays in int32_t.
    return klass != nullptr ? GetClassInstanceSize(klass) - int32_t(kMonoObjectHeaderSize) : 0;
}

MonoType* Scripting::GetClassType(MonoClass* klass)
{
    return klass != nullptr ? g_MonoFunctions.mono_class_get_type(klass) : nullptr;
}

MonoClass* Scripting::ClassFromType(MonoType* type)
{
    return type != nullptr ? g_MonoFunctions.mono_class_from_mono_type(type) : nullptr;
}

MonoObject* Scripting::GetTypeObjectOfClass(MonoClass* klass)
{
    MonoType* type = GetClassType(klass);
    if (type == nullptr)
        return nullptr;
    // A reflection type object begins with the common object header, which is what makes this cast
    // valid.
    return reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_type_get_object(g_MonoFunctions.mono_domain_get(), type));
}

MonoClass* Scripting::GetObjectClass(MonoObject* object)
{
    return object != nullptr ? g_MonoFunctions.mono_object_get_class(object) : nullptr;
}

// The pointer is passed on as it is. Nothing here owns or frees it, so it has to stay valid for as
// long as someone may read it back from the class.
void Scripting::SetClassUserData(MonoClass* klass, void* userData)
{
    if (klass != nullptr)
        g_MonoFunctions.mono_class_set_userdata(klass, userData);
}

// With Enemy : Base<int> and Base<T> : MonoBehaviour, starting at Base<int> gives MonoBehaviour,
// while starting at Enemy gives Enemy at once. The stop class is compared before the generic
// tests, so it is returned even if it is generic itself. The result is null when the parents run
// out, as for a generic interface, which has no parent.
MonoClass* Scripting::FirstNonGenericBase(MonoClass* klass, MonoClass* stopClass)
{
    while (klass != nullptr && klass != stopClass && (IsClassGeneric(klass) || IsClassInflated(klass)))
        klass = g_MonoFunctions.mono_class_get_parent(klass);
    return klass;
}

int Scripting::GetTypeKind(MonoType* type)
{
    // The result is a metadata element type code; 0 is the end marker there and not the kind of a
    // real type.
    return type != nullptr ? g_MonoFunctions.mono_type_get_type(type) : 0;
}

CoreString Scripting::GetTypeName(MonoType* type)
{
    // Mono allocates this name for the caller, unlike a field's name, so it goes through the
    // helper that copies and frees it.
    return type != nullptr ? TakeRuntimeText(g_MonoFunctions.mono_type_get_name(type)) : CoreString();
}

const char* Scripting::GetFieldName(MonoClassField* field)
{
    // Points into the runtime's metadata; callers must not free it.
    return field != nullptr ? g_MonoFunctions.mono_field_get_name(field) : "";
}

MonoType* Scripting::GetFieldType(MonoClassField* field)
{
    return field != nullptr ? g_MonoFunctions.mono_field_get_type(field) : nullptr;
}

uint32_t Scripting::GetFieldFlags(MonoClassField* field)
{
    return field != nullptr ? g_MonoFunctions.mono_field_get_flags(field) : 0;
}

MonoClass* Scripting::GetFieldParent(MonoClassField* field)
{
    return field != nullptr ? g_MonoFunctions.mono_field_get_parent(field) : nullptr;
}

// The header is counted for fields of structs as well, so take the object header size off before
// applying the offset to an unboxed value.
uint32_t Scripting::GetFieldOffset(MonoClassField* field)
{
    return field != nullptr ? g_MonoFunctions.mono_field_get_offset(field) : 0;
}

MonoClass* Scripting::GetFieldClass(MonoClassField* field)
{
    // A null field gives a null type, which in turn gives a null class, so no test is needed here.
    return ClassFromType(GetFieldType(field));
}

CoreString Scripting::FormatUnsupportedEnumMessage(MonoClassField* field)
{
    CoreString message("Unsupported enum type '");
    // The type name is a temporary string whose text is appended before it is destroyed at the end
    // of the statement.
    message += GetTypeName(GetFieldType(field));
    message += "' used for field '";
    message += GetFieldName(field);
    message += "' in class '";
    message += GetClassName(GetFieldParent(field));
    message += "'";
    return message;
}

bool Scripting::IsCorlibList(MonoClass* klass)
{
    return IsCorlibGeneric(klass, "List`1");
}

bool Scripting::IsCorlibDictionary(MonoClass* klass)
{
    return IsCorlibGeneric(klass, "Dictionary`2");
}

MonoClassField* Scripting::GetListSecondField(MonoClass* klass)
{
    if (!IsCorlibList(klass))
        return nullptr;
    // Constants and statics come first in this runtime's corlib: count the
    // instance fields only (items, then size).
    void* iterator = nullptr;
    // For two statics followed by the items and the size, the count goes 0, 0, 1, 2 and the fourth
    // field is returned.
    int instanceFields = 0;
    while (MonoClassField* field = g_MonoFunctions.mono_class_get_fields(klass, &iterator))
    {
        // The static test must stay on the left: the short circuit keeps the increment from
        // running for static and constant fields.
        if ((g_MonoFunctions.mono_field_get_flags(field) & kFieldAttributeStatic) == 0 && ++instanceFields == 2)
            return field;
    }
    return nullptr;
}

// A multi-dimensional array such as int[,] has a kind of its own and gives null here, although it
// has an element class too.
MonoClass* Scripting::GetArrayElementClass(MonoClass* arrayClass)
{
    // 0x1d: a one-dimensional, zero-based array.
    if (arrayClass == nullptr ||
        g_MonoFunctions.mono_type_get_type(g_MonoFunctions.mono_class_get_type(arrayClass)) != 0x1d)
        return nullptr;
    return g_MonoFunctions.mono_class_get_element_class(arrayClass);
}

MonoClass* Scripting::GetArrayClass(MonoClass* elementClass, uint32_t rank)
{
    // Rank 1 gives the ordinary zero-based vector class, the kind that GetArrayElementClass
    // accepts.
    return elementClass != nullptr ? g_MonoFunctions.mono_array_class_get(elementClass, rank) : nullptr;
}

int32_t Scripting::GetArrayElementSize(MonoClass* arrayClass)
{
    return arrayClass != nullptr ? g_MonoFunctions.mono_class_array_element_size(arrayClass) : 0;
}

int32_t Scripting::GetArrayElementByteSize(MonoClass* arrayClass)
{
    // The size of one slot: 4 for int[], and the size of a pointer for an array of references.
    return arrayClass != nullptr ? g_MonoFunctions.mono_array_element_size(arrayClass) : 0;
}

namespace
{
// The lengths must hold one entry per dimension, since the runtime reads as many as the rank says.
MonoArray* NewArrayOfRank(MonoClass* elementClass, uint32_t rank, uintptr_t* lengths)
{
    MonoClass* arrayClass = Scripting::GetArrayClass(elementClass, rank);
    if (arrayClass == nullptr)
        return nullptr;
    // Null lower bounds make every dimension start at index 0.
    return g_MonoFunctions.mono_array_new_full(g_MonoFunctions.mono_domain_get(), arrayClass, lengths, nullptr);
}
} // namespace

MonoArray* Scripting::NewArray2D(MonoClass* elementClass, uintptr_t length0, uintptr_t length1)
{
    // Outermost dimension first: lengths 2 and 3 make a [2,3] array of six elements. The rank
    // passed below must match the number of entries.
    uintptr_t lengths[] = {length0, length1};
    return NewArrayOfRank(elementClass, 2, lengths);
}

MonoArray* Scripting::NewArray3D(MonoClass* elementClass, uintptr_t length0, uintptr_t length1, uintptr_t length2)
{
    uintptr_t lengths[] = {length0, length1, length2};
    return NewArrayOfRank(elementClass, 3, lengths);
}

// The source must hold at least count entries. With a count of 0 it is not read, and the new array
// is returned without any store.
MonoArray* Scripting::NewObjectArray(MonoObject* const* objects, uintptr_t count, MonoClass* elementClass)
{
    MonoArray* array = NewArray(elementClass, count);
    if (array == nullptr)
        return nullptr;
    for (uintptr_t i = 0; i < count; ++i)
        SetArrayElementObject(array, i, objects[i]);
    return array;
}

MonoLivenessState* Scripting::LivenessBegin(MonoClass* filterClass, uint32_t capacity, LivenessReport report,
                                            void* userData)
{
    // The arguments are not checked here. The state that comes back is what ties the following
    // calls to this walk.
    return g_MonoFunctions.mono_orvex_liveness_calculation_begin(filterClass, capacity, report, userData);
}

void Scripting::LivenessFromRoot(MonoObject* root, MonoLivenessState* state)
{
    // Skipping a null state lets a caller run the whole sequence without a test after a begin that
    // gave null.
    if (root != nullptr && state != nullptr)
        g_MonoFunctions.mono_orvex_liveness_calculation_from_root(root, state);
}

void Scripting::LivenessFromStatics(MonoLivenessState* state)
{
    if (state != nullptr)
        g_MonoFunctions.mono_orvex_liveness_calculation_from_statics(state);
}

void Scripting::LivenessEnd(MonoLivenessState* state)
{
    // The last call of a walk; do not pass the state on after it.
    if (state != nullptr)
        g_MonoFunctions.mono_orvex_liveness_calculation_end(state);
}
