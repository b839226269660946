/*
 * Puts the engine's questions about managed classes, methods, fields, types and arrays to a live
 * Mono runtime and compares the answers with what is known of the managed side. Each test first
 * looks classes up by namespace and name in the game, engine or corlib image, then passes the raw
 * runtime pointers to the Scripting functions or to g_MonoFunctions. A failed lookup gives null,
 * so the pointers a test builds on are mostly asserted first. Several queries are also given null
 * on purpose and must answer false or null.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// Runtime type codes.
constexpr int kTypeVoid = 0x01;
// These are the element type codes of the CLI metadata format, so the standard fixes their values,
// not the engine.
constexpr int kTypeInt32 = 0x08;
constexpr int kTypeSingle = 0x0c;
constexpr int kTypeString = 0x0e;

// A missing image is recorded as a failure here, but EXPECT does not stop the lookup. A generic
// definition is found only with its arity in the name, as in GenericScript`1.
MonoClass* GameClass(const char* name)
{
    EXPECT_NE(MonoTestSupport::GameImage(), nullptr);
    return g_MonoFunctions.mono_class_from_name(MonoTestSupport::GameImage(), "OrvexGame", name);
}

// Corlib comes with the runtime itself, so there is no image to check first.
MonoClass* CorlibClass(const char* nameSpace, const char* name)
{
    return g_MonoFunctions.mono_class_from_name(g_MonoFunctions.mono_get_corlib(), nameSpace, name);
}

// Used in failure messages, where the null row of a table must still print something.
const char* NameOf(MonoClass* klass)
{
    return klass != nullptr ? Scripting::GetClassName(klass) : "null";
}

// The first method of the class with the name (generic definitions included).
MonoMethod* FirstMethodNamed(MonoClass* klass, const char* name)
{
    // The runtime keeps its place in this variable: it must start as null, and the same one must
    // be passed on each round.
    void* iterator = nullptr;
    while (MonoMethod* method = g_MonoFunctions.mono_class_get_methods(klass, &iterator))
        if (std::string(g_MonoFunctions.mono_method_get_name(method)) == name)
            return method;
    // Only methods the class itself declares are listed, so an inherited method also ends up here.
    return nullptr;
}
} // namespace

TEST(ScriptingQueries, ClassPredicatesTellKindsApart)
{
    MonoClass* closed = GameClass("ClosedScript");
    ASSERT_NE(closed, nullptr);
    // ClosedScript derives from a generic class with its argument filled in, so its parent is an
    // inflated class that need not be built by hand.
    MonoClass* inflated = g_MonoFunctions.mono_class_get_parent(closed);
    MonoClass* list = CorlibClass("System.Collections.Generic", "List`1");
    MonoClass* dictionary = CorlibClass("System.Collections.Generic", "Dictionary`2");
    const struct
    {
        MonoClass* klass;
        // The rows fill these flags by position. A generic definition and an inflated class
        // exclude each other, while an enum such as DayOfWeek is a value type as well. Metadata
        // marks interfaces abstract too, yet the IDisposable row expects false for abstract.
        bool abstractClass, interfaceClass, generic, isInflated, valueType, enumType;
    } cases[] = {
        {GameClass("AbstractScript"), true, false, false, false, false, false},
        {CorlibClass("System", "IDisposable"), false, true, false, false, false, false},
        {GameClass("GenericScript`1"), false, false, true, false, false, false},
        {inflated, false, false, false, true, false, false},
        {closed, false, false, false, false, false, false},
        {list, false, false, true, false, false, false},
        {CorlibClass("System", "Int32"), false, false, false, false, true, false},
        {CorlibClass("System", "DayOfWeek"), false, false, false, false, true, true},
        {nullptr, false, false, false, false, false, false},
    };
    // The null row runs through all six predicates, so each must check its argument before asking
    // the runtime.
    for (const auto& entry : cases)
    {
        EXPECT_EQ(Scripting::IsClassAbstract(entry.klass), entry.abstractClass) << NameOf(entry.klass);
        EXPECT_EQ(Scripting::IsClassInterface(entry.klass), entry.interfaceClass) << NameOf(entry.klass);
        EXPECT_EQ(Scripting::IsClassGeneric(entry.klass), entry.generic) << NameOf(entry.klass);
        EXPECT_EQ(Scripting::IsClassInflated(entry.klass), entry.isInflated) << NameOf(entry.klass);
        EXPECT_EQ(Scripting::IsValueType(entry.klass), entry.valueType) << NameOf(entry.klass);
        EXPECT_EQ(Scripting::IsClassEnum(entry.klass), entry.enumType) << NameOf(entry.klass);
    }
    MonoClass* monoBehaviour =
        g_MonoFunctions.mono_class_from_name(MonoTestSupport::EngineImage(), "OrvexEngine", "MonoBehaviour");
    // The inflated class is passed over and its own base is the answer.
    EXPECT_EQ(Scripting::FirstNonGenericBase(inflated, nullptr), monoBehaviour);
    // With the starting class as second argument the walk ends at once and gives that class back,
    // inflated or not.
    EXPECT_EQ(Scripting::FirstNonGenericBase(inflated, inflated), inflated);
    // The walk begins with the class itself, not with its parent.
    EXPECT_EQ(Scripting::FirstNonGenericBase(closed, nullptr), closed);

    // Corlib's generic collections, by name and image.
    EXPECT_TRUE(Scripting::IsCorlibList(list));
    // The dictionary shares namespace and image with the list, so the class name has to decide.
    EXPECT_FALSE(Scripting::IsCorlibList(dictionary));
    EXPECT_TRUE(Scripting::IsCorlibDictionary(dictionary));
    EXPECT_STREQ(Scripting::GetFieldName(Scripting::GetListSecondField(list)), "_size");
    EXPECT_EQ(Scripting::GetListSecondField(dictionary), nullptr);
    EXPECT_EQ(Scripting::GetListSecondField(nullptr), nullptr);
}

TEST(ScriptingQueries, MethodPredicatesTellGenericDefinitionsFromInflatedMethods)
{
    MonoMethod* definition = FirstMethodNamed(GameClass("EnumHolder"), "Make");
    MonoMethod* plain = FirstMethodNamed(GameClass("EnumHolder"), "Name");
    // The constructor has no type parameters of its own. It counts as inflated because the class
    // that declares it is.
    MonoMethod* inflated = FirstMethodNamed(g_MonoFunctions.mono_class_get_parent(GameClass("ClosedScript")), ".ctor");
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(inflated, nullptr);
    EXPECT_TRUE(g_MonoFunctions.orvex_mono_method_is_generic(definition));
    EXPECT_FALSE(g_MonoFunctions.orvex_mono_method_is_inflated(definition));
    EXPECT_FALSE(g_MonoFunctions.orvex_mono_method_is_generic(plain));
    EXPECT_FALSE(g_MonoFunctions.orvex_mono_method_is_inflated(plain));
    EXPECT_TRUE(g_MonoFunctions.orvex_mono_method_is_inflated(inflated));

    // The signature's parts.
    EXPECT_EQ(Scripting::GetTypeKind(Scripting::GetMethodParams(plain, 0)), kTypeInt32);
    // Parameters count from 0: index 0 is the int, 1 the float. Index 2 is one past the end and -1
    // lies before the start, and both give null.
    EXPECT_EQ(Scripting::GetTypeKind(Scripting::GetMethodParams(plain, 1)), kTypeSingle);
    EXPECT_EQ(Scripting::GetMethodParams(plain, 2), nullptr);
    EXPECT_EQ(Scripting::GetMethodParams(plain, -1), nullptr);
    EXPECT_EQ(Scripting::GetTypeKind(Scripting::GetMethodReturnType(plain)), kTypeString);
    // A method that returns nothing still has a type, void. Null is the answer for a null method
    // only.
    EXPECT_EQ(Scripting::GetTypeKind(Scripting::GetMethodReturnType(definition)), kTypeVoid);
    EXPECT_EQ(Scripting::GetMethodReturnType(nullptr), nullptr);
}

TEST(ScriptingQueries, FieldsTypesAndAttributes)
{
    MonoClass* holder = GameClass("EnumHolder");
    MonoClass* obsolete = CorlibClass("System", "ObsoleteAttribute");
    MonoClassField* day = Scripting::GetClassField(holder, "day");
    MonoClassField* old = Scripting::GetClassField(holder, "old");
    MonoClassField* plain = Scripting::GetClassField(holder, "plain");
    ASSERT_NE(day, nullptr);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(plain, nullptr);
    // The three attribute queries go by field, class and method. Each has a marked and an unmarked
    // case, so an answer that is the same for everything fails.
    EXPECT_TRUE(Scripting::FieldHasAttribute(holder, old, obsolete));
    EXPECT_FALSE(Scripting::FieldHasAttribute(holder, plain, obsolete));
    EXPECT_FALSE(Scripting::FieldHasAttribute(holder, old, nullptr));
    EXPECT_TRUE(Scripting::ClassHasAttribute(GameClass("OldThing"), obsolete));
    EXPECT_FALSE(Scripting::ClassHasAttribute(holder, obsolete));
    EXPECT_TRUE(Scripting::MethodHasAttribute(FirstMethodNamed(holder, "Old"), obsolete));
    EXPECT_FALSE(Scripting::MethodHasAttribute(FirstMethodNamed(holder, "Name"), obsolete));

    EXPECT_EQ(Scripting::GetFieldParent(day), holder);
    // The parent is the class that declares the field, the field class is the class of its type.
    EXPECT_EQ(Scripting::GetFieldClass(day), CorlibClass("System", "DayOfWeek"));
    // Offsets come from the runtime and count the object header.
    EXPECT_GE(Scripting::GetFieldOffset(day), kMonoObjectHeaderSize);
    EXPECT_STREQ(Scripting::FormatUnsupportedEnumMessage(day).c_str(),
                 "Unsupported enum type 'System.DayOfWeek' used for field 'day' in class 'EnumHolder'");
    // DayOfWeek is stored as an int, so code that reads such a field must take four bytes.
    EXPECT_EQ(Scripting::GetTypeKind(Scripting::GetEnumBaseType(CorlibClass("System", "DayOfWeek"))), kTypeInt32);
    EXPECT_STREQ(Scripting::GetTypeName(Scripting::GetClassType(holder)).c_str(), "OrvexGame.EnumHolder");

    // System.Type objects and value sizes.
    MonoClass* int32 = CorlibClass("System", "Int32");
    MonoObject* typeObject = Scripting::GetTypeObjectOfClass(int32);
    ASSERT_NE(typeObject, nullptr);
    // The way from class to System.Type object and back must end at the same class pointer.
    EXPECT_EQ(Scripting::ClassFromSystemType(typeObject), int32);
    // The value size leaves the object header out, the instance size below counts it: 4 bytes
    // against header plus 4.
    EXPECT_EQ(Scripting::GetValueSizeOfSystemType(typeObject), 4);
    EXPECT_EQ(Scripting::GetClassInstanceSize(int32), int32_t(kMonoObjectHeaderSize) + 4);
    EXPECT_EQ(Scripting::GetTypeObjectOfClass(nullptr), nullptr);
    EXPECT_EQ(Scripting::ClassFromType(Scripting::GetClassType(holder)), holder);
    // The image name comes without a file extension.
    EXPECT_STREQ(Scripting::GetClassImageName(holder), "OrvexGameFixture");
}

TEST(ScriptingQueries, MultiDimensionalAndObjectArrays)
{
    MonoClass* int32 = CorlibClass("System", "Int32");
    MonoArray* flat = Scripting::NewArray2D(int32, 2, 3);
    ASSERT_NE(flat, nullptr);
    // Rank is part of an array's class, so a 2 by 3 array is no int[] of six elements, though its
    // length is the total, 2 * 3 = 6.
    EXPECT_EQ(Scripting::GetObjectClass(reinterpret_cast<MonoObject*>(flat)), Scripting::GetArrayClass(int32, 2));
    EXPECT_EQ(Scripting::GetArrayLength(flat), 6u);
    MonoArray* cube = Scripting::NewArray3D(int32, 2, 3, 4);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(Scripting::GetArrayLength(cube), 24u);
    EXPECT_EQ(Scripting::GetArrayElementSize(int32), 4);
    // This query takes the array class, the one above takes the element class.
    EXPECT_EQ(Scripting::GetArrayElementByteSize(Scripting::GetArrayClass(int32, 1)), 4);

    MonoClass* objectClass = g_MonoFunctions.mono_get_object_class();
    // The null in the middle must keep its place, so that items behind it do not move up.
    MonoObject* items[] = {Scripting::NewObject(objectClass), nullptr, Scripting::NewObject(objectClass)};
    MonoArray* array = Scripting::NewObjectArray(items, 3, objectClass);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(Scripting::GetArrayLength(array), 3u);
    for (uintptr_t i = 0; i < 3; ++i)
        EXPECT_EQ(Scripting::GetArrayElementObject(array, i), items[i]) << i;
}
