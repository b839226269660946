/*
 * Exercises the scripting layer against a live Mono runtime, using classes from a probe assembly
 * and, where a test needs it, the engine image. The lookup tests compare class and method pointers
 * with ones Mono itself reports, so a hit on the wrong overload or nesting level shows. The
 * exception tests go from managed code into native code and back, reading the outcome as text. The
 * runtime and its loaded images are shared by the tests, so those that initialise scripting state
 * also end by tearing it down. Log checks depend on a capture object being created before the call
 * that logs.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using MonoTestSupport::Messages;
const char* const kProbeAssembly = "ExceptionProbe.dll";

// Asks for the probe image before the lookup by assembly name. A failed EXPECT does not stop the
// function, so the result can be null.
MonoClass* ProbeClass(const char* name)
{
    EXPECT_NE(MonoTestSupport::ProbeImage(), nullptr);
    return Scripting::FindClass(kProbeAssembly, "OrvexTests", name);
}

// The class that declares the found method; null when none was found.
MonoClass* DeclaringClass(const ScriptingMethod& method)
{
    return method ? Scripting::GetMethodClass(method.method) : nullptr;
}

// The length is passed in UTF-16 code units, so the text needs no terminator and an empty string
// works too. The cast relies on char16_t and mono_unichar2 both being 16 bits wide.
MonoString* Utf16String(const std::u16string& text)
{
    return g_MonoFunctions.mono_string_new_utf16(
        g_MonoFunctions.mono_domain_get(), reinterpret_cast<const mono_unichar2*>(text.data()), int32_t(text.size()));
}
} // namespace

TEST(ScriptingApi, FindClassResolvesAssembliesAndNestedPaths)
{
    MonoClass* derived = ProbeClass("LookupDerived");
    ASSERT_NE(derived, nullptr);
    MonoClass* inner = Scripting::FindClass(kProbeAssembly, "OrvexTests", "LookupDerived/Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(Scripting::GetClassName(inner), "Inner");
    // Comparing the nesting type proves that the slash path was followed. The name alone would
    // also match an unrelated class called Inner.
    EXPECT_EQ(g_MonoFunctions.mono_class_get_nesting_type(inner), derived);
    MonoClass* deeper = Scripting::FindClass(kProbeAssembly, "OrvexTests", "LookupDerived/Inner/Deeper");
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(g_MonoFunctions.mono_class_get_nesting_type(deeper), inner);

    struct Miss
    {
        const char* assembly;
        const char* nameSpace;
        const char* name;
    };
    // The misses fail at different points: the last segment, the first segment, the third level,
    // and an assembly that cannot be found. Each must give null and not the deepest class that did
    // match.
    for (const Miss& miss : {Miss{kProbeAssembly, "OrvexTests", "LookupDerived/Missing"},
                             Miss{kProbeAssembly, "OrvexTests", "Missing/Inner"},
                             Miss{kProbeAssembly, "OrvexTests", "LookupDerived/Inner/Missing"},
                             Miss{"NotLoadedAnywhere.dll", "OrvexTests", "Probe"}})
        EXPECT_EQ(Scripting::FindClass(miss.assembly, miss.nameSpace, miss.name), nullptr) << miss.name;

    // "mscorlib.dll" is corlib; the extension is optional for other names.
    EXPECT_EQ(Scripting::FindClass("mscorlib.dll", "System", "String"), g_MonoFunctions.mono_get_string_class());
    EXPECT_EQ(Scripting::FindImageByAssemblyName("mscorlib.dll"), g_MonoFunctions.mono_get_corlib());
    EXPECT_EQ(Scripting::FindClass("ExceptionProbe", "OrvexTests", "LookupDerived"), derived);
}

TEST(ScriptingApi, FindClassOrLogNamesTheMissingType)
{
    ASSERT_NE(MonoTestSupport::ProbeImage(), nullptr);
    LogCapture log;
    EXPECT_NE(Scripting::FindClassOrLog(kProbeAssembly, "OrvexTests", "Probe"), nullptr);
    // A successful lookup logs nothing, which also means the single entry counted below can come
    // only from the failed one.
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(Scripting::FindClassOrLog(kProbeAssembly, "OrvexTests", "Absent/Inner"), nullptr);
    ASSERT_EQ(log.Get().size(), 1u);
    // The message repeats the assembly name with its extension and the slash path just as the
    // caller passed them.
    EXPECT_EQ(Messages(log)[0], "Unable to find type [ExceptionProbe.dll]OrvexTests.Absent/Inner");
    EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
}

TEST(ScriptingApi, FindMethodInClassFollowsFlagsAndBases)
{
    MonoClass* base = ProbeClass("LookupBase");
    MonoClass* derived = ProbeClass("LookupDerived");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(derived, nullptr);
    struct Case
    {
        const char* name;
        int parameterCount;
        int flags;
        // The class expected to declare the match, or null when the lookup must fail. Comparing
        // declaring classes tells apart methods of the same name in the base and derived class.
        MonoClass* declaredBy;
    };
    // A parameter count of -1 accepts any count. The flags filter candidates during the walk and
    // do not reject the first name match: "Shaped" with kMethodNoParameters passes over the
    // derived one-parameter overload and still reaches the base, while adding kMethodOwnOnly stops
    // the walk and gives null.
    const Case cases[] = {
        // A method only the base declares: found through the base walk, not
        // with own declarations only.
        {"OnlyInBase", -1, 0, base},
        {"OnlyInBase", -1, Scripting::kMethodOwnOnly, nullptr},
        // The derived overload takes a parameter; the parameterless static one
        // is further up.
        {"Shaped", -1, 0, derived},
        {"Shaped", -1, Scripting::kMethodNoParameters, base},
        {"Shaped", -1, Scripting::kMethodStaticOnly, base},
        {"Shaped", -1, Scripting::kMethodInstanceOnly, derived},
        {"Shaped", 0, 0, base},
        {"Shaped", 2, 0, nullptr},
        {"Shaped", -1, Scripting::kMethodNoParameters | Scripting::kMethodOwnOnly, nullptr},
        // The derived generic definition is never returned.
        {"Pick", 1, 0, base},
        {"Pick", -1, Scripting::kMethodOwnOnly, nullptr},
        // An override hides the base's method.
        {"Over", 0, 0, derived},
        {"Absent", -1, 0, nullptr},
        {"", -1, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        ScriptingMethod method = Scripting::FindMethodInClass(derived, c.name, c.parameterCount, c.flags);
        EXPECT_EQ(DeclaringClass(method), c.declaredBy) << c.name << " flags " << c.flags;
    }
    // The count selects the overload here: 0 parameters reaches the static method of the base, 1
    // finds the instance method of the derived class.
    EXPECT_FALSE(Scripting::FindClassMethod(derived, "Shaped", 0).isInstance);
    EXPECT_TRUE(Scripting::FindClassMethod(derived, "Shaped", 1).isInstance);
    // The limit class is itself excluded from the search, so a method declared in it is not found.
    // With a null limit the walk goes on through the bases.
    EXPECT_EQ(DeclaringClass(Scripting::FindMethodBelowClass(derived, "OnlyInBase", base)), nullptr);
    EXPECT_EQ(DeclaringClass(Scripting::FindMethodBelowClass(derived, "OnlyInBase", nullptr)), base);
}

TEST(ScriptingApi, FindMethodOrLogNamesTheMissingMethod)
{
    ASSERT_NE(MonoTestSupport::ProbeImage(), nullptr);
    LogCapture log;
    EXPECT_TRUE(Scripting::FindMethodOrLog(kProbeAssembly, "OrvexTests", "Probe", "Fail"));
    EXPECT_FALSE(Scripting::FindMethodOrLog(kProbeAssembly, "OrvexTests", "Probe", "Absent"));
    EXPECT_FALSE(Scripting::FindCorlibMethod("String", "System", "NoSuchMethod"));
    EXPECT_EQ(Scripting::FindCorlibClass("NoSuchType", "System"), nullptr);
    // The entries come in call order, and the successful first lookup adds none. The corlib
    // helpers take the name before the namespace, yet the message prints them in the usual order,
    // as System.String.
    EXPECT_EQ(Messages(log),
              (std::vector<std::string>{"Unable to find method Absent in [ExceptionProbe.dll]OrvexTests.Probe",
                                        "Unable to find method NoSuchMethod in corlib System.String",
                                        "Unable to find corlib type System.NoSuchType"}));
}

TEST(ScriptingApi, StringToUTF8FastPathAgreesWithTheRuntime)
{
    EXPECT_EQ(Scripting::StringToUTF8(nullptr), "");
    struct Case
    {
        std::u16string text;
        bool fastPath;
        std::string utf8;
    };
    // The fast path takes up to 256 code units, all ASCII: 256 is the last length accepted, 257
    // the first refused, and U+007F still counts as ASCII while U+00E9 does not. The split literal
    // keeps the "b" from being read as a further digit of the \xa9 escape.
    const Case cases[] = {
        {u"", true, ""},
        {u"plain", true, "plain"},
        {std::u16string(256, u'a'), true, std::string(256, 'a')},
        {std::u16string(257, u'a'), false, std::string(257, 'a')},
        {u"a\u00e9b", false,
         "a\xc3\xa9"
         "b"},
        {u"\u007f", true, "\x7f"},
    };
    for (const Case& c : cases)
    {
        MonoString* managed = Utf16String(c.text);
        EXPECT_EQ(Scripting::StringTakesAsciiFastPath(managed), c.fastPath) << c.utf8;
        EXPECT_EQ(std::string(Scripting::StringToUTF8(managed).c_str()), c.utf8);
        // The runtime's own converter gives the same text.
        EXPECT_EQ(MonoTestSupport::Text(reinterpret_cast<MonoObject*>(managed)), c.utf8);
    }
    EXPECT_EQ(MonoTestSupport::Text(reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8(nullptr))), "");
    // Only the first 3 bytes are taken, so the source need not be terminated at that point.
    EXPECT_EQ(MonoTestSupport::Text(reinterpret_cast<MonoObject*>(Scripting::NewStringWithLength("abcdef", 3))), "abc");
}

namespace
{
// Longer than the 5119 characters that the formatted raisers keep, so cases 8 and 9 show the cut.
const std::string kLongMessage(6000, 'm');

// The internal call of Native.Raise: each case raises one way, then returns.
void RaiseByCase(int which)
{
    // The returns matter: a raiser that comes back would otherwise fall through into the next case
    // and raise a second time.
    switch (which)
    {
    case 0:
        Scripting::RaiseOutOfRangeException("index %d", 7);
        return;
    case 1:
        Scripting::RaiseNullExceptionFormatted("no %s", "thing");
        return;
    case 2:
        Scripting::RaiseArgumentException("bad %s", "argument");
        return;
    case 3:
        Scripting::RaiseInvalidOperationException("not now");
        return;
    case 4:
        Scripting::RaiseNullException();
        return;
    case 5:
        Scripting::RaiseIfNull(nullptr);
        return;
    case 6:
        // Any non-null address will do. Nothing is raised, so the managed side reports "none".
        Scripting::RaiseIfNull(&which);
        return;
    case 7:
        Scripting::RaiseOrvexException("engine %s", "failure");
        return;
    case 8:
        Scripting::RaiseOrvexException("%s", kLongMessage.c_str());
        return;
    case 9:
        Scripting::RaiseManagedException("System", "FormatException", "%s", kLongMessage.c_str());
        return;
    case 10:
        Scripting::RaiseArgumentNullException("target");
        return;
    default:
        return;
    }
}

// Runs the managed method that calls the native raiser and catches what it raises, then gives back
// its text as "type:message". The int goes in by address, as mono_runtime_invoke expects for value
// types, and the null target marks a static call. An exception left in thrown would mean that the
// managed catch missed it.
std::string RaiseAndCatch(int which)
{
    MonoMethod* method =
        MonoTestSupport::FindMethod(MonoTestSupport::ProbeImage(), "OrvexTests", "Probe", "RaiseAndCatch", 1);
    EXPECT_NE(method, nullptr);
    void* arguments[] = {&which};
    MonoObject* thrown = nullptr;
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(method, nullptr, arguments, &thrown);
    EXPECT_EQ(thrown, nullptr);
    return MonoTestSupport::Text(result);
}
} // namespace

TEST(ScriptingApi, RaisersRaiseTheirExceptionsWithTheirTexts)
{
    ASSERT_TRUE(InitializeCoreScriptingClasses(MonoTestSupport::EngineImage()));
    // Registered before the first managed call, since Mono needs the name bound when it resolves
    // the internal call. Without a parameter list the name matches on class and method only.
    g_MonoFunctions.mono_add_internal_call("OrvexTests.Native::Raise", reinterpret_cast<const void*>(RaiseByCase));
    struct Case
    {
        int which;
        std::string expected;
    };
    // Case 0 formats "index %d" with 7, and the managed side puts the type name and a colon in
    // front. In cases 8 and 9 the 6000 characters are cut to 5119, losing the last 881.
    const Case cases[] = {
        {0, "System.IndexOutOfRangeException:index 7"},
        {1, "System.NullReferenceException:no thing"},
        {2, "System.ArgumentException:bad argument"},
        {3, "System.InvalidOperationException:not now"},
        {4, "System.NullReferenceException:"},
        {5, "System.NullReferenceException:(null)"},
        {6, "none"},
        {7, "OrvexEngine.OrvexException:engine failure"},
        {8, "OrvexEngine.OrvexException:" + kLongMessage.substr(0, 5119)},
        {9, "System.FormatException:" + kLongMessage.substr(0, 5119)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaiseAndCatch(c.which), c.expected) << "case " << c.which;
    const std::string argumentNull = RaiseAndCatch(10);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(argumentNull.rfind("System.ArgumentNullException:", 0), 0u) << argumentNull;
    // The runtime words this message around the parameter name, so just the name is looked for.
    EXPECT_NE(argumentNull.find("target"), std::string::npos) << argumentNull;
    // The checks after the setup are all EXPECTs, so a failed one still reaches this call.
    InitializeCoreScriptingClasses(nullptr);
}

TEST(ScriptingApi, ArraysStoreAndReadReferences)
{
    MonoArray* array = Scripting::NewArray(g_MonoFunctions.mono_get_object_class(), 3);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Scripting::GetArrayLength(array), 3u);
    EXPECT_EQ(Scripting::GetArrayLength(nullptr), 0u);
    MonoObject* text = reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8("element"));
    Scripting::SetArrayElementObject(array, 2, text);
    EXPECT_EQ(Scripting::GetArrayElementObject(array, 2), text);
    // Elements of a new reference array start as null, and storing at index 2 leaves index 0
    // untouched.
    EXPECT_EQ(Scripting::GetArrayElementObject(array, 0), nullptr);
    EXPECT_EQ(Scripting::GetArrayLengthField(array), 3u);
    // Reference elements sit one pointer apart; the address reads and writes.
    MonoObject** second = Scripting::GetArrayElementAddress32(array, 2);
    EXPECT_EQ(*second, text);
    // Two elements apart means 16 bytes where pointers take 8. The cast to char* makes the
    // difference count bytes, not elements.
    EXPECT_EQ(reinterpret_cast<char*>(second) - reinterpret_cast<char*>(Scripting::GetArrayElementAddress32(array, 0)),
              ptrdiff_t(2 * sizeof(MonoObject*)));
    *Scripting::GetArrayElementAddress32(array, 1) = text;
    EXPECT_EQ(Scripting::GetArrayElementObject(array, 1), text);

    MonoArray* numbers = Scripting::NewArray(g_MonoFunctions.mono_get_int32_class(), 4);
    *reinterpret_cast<int32_t*>(Scripting::GetArrayElementPtr(numbers, 3, 4)) = 99;
    // The caller supplies the element size, so the offset is 3 * 4 = 12 bytes.
    EXPECT_EQ(Scripting::GetArrayElementPtr(numbers, 3, 4) - Scripting::GetArrayElementPtr(numbers, 0, 4), 12);
    // The runtime's accessor takes the size before the index, the reverse of GetArrayElementPtr.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(g_MonoFunctions.mono_array_addr_with_size(numbers, 4, 3)), 99);
}

namespace
{
// Made in a frame of its own, so that no stack word of the test keeps it.
__attribute__((noinline)) void AcquireUnreferenced(ManagedObjectHandle& weak, ManagedObjectHandle& strong)
{
    MonoClass* klass = g_MonoFunctions.mono_get_object_class();
    weak.Acquire(Scripting::NewObject(klass), kGCHandleWeak);
    strong.AcquireStrong(Scripting::NewObject(klass));
}
} // namespace

TEST(ScriptingApi, StrongHandlesKeepTheirTargetsAndWeakOnesLetGo)
{
    ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
    ManagedObjectHandle empty;
    // Acquiring null creates no handle, and resolving or releasing the empty object must then do
    // no harm.
    empty.AcquireStrong(nullptr);
    EXPECT_FALSE(empty.HasHandle());
    EXPECT_EQ(empty.Resolve(), nullptr);
    empty.Release();

    ManagedObjectHandle weak;
    ManagedObjectHandle strong;
    AcquireUnreferenced(weak, strong);
    ASSERT_TRUE(weak.HasHandle());
    ASSERT_TRUE(strong.HasHandle());
    // Collecting the highest generation covers the lower ones too, so the weak target is reached
    // wherever it lives.
    Scripting::CollectGarbage(Scripting::GetMaxGCGeneration());
    Scripting::CollectGarbage(Scripting::GetMaxGCGeneration());
    EXPECT_EQ(weak.Resolve(), nullptr);
    MonoObject* kept = static_cast<MonoObject*>(strong.Resolve());
    ASSERT_NE(kept, nullptr);
    // Reading the class shows that the strong target is still a live object and not merely a
    // non-null address.
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(kept), g_MonoFunctions.mono_get_object_class());
    weak.Release();
    strong.Release();
    EXPECT_FALSE(strong.HasHandle());
    EXPECT_EQ(strong.Resolve(), nullptr);
    CleanupScripting();
}

TEST(ScriptingApiThread, ScopedThreadAttachAttachesAWorkerThread)
{
    // Taken on the test thread, because the worker has no current domain to ask for before it
    // attaches.
    MonoDomain* domain = Scripting::GetCurrentDomain();
    ASSERT_NE(domain, nullptr);
    // Both flags start opposite to the expected values, so a worker that never set them would fail
    // the test.
    bool hadDomain = true;
    bool attached = false;
    std::thread worker(
        [&]
        {
            hadDomain = Scripting::HasCurrentDomain();
            {
                ScopedThreadAttach attach(domain);
            }
            // Read after the attach object is gone: the end of its scope leaves the thread
            // attached, which is why the worker detaches itself explicitly below.
            attached = Scripting::HasCurrentDomain();
            MonoString* text = Scripting::NewStringUTF8("from a worker");
            attached = attached && Scripting::StringToUTF8(text) == "from a worker";
            Scripting::DetachThread(Scripting::GetCurrentThread());
        });
    // Joining orders the worker's writes before the reads below, so the plain bools need no
    // atomics.
    worker.join();
    EXPECT_FALSE(hadDomain);
    EXPECT_TRUE(attached);
}

TEST(ScriptingApi, AThrowingScriptIsLoggedWithItsSourceLocation)
{
    ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
    ASSERT_NE(GetCoreScriptingClasses().extractStringFromException, nullptr);
    ManagedMethodCall call(Scripting::FindClassMethod(ProbeClass("Probe"), "Fail", 1));
    call.SetContext(2468);
    call.AddString("thrown by the script");
    LogCapture log;
    MonoObject* exception = nullptr;
    // The exception is logged during the call even though the caller also receives it, and the
    // result is null.
    EXPECT_EQ(call.Invoke(&exception), nullptr);
    ASSERT_NE(exception, nullptr);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeException);
    const std::string text = log.Get()[0];
    EXPECT_EQ(text.rfind("System.InvalidOperationException: thrown by the script", 0), 0u) << text;

    // The entry's trace and location come from the same description.
    ExceptionDescription description;
    Scripting::ExceptionToString(exception, description);
    EXPECT_STREQ(description.message.c_str(), "System.InvalidOperationException: thrown by the script");
    const std::string trace = description.stackTrace.c_str();
    EXPECT_EQ(trace.rfind("OrvexTests.Probe:Fail(String) (at ", 0), 0u) << trace;
    // The number is the line of the throw in ExceptionProbe.cs. Moving that statement means
    // changing it here and in the check of description.line.
    EXPECT_NE(trace.find("tests/Runtime/Mono/ExceptionProbe.cs:27)"), std::string::npos) << trace;
    EXPECT_EQ(description.line, 27);
    EXPECT_NE(std::string(description.file.c_str()).find("ExceptionProbe.cs"), std::string::npos);
    CleanupScripting();
}
