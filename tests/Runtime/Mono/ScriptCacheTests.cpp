#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"
#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
MonoImage* CacheImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_SCRIPT_CACHE_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

MonoClass* CacheClass(const char* name)
{
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(CacheImage(), "CacheFixture", name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

int32_t MessageSlot(const char* name)
{
    ScriptMessageList& messages = GetMessageList();
    for (uint32_t i = 0; i < messages.Size(); ++i)
    {
        if (std::string(messages[i]->GetName()) == name)
            return kScriptFixedSlotCount + messages[i]->GetMessageIndex();
    }
    ADD_FAILURE() << "no message " << name;
    return -1;
}

const char* SlotMethodName(const MonoScriptCache& cache, int32_t slot)
{
    ScriptingMethod method = cache.GetMethod(slot);
    return method ? g_MonoFunctions.mono_method_get_name(method.method) : nullptr;
}

// The logged texts without the line ends the log adds.
std::vector<std::string> Texts(const LogCapture& log)
{
    std::vector<std::string> texts = log.Get();
    for (std::string& text : texts)
    {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
    }
    return texts;
}

std::string ClassOfSlot(const MonoScriptCache& cache, int32_t slot)
{
    ScriptingMethod method = cache.GetMethod(slot);
    return method ? g_MonoFunctions.mono_class_get_name(g_MonoFunctions.mono_method_get_class(method.method)) : "";
}
} // namespace

class ScriptCacheTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(CacheImage(), nullptr);
        StartObjectModel();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
        InstallPlayerWiringEntry("playerloop");
        m_Manager = MonoTestSupport::MakeMonoManager();
    }

    void TearDown() override
    {
        std::vector<Object*> scripts;
        Object::FindObjectsOfType(TextAsset::GetTypeStatic(), scripts);
        for (Object* script : scripts)
            DestroyObjectHighLevel(script, true);
        DestroyObjectHighLevel(m_Manager, true);
        UninstallPlayerWiringEntry("playerloop");
        CleanupScripting();
        StopObjectModel();
    }

    // A cache outside the manager's map; the caller releases it.
    static MonoScriptCache* Build(const char* className)
    {
        return MonoScriptCache::Create(CacheClass(className), nullptr, 0);
    }

    MonoManager* m_Manager = nullptr;
};

TEST_F(ScriptCacheTest, ClassKindsGiveTheirScriptTypeAndOnlyScriptsGetMethods)
{
    const struct
    {
        const char* className;
        int32_t scriptType;
    } cases[] = {
        {"PlainStart", kScriptTypeMonoBehaviour}, {"Data", kScriptTypeScriptableObject},
        {"Plain", kScriptTypeNotInherited},       {"Abstract", kScriptTypeClassIsAbstract},
        {"IScript", kScriptTypeClassIsAbstract},  {"Generic`1", kScriptTypeClassIsGeneric},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        MonoScriptCache* cache = Build(c.className);
        EXPECT_EQ(cache->scriptType, c.scriptType) << c.className;
        EXPECT_EQ(cache->methods.empty(), c.scriptType < 0) << c.className;
        cache->Release();
    }
    MonoScriptCache* missing = MonoScriptCache::Create(nullptr, nullptr, 0);
    EXPECT_EQ(missing->scriptType, kScriptTypeClassNotFound);
    missing->Release();
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(ScriptCacheTest, FixedSlotsTakeMethodsByTheirRules)
{
    const struct
    {
        const char* className;
        int32_t slot;
        const char* method; // null: empty
        const char* declaringClass;
    } cases[] = {
        // A coroutine Start fills only the coroutine slot; a plain one both.
        {"CoroutineStart", kScriptSlotStart, nullptr, ""},
        {"CoroutineStart", kScriptSlotStartCoroutine, "Start", "CoroutineStart"},
        {"PlainStart", kScriptSlotStart, "Start", "PlainStart"},
        {"PlainStart", kScriptSlotStartCoroutine, "Start", "PlainStart"},
        {"PlainStart", kScriptSlotAwake, "Awake", "PlainStart"},
        {"PlainStart", kScriptSlotUpdate, nullptr, ""},
        // The derived Update hides the base's; a static one is ignored; an
        // inherited private one is still found.
        {"DerivedMover", kScriptSlotUpdate, "Update", "DerivedMover"},
        {"DerivedMover", kScriptSlotLateUpdate, nullptr, ""},
        {"DerivedMover", kScriptSlotFixedUpdate, "FixedUpdate", "BaseMover"},
        {"Data", kScriptSlotEnable, "OnEnable", "Data"},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        MonoScriptCache* cache = Build(c.className);
        if (c.method == nullptr)
            EXPECT_EQ(SlotMethodName(*cache, c.slot), nullptr) << c.className << " slot " << c.slot;
        else
        {
            EXPECT_STREQ(SlotMethodName(*cache, c.slot), c.method) << c.className << " slot " << c.slot;
            EXPECT_EQ(ClassOfSlot(*cache, c.slot), c.declaringClass) << c.className;
        }
        cache->Release();
    }
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(ScriptCacheTest, RejectedMethodsAreLoggedAndLeftOut)
{
    LogCapture log;
    MonoScriptCache* bad = Build("BadUpdates");
    EXPECT_FALSE(bad->GetMethod(kScriptSlotUpdate));
    EXPECT_FALSE(bad->GetMethod(kScriptSlotLateUpdate));
    bad->Release();
    MonoScriptCache* view = Build("ThreeParameterView");
    EXPECT_FALSE(view->GetMethod(kScriptSlotSerializeNetworkView));
    view->Release();
    EXPECT_EQ(Texts(log), (std::vector<std::string>{
                              "Script error (BadUpdates): Update() can not take parameters.",
                              "Script error (BadUpdates): LateUpdate() can not be a coroutine.",
                              "Script error (ThreeParameterView): OnSerializeNetworkView.\nThe function must have "
                              "exactly 2 parameters.\nThe function will be ignored.",
                          }));
}

TEST_F(ScriptCacheTest, MessageMethodsAreCheckedAgainstTheirParameterType)
{
    LogCapture log;
    MonoScriptCache* cache = Build("Messages");
    // The int message takes the corlib Int32 once the manager pairs it; the
    // message system's own table pairs it after the type tables are built.
    m_Manager->RebuildTypeClassTables();
    MonoScriptCache* rebuilt = Build("Messages");
    EXPECT_STREQ(SlotMethodName(*rebuilt, MessageSlot("OnLevelWasLoaded")), "OnLevelWasLoaded");
    EXPECT_STREQ(SlotMethodName(*rebuilt, MessageSlot("OnJointBreak")), "OnJointBreak");
    EXPECT_STREQ(SlotMethodName(*rebuilt, MessageSlot("OnTransformParentChanged")), "OnTransformParentChanged");
    EXPECT_EQ(SlotMethodName(*rebuilt, MessageSlot("OnBecameVisible")), nullptr);
    EXPECT_EQ(SlotMethodName(*rebuilt, MessageSlot("OnConnectedToServer")), nullptr);
    cache->Release();
    rebuilt->Release();

    const std::string deprecated =
        "OnLevelWasLoaded was found on Messages\nThis message has been deprecated and will be removed in a later "
        "version of Orvex.\nAdd a delegate to SceneManager.sceneLoaded instead to get notifications after scene "
        "loading has completed";
    EXPECT_EQ(log.Count(deprecated), 2);
    EXPECT_EQ(log.Count("Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will "
                        "be ignored."),
              2);
    EXPECT_EQ(log.Count("Script error: OnConnectedToServer\nThe message must have 0 or 1 parameters.\nThe message "
                        "will be ignored."),
              2);
    // Before the tables pair Int32 with the int type, the int parameter is refused.
    EXPECT_EQ(log.Count("Script error: OnLevelWasLoaded\nThis message parameter has to be of type: int\nThe "
                        "message will be ignored."),
              1);
}

TEST_F(ScriptCacheTest, ManagerMapSharesOneCachePerClassUntilOnlyTheMapHoldsIt)
{
    MonoClass* klass = CacheClass("PlainStart");
    MonoScriptCache* first = MonoScriptCache::GetOrCreate(klass, false, nullptr, 0);
    first->Retain();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
    MonoScriptCache* second = MonoScriptCache::GetOrCreate(klass, false, nullptr, 7);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->executionOrder, 7);
    second->Retain();
    EXPECT_EQ(first->refCount.load(), 3);
    second->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
    // The last holder besides the map: the map's entry goes too.
    first->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
}

// A cache made outside the map (as before the manager existed) that enters it
// later: the map holds a reference of its own, so the maker's reference stays
// valid after the other holder lets go, and the map's entry goes with the last
// holder.
TEST_F(ScriptCacheTest, ACacheMadeOutsideTheMapGetsAReferenceOfTheMapsOwnWhenItEnters)
{
    MonoScriptCache* made = Build("PlainStart");
    ASSERT_EQ(made->refCount.load(), 1);
    made->Retain();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
    EXPECT_EQ(made->refCount.load(), 3);
    made->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
    EXPECT_EQ(made->refCount.load(), 2);
    EXPECT_EQ(made->scriptType, kScriptTypeMonoBehaviour) << "still alive";
    made->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 0u);
}

TEST_F(ScriptCacheTest, DefaultExecutionOrderComesFromTheClassAttribute)
{
    MonoScriptCache* early = Build("Early");
    EXPECT_EQ(early->executionOrder, -10);
    early->Release();
    MonoScriptCache* given = MonoScriptCache::Create(CacheClass("Early"), nullptr, 3);
    EXPECT_EQ(given->executionOrder, 3);
    given->Release();
}

TEST_F(ScriptCacheTest, ScriptsResolveThroughTheManagerAndKeepACacheForMissingClasses)
{
    MonoScript* script = MonoScript::CreateForClass(CacheClass("PlainStart"));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeMonoBehaviour);
    EXPECT_EQ(std::string(script->GetAssemblyName().c_str()), "OrvexScriptCacheFixture.dll");
    EXPECT_EQ(std::string(script->GetScriptFullClassName().c_str()), "CacheFixture.PlainStart");
    EXPECT_EQ(m_Manager->FindScript(CacheClass("PlainStart")), script);

    // Renamed to a class that does not exist: the old cache is dropped (the
    // map held it with the script alone) and the new one carries the code.
    script->SetScriptNames("Missing", "CacheFixture", "OrvexScriptCacheFixture.dll");
    script->Rebuild();
    EXPECT_EQ(script->GetScriptType(), kScriptTypeClassNotFound);
    EXPECT_EQ(script->GetClass(), nullptr);
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), 1u);
}

TEST_F(ScriptCacheTest, ScriptListLookupsFindTheFirstMatch)
{
    MonoScript* plain = MonoScript::CreateForClass(CacheClass("PlainStart"));
    MonoScript* nested = MonoScript::CreateForClass(CacheClass("Early"));
    nested->SetScriptNames("Early", "Cache.Fixture", "OrvexScriptCacheFixture.dll");
    const MonoScript::ScriptList& scripts = m_Manager->GetScripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(MonoScript::FindByClassName(scripts, "PlainStart"), plain);
    EXPECT_EQ(MonoScript::FindByFullName(scripts, "CacheFixture.PlainStart"), plain);
    // Three parts: the last is the class, the first two the namespace.
    EXPECT_EQ(MonoScript::FindByFullName(scripts, "Cache.Fixture.Early"), nested);
    EXPECT_EQ(MonoScript::FindByFullName(scripts, "Fixture.Early"), nullptr);
    EXPECT_EQ(MonoScript::FindByNamespaceAndName(scripts, "PlainStart", "Other"), nullptr);
    EXPECT_EQ(MonoScript::FindByClass(scripts, CacheClass("Early")), nested);
    EXPECT_EQ(MonoScript::FindByClass(scripts, CacheClass("Data")), nullptr);
}

TEST_F(ScriptCacheTest, TextKeepsValidUTF8AndOnlyLowBytesOfInvalidText)
{
    const struct
    {
        const char* text;
        bool skipCheck;
        const char* kept;
    } cases[] = {
        {"caf\xc3\xa9 na\xc3\xafve", false, "caf\xc3\xa9 na\xc3\xafve"},
        {"ab\xff\x7f"
         "c\xc3",
         false, "abc"},
        {"ab\xff\x7f"
         "c\xc3",
         true,
         "ab\xff\x7f"
         "c\xc3"},
    };
    for (const auto& c : cases)
    {
        TextAsset* asset = static_cast<TextAsset*>(
            Object::Produce(&TextAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        EXPECT_TRUE(asset->SetScriptText(CoreString(c.text), c.skipCheck));
        EXPECT_EQ(std::string(asset->GetText().c_str()), c.kept) << c.text;
        EXPECT_EQ(asset->GetScriptClassName().size(), 0u);
    }
}

namespace
{
int32_t NativeInstanceId(MonoObject* target)
{
    Object* object = Bindings::GetRef<Object>(target);
    return object != nullptr ? object->GetInstanceID() : 0;
}

MonoString* Echo(MonoString* text)
{
    Bindings::StringArgument argument(text);
    return Bindings::NewString(argument.IsNull() ? CoreString("<null>") : argument.Get());
}

std::string CallProbe(const char* method, MonoObject* argument)
{
    ManagedMethodCall call(
        Scripting::MakeMethod(MonoTestSupport::FindMethod(CacheImage(), "CacheFixture", "BindingProbe", method, 1)));
    call.AddObject(argument);
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    return exception == nullptr ? MonoTestSupport::Text(result) : "exception";
}
} // namespace

TEST_F(ScriptCacheTest, BindingsReachTheNativeObjectOrRaiseAndPassStrings)
{
    Scripting::RegisterInternalCall("CacheFixture.BindingProbe::NativeInstanceId",
                                    reinterpret_cast<const void*>(&NativeInstanceId));
    Scripting::RegisterInternalCall("CacheFixture.BindingProbe::Echo", reinterpret_cast<const void*>(&Echo));

    TextAsset* asset = static_cast<TextAsset*>(
        Object::Produce(&TextAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(asset);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(CallProbe("IdOf", wrapper), std::to_string(asset->GetInstanceID()));
    // A destroyed object's wrapper has no native pointer left.
    Scripting::SetWrapperNativePointer(wrapper, nullptr);
    EXPECT_EQ(CallProbe("IdOf", wrapper), "NullReferenceException");
    EXPECT_EQ(CallProbe("IdOf", nullptr), "NullReferenceException");
    Scripting::SetWrapperNativePointer(wrapper, asset);

    MonoObject* text = reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8("caf\xc3\xa9"));
    EXPECT_EQ(CallProbe("EchoTwice", text), "caf\xc3\xa9|caf\xc3\xa9");
    EXPECT_EQ(CallProbe("EchoTwice", nullptr), "<null>|<null>");
}

// The registered names are kept apart from the texts they came in: a class's
// bindings come through one reused buffer, and a name longer than the store's
// blocks still goes in whole. Each distinct name counts once.
TEST_F(ScriptCacheTest, RegisteredInternalCallNamesAreKeptOnceEach)
{
    const void* function = reinterpret_cast<const void*>(&Echo);
    const ObjectBindingSupport::BindingEntry entries[] = {{"First", function}, {"Second", function}, {"Third", function}};
    const std::string longName = "CacheFixture.NamesProbe::" + std::string(70000, 'x');
    const size_t before = Scripting::GetRegisteredInternalCallCount();

    ObjectBindingSupport::RegisterBindings("CacheFixture.NamesProbe", entries);
    Scripting::RegisterInternalCall("CacheFixture.NamesProbe::Second", function);
    Scripting::RegisterInternalCall(longName.c_str(), function);

    EXPECT_EQ(Scripting::GetRegisteredInternalCallCount() - before, 4u);
    for (const char* name : {"CacheFixture.NamesProbe::First", "CacheFixture.NamesProbe::Second",
                             "CacheFixture.NamesProbe::Third"})
        EXPECT_TRUE(Scripting::IsInternalCallRegistered(name)) << name;
    EXPECT_TRUE(Scripting::IsInternalCallRegistered(longName.c_str()));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered("CacheFixture.NamesProbe::Thir"));
    EXPECT_FALSE(Scripting::IsInternalCallRegistered(longName.substr(0, longName.size() - 1).c_str()));
}

TEST_F(ScriptCacheTest, BehavioursAnswerTheirScriptsOrderAndFullNameThroughTheHooks)
{
    InstallScriptCacheHooks();
    MonoScript* early = MonoScript::CreateForClass(CacheClass("Early"));
    MonoScript* plain = MonoScript::CreateForClass(CacheClass("PlainStart"));
    std::vector<MonoBehaviour*> behaviours;
    for (MonoScript* script : {early, plain})
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        behaviour->SetScript(script);
        behaviours.push_back(behaviour);
    }
    const ClassOrderTable& table = GetClassOrderTable();
    EXPECT_EQ(table.GetOrderOfTyped(behaviours[0]->GetInstanceID(), MonoBehaviour::GetTypeStatic()), -10);
    EXPECT_EQ(table.GetOrderOfTyped(behaviours[1]->GetInstanceID(), MonoBehaviour::GetTypeStatic()), 0);
    CoreString name;
    ASSERT_TRUE(GetScriptLayoutHooks().getScriptFullClassName(*behaviours[0], name));
    EXPECT_STREQ(name.c_str(), "CacheFixture.Early");
    ASSERT_TRUE(GetScriptLayoutHooks().getScriptClassNameOfScript(plain->GetInstanceID(), name));
    EXPECT_STREQ(name.c_str(), "CacheFixture.PlainStart");
    for (MonoBehaviour* behaviour : behaviours)
        DestroyObjectHighLevel(behaviour, true);
    GetClassOrderTable().SetScriptExecutionOrderHook(nullptr);
    SetScriptLayoutHooks(ScriptLayoutHooks());
}
