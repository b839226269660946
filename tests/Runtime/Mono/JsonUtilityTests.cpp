/*
 * Drives JsonUtility through the static methods of a managed driver class and compares the text
 * they return. Which fields move is decided by a transfer function that each test installs in
 * JsonSerialization: one moves a single int field, the other walks a class's fields through the
 * JSON command tables. SetUp starts the object model, then scripting, then registers the internal
 * calls, and TearDown takes the transfer function out again so that it cannot reach the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Json/JsonFieldCommands.h"
#include "Runtime/Mono/Json/JsonUtilityBindings.h"
#include "Runtime/Mono/Json/ScriptObjectJson.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using MonoTestSupport::EngineImage;

// Opened once for the process. The engine image is asked for first, and without it the result
// stays null, which SetUp turns into a failure.
MonoImage* JsonImage()
{
    static MonoImage* image =
        EngineImage() != nullptr ? MonoTestSupport::OpenImage(ORVEX_JSON_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

// Stands in for the script-field serializer: moves the int field "a" of any
// class that has one, and records the kinds asked for.
std::string s_Kinds;
void TransferFieldA(TransferBase& stream, int32_t kind, MonoObject* object, MonoClass* klass)
{
    // Recorded before the field lookup, so a class without a field "a" is counted too.
    s_Kinds += std::to_string(kind) + " ";
    MonoClassField* field = g_MonoFunctions.mono_class_get_field_from_name(klass, "a");
    if (field == nullptr)
        return;
    int32_t value = 0;
    g_MonoFunctions.mono_field_get_value(object, field, &value);
    if (kind == kJsonWriteTransferKind)
        static_cast<JSONWrite&>(stream).Transfer(value, "a");
    else
    {
        // The kind tells which class the stream really is, so the cast relies on the caller
        // passing the matching one; anything other than the write kind is taken as a read.
        JSONRead& reader = static_cast<JSONRead&>(stream);
        reader.Transfer(value, "a");
        // Without this check a missing member would still be stored. With it, "{}" leaves the
        // field at the 5 its constructor gave it.
        if (reader.DidReadLastField())
            g_MonoFunctions.mono_field_set_value(object, field, &value);
    }
}

// A least command compiler: every instance field of the class through its
// table entry, arrays of one dimension through the element's entry.
void RunJsonCommands(TransferBase& stream, int32_t kind, MonoObject* object, MonoClass* klass)
{
    constexpr uint32_t kStaticField = 0x10;
    constexpr int kSingleDimensionArray = 0x1d;
    dynamic_array<JsonCommandEntry> table;
    if (kind == kJsonWriteTransferKind)
        BuildJsonWriteCommandTable(table);
    else
        BuildJsonReadCommandTable(table);
    // A null iterator starts the walk at the first field. Mono lists only the fields the class
    // itself declares, not those of its base classes.
    void* iterator = nullptr;
    while (MonoClassField* field = g_MonoFunctions.mono_class_get_fields(klass, &iterator))
    {
        // Static fields have no place inside the object, so adding their offset to it would point
        // at unrelated memory.
        if (g_MonoFunctions.mono_field_get_flags(field) & kStaticField)
            continue;
        MonoType* type = g_MonoFunctions.mono_field_get_type(field);
        MonoClass* fieldClass = g_MonoFunctions.mono_class_from_mono_type(type);
        char* storage = reinterpret_cast<char*>(object) + g_MonoFunctions.mono_field_get_offset(field);
        const char* name = g_MonoFunctions.mono_field_get_name(field);
        if (g_MonoFunctions.mono_type_get_type(type) == kSingleDimensionArray)
        {
            MonoClass* element = g_MonoFunctions.mono_class_get_element_class(fieldClass);
            // A field whose class has no table entry is passed over without a message.
            if (const JsonCommandEntry* entry = FindJsonCommandEntry(table, element))
            {
                // Binds to the slot inside the object and not to a copy of the pointer, so a read
                // command can put another array there, as when [1,2] becomes [3].
                MonoArray*& array = *reinterpret_cast<MonoArray**>(storage);
                uint32_t count = uint32_t(Scripting::GetArrayLength(array));
                entry->array(stream, array, count, element, name, entry->meta);
            }
        }
        else if (const JsonCommandEntry* entry = FindJsonCommandEntry(table, fieldClass))
            entry->value(stream, storage, fieldClass, name, entry->meta);
    }
}

class JsonUtilityTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(JsonImage(), nullptr);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        RegisterJsonUtilityInternalCalls();
        m_Driver = g_MonoFunctions.mono_class_from_name(JsonImage(), "JsonFixture", "Driver");
        m_Plain = g_MonoFunctions.mono_class_from_name(JsonImage(), "JsonFixture", "Plain");
        ASSERT_NE(m_Driver, nullptr);
        ASSERT_NE(m_Plain, nullptr);
        s_Kinds.clear();
    }

    void TearDown() override
    {
        // The transfer function is global state. It is cleared first, then scripting and the
        // object model go down in the reverse of the order they came up.
        JsonSerialization::SetManagedFieldTransfer(nullptr);
        CleanupScripting();
        StopObjectModel();
    }

    // The driver's static method, with a text argument when given.
    std::string Call(const char* method, const char* argument = nullptr)
    {
        // The argument count is part of the lookup, so a call without text finds only a method
        // that takes no parameters.
        MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(m_Driver, method, argument ? 1 : 0);
        EXPECT_NE(found, nullptr) << method;
        // EXPECT_NE does not stop the function, so the null method must be kept from the invoke
        // here.
        if (found == nullptr)
            return "";
        void* arguments[1] = {argument ? Scripting::NewStringUTF8(argument) : nullptr};
        // Mono hands a managed exception back through this pointer. The refusals tested below must
        // therefore be caught by the driver and returned as text, since an exception that gets
        // this far fails the test.
        MonoObject* exception = nullptr;
        MonoObject* result = g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return MonoTestSupport::Text(result);
    }

    // Reads the static counter of the Plain class; its difference over two calls tells how many
    // objects were constructed.
    int32_t Constructed() { return MonoTestSupport::GetStatic<int32_t>(m_Plain, "constructed"); }

    MonoClass* m_Driver = nullptr;
    MonoClass* m_Plain = nullptr;
};
} // namespace

TEST_F(JsonUtilityTest, ScriptObjectsConvertThroughTheFieldCommands)
{
    EXPECT_EQ(Call("Compact"), "{}") << "without the field serializer no field is moved";
    EXPECT_EQ(Call("OfNull"), "empty");

    JsonSerialization::SetManagedFieldTransfer(&TransferFieldA);
    EXPECT_EQ(Call("Compact"), "{\"a\":5}");
    EXPECT_EQ(Call("Pretty"), "{\n    \"a\": 5\n}");
    EXPECT_EQ(Call("OfScript"), "{\"a\":3}") << "script behaviours are no engine types";
    // One write for each of the last three calls; the first "Compact" ran before the function was
    // installed.
    EXPECT_EQ(s_Kinds, "8 8 8 ");

    s_Kinds.clear();
    const int32_t before = Constructed();
    EXPECT_EQ(Call("FromText", "{\"a\":7}"), "a=7");
    EXPECT_EQ(Call("FromText", "{}"), "a=5") << "a missing member keeps the constructor's value";
    EXPECT_EQ(Constructed(), before + 2);
    // The text "12" is converted for the int field. On the next line the JSON has no "a", so the
    // object keeps the 1 it already held.
    EXPECT_EQ(Call("Overwrite", "{\"a\":\"12\"}"), "a=12");
    EXPECT_EQ(Call("Overwrite", "{\"b\":2}"), "a=1");
    EXPECT_EQ(s_Kinds, "9 9 9 9 ");
}

TEST_F(JsonUtilityTest, RefusedTextAndEngineTypesRaiseArgumentExceptions)
{
    JsonSerialization::SetManagedFieldTransfer(&TransferFieldA);
    // The parser refuses the first two texts. The last two parse, but their root is not an object.
    const std::pair<const char*, const char*> cases[] = {
        {"", "ArgumentException: JSON parse error: The document is empty."},
        {"{} x", "ArgumentException: JSON parse error: The document root must not follow by other values."},
        {"[1,2]", "ArgumentException: JSON must represent an object type."},
        {"null", "ArgumentException: JSON must represent an object type."},
    };
    for (const auto& [json, expected] : cases)
    {
        EXPECT_EQ(Call("FromText", json), expected) << json;
        EXPECT_EQ(Call("Overwrite", json), expected) << json;
    }
    EXPECT_EQ(s_Kinds, "") << "nothing is read from refused text";
    // The driver joins the three messages with '|', in the order write, create, overwrite.
    EXPECT_EQ(Call("EngineTypes"), "ArgumentException: JsonUtility.ToJson does not support engine types.|"
                                   "ArgumentException: Cannot deserialize JSON to new instances of type 'GameObject.'|"
                                   "ArgumentException: Engine types cannot be overwritten from JSON outside of the "
                                   "Editor.");
}

TEST_F(JsonUtilityTest, FieldCommandsWriteAndReadTheManagedLayouts)
{
    JsonSerialization::SetManagedFieldTransfer(&RunJsonCommands);
    // The float 0.1 is widened to double before it is printed, hence the long digits, while the
    // double d stays 0.1. A char is written as its number, a null string as "" and a null object
    // as a pair of zero ids.
    EXPECT_EQ(Call("FieldsCompact"), "{\"a\":5,\"b\":true,\"f\":0.10000000149011612,\"s\":\"x\\t\",\"c\":65,\"l\":1,"
                                     "\"d\":0.1,\"by\":2,\"u\":7,\"ints\":[1,2],\"strs\":[\"p\",\"\"],"
                                     "\"flags\":[true,false],\"go\":{\"m_FileID\":0,\"m_PathID\":0}}");
    const std::string defaults = "5,True,100,x\t,65,1,100,2,7,[1 2 ],[p <null> ],[True False ],no object";
    // Both value arrays must be given here, because a missing one reads as empty. The string array
    // is left out and keeps its [p <null> ].
    EXPECT_EQ(Call("FieldsFromText", "{\"ints\":[1,2],\"flags\":[true,false]}"), defaults);
    // Mixed types are converted: "1" becomes True, the number 5 becomes the string 5, "-9" becomes
    // -9, and -1 in the unsigned field wraps to 4294967295.
    EXPECT_EQ(Call("FieldsFromText", "{\"b\":\"1\",\"c\":66,\"s\":5,\"l\":\"-9\",\"ints\":[3],\"strs\":[\"q\"],"
                                     "\"flags\":[1,0,true],\"u\":-1}"),
              "5,True,100,5,66,-9,100,2,4294967295,[3 ],[q ],[True False True ],no object");
    EXPECT_EQ(Call("FieldsFromText", "{\"b\":0,\"ints\":null,\"strs\":null}"),
              "5,False,100,x\t,65,1,100,2,7,[],[],[],no object")
        << "a missing value array becomes empty, a null string array too";
    {
        // A node of the wrong type differs from a missing one: each of the three logs once and
        // leaves its array as it was.
        LogCapture logs;
        EXPECT_EQ(Call("FieldsFromText", "{\"ints\":{\"a\":1},\"strs\":5,\"flags\":\"x\"}"),
                  "5,True,100,x\t,65,1,100,2,7,[1 2 ],[p <null> ],[True False ],no object");
        EXPECT_EQ(logs.Count("Unexpected node type."), 3);
    }

    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(gameObject, nullptr);
    const std::string reference =
        "{\"go\":{\"m_FileID\":" + std::to_string(gameObject->GetInstanceID()) + ",\"m_PathID\":0}}";
    // The object field is printed last, so whatever follows the final comma is its state.
    auto lastPart = [](const std::string& text) { return text.substr(text.rfind(',') + 1); };
    EXPECT_EQ(lastPart(Call("FieldsFromText", reference.c_str())), "object");
    // The same text is read again afterwards. Only the object behind the instance id has changed,
    // so the lookup of that id has to come back empty.
    DestroyAndFreeObject(gameObject);
    EXPECT_EQ(lastPart(Call("FieldsFromText", reference.c_str())), "no object")
        << "a reference to an object that is gone reads as null";
}
