#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Mono/Json/JsonFieldCommands.h"
#include "Bindings/JsonUtilityBindings.h"
#include "Runtime/Mono/Json/ScriptObjectJson.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using MonoTestSupport::EngineImage;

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
    s_Kinds += std::to_string(kind) + " ";
    MonoClassField* field = g_MonoFunctions.mono_class_get_field_from_name(klass, "a");
    if (field == nullptr)
        return;
    int32_t value = 0;
    g_MonoFunctions.mono_field_get_value(object, field, &value);
    if (kind == kScriptTransferJsonWrite)
        static_cast<JSONWrite&>(stream).Transfer(value, "a");
    else
    {
        JSONRead& reader = static_cast<JSONRead&>(stream);
        reader.Transfer(value, "a");
        if (reader.DidReadLastField())
            g_MonoFunctions.mono_field_set_value(object, field, &value);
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
        m_Installed = JsonSerialization::GetManagedFieldTransfer();
        ASSERT_NE(m_Installed, nullptr) << "scripting start-up installs the script-field serializer's transfer";
    }

    void TearDown() override
    {
        CleanupScripting();
        EXPECT_EQ(JsonSerialization::GetManagedFieldTransfer(), nullptr);
        StopObjectModel();
    }

    // The driver's static method, with a text argument when given.
    std::string Call(const char* method, const char* argument = nullptr)
    {
        MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(m_Driver, method, argument ? 1 : 0);
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return "";
        void* arguments[1] = {argument ? Scripting::NewStringUTF8(argument) : nullptr};
        MonoObject* exception = nullptr;
        MonoObject* result = g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return MonoTestSupport::Text(result);
    }

    int32_t Constructed() { return MonoTestSupport::GetStatic<int32_t>(m_Plain, "constructed"); }

    MonoClass* Class(const char* name)
    {
        return g_MonoFunctions.mono_class_from_name(JsonImage(), "JsonFixture", name);
    }
    MonoObject* New(const char* name) { return NewScriptObjectWithConstructor(Class(name)); }

    static MonoClassField* Field(MonoObject* object, const char* name)
    {
        MonoClassField* field =
            g_MonoFunctions.mono_class_get_field_from_name(g_MonoFunctions.mono_object_get_class(object), name);
        EXPECT_NE(field, nullptr) << name;
        return field;
    }
    static MonoObject* Ref(MonoObject* object, const char* name)
    {
        MonoObject* value = nullptr;
        g_MonoFunctions.mono_field_get_value(object, Field(object, name), &value);
        return value;
    }
    static void SetRef(MonoObject* object, const char* name, MonoObject* value)
    {
        g_MonoFunctions.mono_field_set_value(object, Field(object, name), value);
    }

    static std::string ToJson(MonoObject* object, TransferFlags flags = kNoTransferInstructionFlags)
    {
        CoreString text;
        JsonSerialization::ToJson(object, text, false, flags);
        return text.c_str();
    }
    static void Overwrite(MonoObject* object, const std::string& json,
                          TransferFlags flags = kNoTransferInstructionFlags)
    {
        CoreString text(json.c_str());
        CoreString error;
        EXPECT_TRUE(JsonSerialization::FromJsonOverwrite(text, object, error, flags)) << error.c_str();
    }

    // A native value's member as the writer renders it: "name":{...}.
    template<class T>
    static std::string MemberForm(T& value, const char* name)
    {
        JSONWrite writer(kNoTransferInstructionFlags);
        writer.Transfer(value, name);
        CoreString text;
        writer.OutputToString(text, false);
        const std::string rendered = text.c_str();
        return rendered.substr(1, rendered.size() - 2);
    }

    static int Count(const std::string& text, char c) { return int(std::count(text.begin(), text.end(), c)); }

    MonoClass* m_Driver = nullptr;
    MonoClass* m_Plain = nullptr;
    JsonSerialization::ManagedFieldTransfer m_Installed = nullptr;
};
} // namespace

TEST_F(JsonUtilityTest, ScriptObjectsConvertThroughTheFieldCommands)
{
    JsonSerialization::SetManagedFieldTransfer(nullptr);
    EXPECT_EQ(Call("Compact"), "{}") << "without the field serializer no field is moved";
    EXPECT_EQ(Call("OfNull"), "empty");

    JsonSerialization::SetManagedFieldTransfer(&TransferFieldA);
    EXPECT_EQ(Call("Compact"), "{\"a\":5}");
    EXPECT_EQ(Call("Pretty"), "{\n    \"a\": 5\n}");
    EXPECT_EQ(Call("OfScript"), "{\"a\":3}") << "script behaviours are no engine types";
    EXPECT_EQ(s_Kinds, "8 8 8 ");

    s_Kinds.clear();
    const int32_t before = Constructed();
    EXPECT_EQ(Call("FromText", "{\"a\":7}"), "a=7");
    EXPECT_EQ(Call("FromText", "{}"), "a=5") << "a missing member keeps the constructor's value";
    EXPECT_EQ(Constructed(), before + 2);
    EXPECT_EQ(Call("Overwrite", "{\"a\":\"12\"}"), "a=12");
    EXPECT_EQ(Call("Overwrite", "{\"b\":2}"), "a=1");
    EXPECT_EQ(s_Kinds, "9 9 9 9 ");
}

TEST_F(JsonUtilityTest, RefusedTextAndEngineTypesRaiseArgumentExceptions)
{
    JsonSerialization::SetManagedFieldTransfer(&TransferFieldA);
    const std::pair<const char*, const char*> cases[] = {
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
    // No text reads nothing: no object, the overwritten one unchanged.
    EXPECT_EQ(Call("FromText", ""), "null");
    EXPECT_EQ(Call("Overwrite", ""), "a=1");
    EXPECT_EQ(Call("ScriptTypes"), "{\"a\":0}|"
                                   "ArgumentException: Cannot deserialize JSON to new instances of type 'Script.'|"
                                   "ArgumentException: Cannot deserialize JSON to new instances of type 'Shape.'|"
                                   "True|True");
    EXPECT_EQ(Call("EngineTypes"), "ArgumentException: JsonUtility.ToJson does not support engine types.|"
                                   "ArgumentException: Cannot deserialize JSON to new instances of type 'GameObject.'|"
                                   "ArgumentException: Engine types cannot be overwritten from JSON outside of the "
                                   "Editor.");
}

TEST_F(JsonUtilityTest, FieldCommandsWriteAndReadTheManagedLayouts)
{
    EXPECT_EQ(Call("FieldsCompact"), "{\"a\":5,\"b\":true,\"f\":0.10000000149011612,\"s\":\"x\\t\",\"c\":65,\"l\":1,"
                                     "\"d\":0.1,\"by\":2,\"u\":7,\"ints\":[1,2],\"strs\":[\"p\",\"\"],"
                                     "\"flags\":[true,false],\"go\":{\"m_FileID\":0,\"m_PathID\":0}}");
    const std::string defaults = "5,True,100,x\t,65,1,100,2,7,[1 2 ],[p <null> ],[True False ],no object";
    EXPECT_EQ(Call("FieldsFromText", "{\"ints\":[1,2],\"flags\":[true,false]}"), defaults);
    EXPECT_EQ(Call("FieldsFromText", "{\"b\":\"1\",\"c\":66,\"s\":5,\"l\":\"-9\",\"ints\":[3],\"strs\":[\"q\"],"
                                     "\"flags\":[1,0,true],\"u\":-1}"),
              "5,True,100,5,66,-9,100,2,4294967295,[3 ],[q ],[True False True ],no object");
    EXPECT_EQ(Call("FieldsFromText", "{\"b\":0,\"ints\":null,\"strs\":null}"),
              "5,False,100,x\t,65,1,100,2,7,[],[],[],no object")
        << "a missing value array becomes empty, a null string array too";
    {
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
    auto lastPart = [](const std::string& text) { return text.substr(text.rfind(',') + 1); };
    EXPECT_EQ(lastPart(Call("FieldsFromText", reference.c_str())), "object");
    DestroyAndFreeObject(gameObject);
    EXPECT_EQ(lastPart(Call("FieldsFromText", reference.c_str())), "no object")
        << "a reference to an object that is gone reads as null";
}

TEST_F(JsonUtilityTest, CompactFormOfASimpleObjectRoundTrips)
{
    MonoObject* simple = New("Simple");
    const std::string json = ToJson(simple);
    EXPECT_EQ(json, "{\"a\":5,\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"b\":true}");
    CoreString pretty;
    JsonSerialization::ToJson(simple, pretty, true, kNoTransferInstructionFlags);
    EXPECT_STREQ(pretty.c_str(), "{\n    \"a\": 5,\n    \"v\": {\n        \"x\": 1.0,\n        \"y\": 2.0,\n        "
                                 "\"z\": 3.0\n    },\n    \"b\": true\n}");
    MonoObject* other = New("Simple");
    Overwrite(other, "{\"a\":-2,\"v\":{\"y\":7},\"b\":false}");
    EXPECT_EQ(ToJson(other), "{\"a\":-2,\"v\":{\"x\":1.0,\"y\":7.0,\"z\":3.0},\"b\":false}");
    Overwrite(other, json);
    EXPECT_EQ(ToJson(other), json);
}

TEST_F(JsonUtilityTest, ManagedFieldsAreWrittenInTheirForms)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(gameObject, nullptr);
    MonoObject* managed = New("Managed");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(gameObject);
    SetRef(managed, "target", wrapper);
    MonoArray* targets = Scripting::NewArray(g_MonoFunctions.mono_object_get_class(wrapper), 2);
    Scripting::SetArrayElementObject(targets, 0, wrapper);
    SetRef(managed, "targets", reinterpret_cast<MonoObject*>(targets));
    Gradient freshGradient;
    GUIStyle freshStyle;
    const std::string json = ToJson(managed);
    const std::string expected[] = {
        "{\"c\":65,",
        "\"flag\":false,",
        "\"points\":[{\"x\":1.0,\"y\":2.0,\"z\":3.0}],",
        "\"numbers\":[],",
        "\"filled\":[3,4],",
        "," + MemberForm(freshGradient, "gradient") + ",",
        "\"offset\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0},",
        "\"target\":{\"m_FileID\":" + std::to_string(gameObject->GetInstanceID()) + ",\"m_PathID\":0},",
        "\"leaf\":{\"n\":1},",
        "\"leaves\":[],",
        "\"point\":{\"x\":0,\"y\":0.0},",
        "\"pointList\":[],",
        "\"mode\":4,",
        "\"words\":[],",
        "\"gradients\":[],",
        "\"offsets\":[],",
        "\"targets\":[{\"m_FileID\":" + std::to_string(gameObject->GetInstanceID()) +
            ",\"m_PathID\":0},{\"m_FileID\":0,\"m_PathID\":0}],",
        "," + MemberForm(freshStyle, "style") + "}",
    };
    for (const std::string& member : expected)
        EXPECT_NE(json.find(member), std::string::npos) << member << "\nin " << json;
    EXPECT_EQ(Ref(managed, "gradient"), nullptr) << "a null wrapper is written as a fresh value and stays null";
    EXPECT_EQ(Ref(managed, "numbers"), nullptr) << "a null list is written as [] and stays null";
    EXPECT_NE(Ref(managed, "leaf"), nullptr) << "a null nested class holds a fresh instance after writing";

    MonoObject* back = New("Managed");
    Overwrite(back, json);
    EXPECT_EQ(Ref(back, "target"), wrapper);
    MonoArray* readTargets = reinterpret_cast<MonoArray*>(Ref(back, "targets"));
    ASSERT_EQ(Scripting::GetArrayLength(readTargets), 2u);
    EXPECT_EQ(Scripting::GetArrayElementObject(readTargets, 0), wrapper);
    EXPECT_EQ(Scripting::GetArrayElementObject(readTargets, 1), nullptr);
    EXPECT_EQ(ToJson(back), json);
    DestroyAndFreeObject(gameObject);
}

TEST_F(JsonUtilityTest, ManagedFieldsAreReadFromTheirForms)
{
    Gradient freshGradient;
    Gradient modeOne;
    modeOne.m_Mode = 1;
    AnimationCurve postOne;
    postOne.m_PostInfinity = 1;
    // Each case reads `before` and then `json` into a new object; its text
    // then holds `expected`.
    struct Case
    {
        const char* before;
        const char* json;
        std::string expected;
    };
    const Case cases[] = {
        {"", "{\"flag\":true}", "\"flag\":true"},
        {"", "{\"flag\":1}", "\"flag\":true"},
        {"", "{\"flag\":\"1\"}", "\"flag\":true"},
        {"", "{\"c\":66}", "\"c\":66"},
        {"", "{}", "\"points\":[]"},
        {"", "{\"points\":null}", "\"points\":[]"},
        {"", "{\"points\":[{\"x\":4},{\"z\":\"2.5\"}]}",
         "\"points\":[{\"x\":4.0,\"y\":0.0,\"z\":0.0},{\"x\":0.0,\"y\":0.0,\"z\":2.5}]"},
        {"", "{\"points\":5}", "\"points\":[{\"x\":1.0,\"y\":2.0,\"z\":3.0}]"},
        {"", "{\"numbers\":[1,2]}", "\"numbers\":[1,2]"},
        {"", "{\"filled\":[7]}", "\"filled\":[7]"},
        {"", "{\"filled\":{}}", "\"filled\":[3,4]"},
        {"{\"gradient\":{\"m_Mode\":2,\"ctime1\":100}}", "{\"gradient\":{\"m_Mode\":1}}",
         MemberForm(modeOne, "gradient")},
        {"{\"curve\":{\"m_PreInfinity\":1}}", "{\"curve\":{\"m_PostInfinity\":1}}", MemberForm(postOne, "curve")},
        {"", "{\"offset\":{\"m_Top\":3}}", "\"offset\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":3,\"m_Bottom\":0}"},
        {"", "{\"leaves\":[{\"n\":7},{}]}", "\"leaves\":[{\"n\":7},{\"n\":1}]"},
        {"{\"leaves\":[{}]}", "{\"leaves\":null}", "\"leaves\":[]"},
        {"{\"leaves\":[{}]}", "{\"leaves\":5}", "\"leaves\":[{\"n\":1}]"},
        {"", "{\"leaf\":{\"n\":\"9\"}}", "\"leaf\":{\"n\":9}"},
        {"", "{\"point\":{\"x\":3}}", "\"point\":{\"x\":3,\"y\":0.0}"},
        {"", "{\"pointList\":[{\"x\":1},{\"y\":2}]}", "\"pointList\":[{\"x\":1,\"y\":0.0},{\"x\":0,\"y\":2.0}]"},
        {"", "{\"mode\":0}", "\"mode\":0"},
        {"", "{\"words\":[\"p\",5]}", "\"words\":[\"p\",\"5\"]"},
        {"{\"words\":[\"p\"]}", "{}", "\"words\":[\"p\"]"},
        {"", "{\"gradients\":[{\"m_Mode\":1},{}]}",
         "\"gradients\":[" + MemberForm(modeOne, "x").substr(4) + "," + MemberForm(freshGradient, "x").substr(4) + "]"},
        {"{\"gradients\":[{}]}", "{\"gradients\":{}}",
         "\"gradients\":[" + MemberForm(freshGradient, "x").substr(4) + "]"},
        {"", "{\"offsets\":[{\"m_Left\":2}]}", "\"offsets\":[{\"m_Left\":2,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0}]"},
        {"", "{\"style\":{\"m_Name\":\"box\"}}", "\"style\":{\"m_Name\":\"box\",\"m_Normal\":{\"m_Background\":{"},
    };
    for (const Case& c : cases)
    {
        MonoObject* managed = New("Managed");
        if (c.before[0] != 0)
            Overwrite(managed, c.before);
        Overwrite(managed, c.json);
        const std::string json = ToJson(managed);
        EXPECT_NE(json.find(c.expected), std::string::npos) << c.json << " gives\n" << json;
    }

    LogCapture logs;
    MonoObject* managed = New("Managed");
    Overwrite(managed, "{\"filled\":{},\"leaves\":5,\"words\":true,\"points\":\"x\"}");
    EXPECT_EQ(logs.Count("Unexpected node type."), 4);
    MonoObject* fresh = New("Managed");
    Overwrite(fresh, "{}");
    EXPECT_NE(Ref(fresh, "leaf"), nullptr) << "a null nested class holds a fresh instance after reading";
    EXPECT_EQ(Ref(fresh, "gradient"), nullptr) << "a missing wrapper member changes nothing";

    // A read style is told so, once per read.
    Overwrite(fresh, "{\"style\":{\"m_FontSize\":3}}");
    MonoObject* style = Ref(fresh, "style");
    ASSERT_NE(style, nullptr);
    int32_t deserialized = 0;
    g_MonoFunctions.mono_field_get_value(style, Field(style, "m_DeserializedCount"), &deserialized);
    EXPECT_EQ(deserialized, 1);
    EXPECT_EQ(ScriptWrapperNative<GUIStyle>(style)->fontSize, 3);
}

TEST_F(JsonUtilityTest, SerializationCallbacksRunOncePerConversionAndNotWhenCloning)
{
    struct Case
    {
        bool writing;
        TransferFlags flags;
        int32_t before;
        int32_t after;
    };
    const Case cases[] = {
        {true, kNoTransferInstructionFlags, 1, 0},
        {false, kNoTransferInstructionFlags, 0, 1},
        {true, kTransferClone, 0, 0},
        {false, kTransferClone, 0, 0},
    };
    for (const Case& c : cases)
    {
        MonoObject* object = New("Callbacks");
        int32_t zero = 0;
        for (const char* name : {"Callbacks", "CallbackChild"})
        {
            MonoTestSupport::SetStatic(Class(name), "before", &zero);
            MonoTestSupport::SetStatic(Class(name), "after", &zero);
        }
        if (c.writing)
            EXPECT_EQ(ToJson(object, c.flags), "{\"value\":1,\"child\":{\"value\":2}}");
        else
            Overwrite(object, "{\"value\":3,\"child\":{\"value\":4}}", c.flags);
        for (const char* name : {"Callbacks", "CallbackChild"})
        {
            EXPECT_EQ(MonoTestSupport::GetStatic<int32_t>(Class(name), "before"), c.before)
                << name << (c.writing ? " writing" : " reading") << " flags " << c.flags;
            EXPECT_EQ(MonoTestSupport::GetStatic<int32_t>(Class(name), "after"), c.after)
                << name << (c.writing ? " writing" : " reading") << " flags " << c.flags;
        }
    }
}

TEST_F(JsonUtilityTest, DepthLimitEndsACompositionCycle)
{
    LogCapture logs;
    MonoObject* chain = New("ChainA");
    const std::string json = ToJson(chain);
    EXPECT_EQ(Count(json, '{'), 9) << json;
    MonoObject* other = New("ChainA");
    Overwrite(other, json);
    EXPECT_EQ(ToJson(other), json);
    EXPECT_EQ(logs.Count("Serialization depth limit 7 exceeded"), 1) << "the class's lists are built once";
}

TEST_F(JsonUtilityTest, EveryFieldTakesEveryNodeKindAndRoundTripsAfterwards)
{
    const char* const fields[] = {"c",      "flag",      "points",  "numbers", "filled", "gradient",  "curve",
                                  "offset", "target",    "leaf",    "leaves",  "point",  "pointList", "mode",
                                  "words",  "gradients", "offsets", "targets", "style"};
    const char* const values[] = {"5",
                                  "-1e300",
                                  "NaN",
                                  "\"x\"",
                                  "null",
                                  "true",
                                  "[]",
                                  "[1,{},null,\"s\",[2]]",
                                  "{}",
                                  "{\"n\":[{}]}",
                                  "[{\"m_Mode\":\"2\"},7]"};
    LogCapture logs;
    for (const char* field : fields)
        for (const char* value : values)
        {
            const std::string json = std::string("{\"") + field + "\":" + value + "}";
            MonoObject* managed = New("Managed");
            Overwrite(managed, json);
            const std::string written = ToJson(managed);
            MonoObject* again = New("Managed");
            Overwrite(again, written);
            EXPECT_EQ(ToJson(again), written) << json;
        }
}
