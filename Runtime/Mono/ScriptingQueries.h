#pragma once

// The one-call queries of the scripting API layer (ScriptingApi.h holds the
// lookups): methods' signatures and attributes, classes and their flags,
// types, fields, a few corlib shapes and multi-dimensional arrays. Each is a
// thin call through the bound entry table; null handles give null, false or
// 0 rather than reaching the runtime.
//
// Threading: on a thread attached to the scripting domain.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

typedef struct _MonoArray MonoArray;
typedef struct _MonoClass MonoClass;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoImage MonoImage;
typedef struct _MonoLivenessState MonoLivenessState;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;
typedef struct _MonoType MonoType;

namespace Scripting
{
// Methods.
// The type of parameter `index`; null past the last one.
MonoType* GetMethodParams(MonoMethod* method, int index);
MonoType* GetMethodReturnType(MonoMethod* method);
// Whether the method, class or field carries the attribute class; false
// without attributes.
bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass);
bool ClassHasAttribute(MonoClass* klass, MonoClass* attributeClass);
bool FieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);

// Classes.
MonoClass* ClassFromName(MonoImage* image, const char* nameSpace, const char* name);
MonoClass* GetNestingClass(MonoClass* klass);
MonoClassField* GetClassField(MonoClass* klass, const char* name);
MonoImage* GetClassImage(MonoClass* klass);
const char* GetClassImageName(MonoClass* klass);
// Interfaces are not followed.
bool IsSubclassOfNoInterfaces(MonoClass* klass, MonoClass* base);
bool IsValueType(MonoClass* klass);
bool IsClassEnum(MonoClass* klass);
// Interfaces are not abstract classes here.
bool IsClassAbstract(MonoClass* klass);
bool IsClassInterface(MonoClass* klass);
// A generic definition; an instance of one is inflated.
bool IsClassGeneric(MonoClass* klass);
bool IsClassInflated(MonoClass* klass);
uint32_t GetClassFlags(MonoClass* klass);
MonoType* GetEnumBaseType(MonoClass* klass);
// Bytes, the object header included.
int32_t GetClassInstanceSize(MonoClass* klass);
// The value's own bytes of the System.Type's class (instance size less the
// runtime's object header); 0 for null.
int32_t GetValueSizeOfSystemType(MonoObject* systemType);
MonoType* GetClassType(MonoClass* klass);
MonoClass* ClassFromType(MonoType* type);
// The System.Type object of the class in the current domain; null for null.
MonoObject* GetTypeObjectOfClass(MonoClass* klass);
MonoClass* GetObjectClass(MonoObject* object);
void SetClassUserData(MonoClass* klass, void* userData);
// The class that follows `klass` up while it is a generic definition or an
// instance of one, stopping at `stopClass`.
MonoClass* FirstNonGenericBase(MonoClass* klass, MonoClass* stopClass);

// Types.
int GetTypeKind(MonoType* type);
CoreString GetTypeName(MonoType* type);

// Fields.
const char* GetFieldName(MonoClassField* field);
MonoType* GetFieldType(MonoClassField* field);
uint32_t GetFieldFlags(MonoClassField* field);
MonoClass* GetFieldParent(MonoClassField* field);
// Bytes from the object's start, the header included.
uint32_t GetFieldOffset(MonoClassField* field);
// The class of the field's declared type.
MonoClass* GetFieldClass(MonoClassField* field);
// "Unsupported enum type '<type>' used for field '<field>' in class '<class>'".
CoreString FormatUnsupportedEnumMessage(MonoClassField* field);

// Corlib shapes: the generic List`1 and Dictionary`2 of corlib.
bool IsCorlibList(MonoClass* klass);
bool IsCorlibDictionary(MonoClass* klass);
// The item-count field of corlib's List`1: its second instance field (after
// the item array); null for any other class.
MonoClassField* GetListSecondField(MonoClass* klass);

// Arrays.
// The element class of a one-dimensional array class; null for any other
// class.
MonoClass* GetArrayElementClass(MonoClass* arrayClass);
MonoClass* GetArrayClass(MonoClass* elementClass, uint32_t rank);
int32_t GetArrayElementSize(MonoClass* arrayClass);
int32_t GetArrayElementByteSize(MonoClass* arrayClass);
MonoArray* NewArray2D(MonoClass* elementClass, uintptr_t length0, uintptr_t length1);
MonoArray* NewArray3D(MonoClass* elementClass, uintptr_t length0, uintptr_t length1, uintptr_t length2);
// A one-dimensional array of the element class holding the objects.
MonoArray* NewObjectArray(MonoObject* const* objects, uintptr_t count, MonoClass* elementClass);

// The liveness walk of the unused-asset scan: the reachable objects of the
// filter class are reported `capacity` at a time. Begin gives null where the
// runtime cannot walk (this one): the caller then counts every script object
// as reachable. The others accept null.
typedef void (*LivenessReport)(void** objects, int count, void* userData);
MonoLivenessState* LivenessBegin(MonoClass* filterClass, uint32_t capacity, LivenessReport report, void* userData);
void LivenessFromRoot(MonoObject* root, MonoLivenessState* state);
void LivenessFromStatics(MonoLivenessState* state);
void LivenessEnd(MonoLivenessState* state);
} // namespace Scripting
