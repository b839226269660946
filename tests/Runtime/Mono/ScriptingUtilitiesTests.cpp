/*
 * Checks the helpers around scripts: error texts, stack trace parsing, the method lookup cache,
 * default constructors, project paths and trace clean-up. The parsing and path tests need only
 * strings and a current directory. The cache and the trace clean-up work between
 * InitializeScripting and CleanupScripting, and the tests also check what they answer afterwards.
 * The probe classes keep static fields that outlive a test, so counters are compared with a value
 * read beforehand.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Disk/DiskLayer.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/LazyScriptMethodCache.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// The image is asked for first, so a probe assembly that cannot be had shows up as a failure of
// its own and not just as a null class.
MonoClass* ProbeClass(const char* name)
{
    EXPECT_NE(MonoTestSupport::ProbeImage(), nullptr);
    return Scripting::FindClass("ExceptionProbe.dll", "OrvexTests", name);
}

// Each probe method leaves its own name in this static field, which tells which one really ran.
std::string LastCalled(MonoClass* klass)
{
    return MonoTestSupport::Text(MonoTestSupport::GetStatic<MonoObject*>(klass, "lastCalled"));
}
} // namespace

TEST(ScriptingUtilities, ScriptErrorMessagesNameTheClass)
{
    struct Case
    {
        int32_t code;
        const char* className;
        const char* expected;
    };
    // Codes -1 to -7 have a text. Anything else, such as 0 or -8, gives an empty string. An empty
    // or null name is printed as Unknown, and -7 does not use the name at all.
    const Case cases[] = {
        {-1, "Mover", "The class named 'Mover' is not yet initialized!"},
        {-2, "Mover", "The class named 'Mover' is not derived from MonoBehaviour or ScriptableObject!"},
        {-3, "", "The class named 'Unknown' does not exist!"},
        {-3, nullptr, "The class named 'Unknown' does not exist!"},
        {-4, "A", "The class named 'A' is abstract. The script class can't be abstract!"},
        {-5, "I", "The class named 'I' is an interface. The script can't be an interface!"},
        {-6, "G`1", "The class named 'G`1' is generic. Generic MonoBehaviours are not supported!"},
        {-7, "Ignored", "The referenced script on this Behaviour is missing!"},
        {0, "Mover", ""},
        {-8, "Mover", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetScriptErrorMessage(c.code, c.className).c_str(), c.expected) << c.code;
    // Valid types run from 0 to 2. Both ends and their outer neighbours are tried.
    EXPECT_TRUE(IsValidScriptType(0));
    EXPECT_TRUE(IsValidScriptType(2));
    EXPECT_FALSE(IsValidScriptType(3));
    EXPECT_FALSE(IsValidScriptType(-1));
}

TEST(ScriptingUtilities, StackTraceLocationsAreReadInOrder)
{
    const char* trace = "Mover.Update () (at C:/engine/Source.cs:12)\n"
                        "Game.Run () (at Assets/Game.cs:345)\n";
    // The position is carried from call to call: each success moves it past the location just
    // read, so the third call finds nothing left.
    size_t position = 0;
    int32_t line = 0;
    CoreString file;
    ASSERT_TRUE(ParseStackTraceLocation(trace, position, line, file));
    // The colon after the drive letter belongs to the path. The number is taken from behind the
    // last colon, here 12.
    EXPECT_STREQ(file.c_str(), "C:/engine/Source.cs");
    EXPECT_EQ(line, 12);
    ASSERT_TRUE(ParseStackTraceLocation(trace, position, line, file));
    EXPECT_STREQ(file.c_str(), "Assets/Game.cs");
    EXPECT_EQ(line, 345);
    EXPECT_FALSE(ParseStackTraceLocation(trace, position, line, file));
    size_t start = 0;
    // A location cut off before its line number does not count as one.
    EXPECT_FALSE(ParseStackTraceLocation("Game.Run () (at Assets/Game.cs", start, line, file));
    EXPECT_FALSE(ParseStackTraceLocation("no location", start, line, file));
}

TEST(ScriptingUtilities, LazyCacheKeepsCollidingNamesApartAndEmptiesOnReload)
{
    // The two names must share a hash, else the rest would say nothing about collisions.
    ASSERT_EQ(LazyScriptMethodCache::HashMethodName("M80580"), LazyScriptMethodCache::HashMethodName("M278083"));
    MonoClass* klass = ProbeClass("CachedMessages");
    ASSERT_NE(klass, nullptr);
    ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
    // Entries left by earlier use would spoil the exact counts below.
    LazyScriptMethodCache::Clear();
    ScriptingMethod a = FindMethodCached(klass, "M80580");
    ScriptingMethod b = FindMethodCached(klass, "M278083");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a.method, b.method);
    EXPECT_EQ(LazyScriptMethodCache::GetEntryCount(), 2u);
    MonoObject* target = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), klass);
    // Calling through the cached entry shows that it leads to the method of that name, not just to
    // some other pointer.
    ManagedMethodCall::ScriptingInvocationOnClass(target, FindMethodCached(klass, "M80580")).Invoke(nullptr);
    EXPECT_EQ(LastCalled(klass), "M80580");
    ManagedMethodCall::ScriptingInvocationOnClass(target, FindMethodCached(klass, "M278083")).Invoke(nullptr);
    EXPECT_EQ(LastCalled(klass), "M278083");

    // A miss is cached as an empty method; a base's method is found.
    EXPECT_FALSE(FindMethodCached(klass, "Absent"));
    // The second miss is answered from the cache and adds no entry: two methods, Absent and
    // ToString make 4.
    EXPECT_FALSE(FindMethodCached(klass, "Absent"));
    EXPECT_TRUE(FindMethodCached(klass, "ToString"));
    EXPECT_EQ(LazyScriptMethodCache::GetEntryCount(), 4u);

    // Growing keeps every entry findable and the table below half full.
    char name[32];
    for (int i = 0; i < 40; ++i)
    {
        std::snprintf(name, sizeof(name), "Missing%d", i);
        EXPECT_FALSE(FindMethodCached(klass, name));
    }
    // 4 entries and 40 new misses make 44. Staying below half full then takes more than 88
    // buckets, so the table must have grown beyond its first 32.
    EXPECT_EQ(LazyScriptMethodCache::GetEntryCount(), 44u);
    EXPECT_LT(LazyScriptMethodCache::GetEntryCount() * 2, LazyScriptMethodCache::GetBucketCount());
    // Moving entries to a larger table must also keep the two colliding names apart.
    EXPECT_EQ(FindMethodCached(klass, "M80580").method, a.method);
    EXPECT_EQ(FindMethodCached(klass, "M278083").method, b.method);

    // The cached methods belong to the loaded assemblies, so none may be kept across a reload. The
    // table goes back to its first size and stays usable.
    GetGlobalCallbacks().scriptAssembliesReloaded.Invoke();
    EXPECT_EQ(LazyScriptMethodCache::GetEntryCount(), 0u);
    EXPECT_EQ(LazyScriptMethodCache::GetBucketCount(), 32u);

    // Clean-up gives up the table itself, not just the entries. A lookup must then answer with an
    // empty method, even for a name that was found before.
    CleanupScripting();
    EXPECT_EQ(LazyScriptMethodCache::GetBucketCount(), 0u);
    EXPECT_FALSE(FindMethodCached(klass, "M80580")) << "no cache without scripting";
}

TEST(ScriptingUtilities, DefaultConstructorRunsTheParameterlessOne)
{
    MonoClass* counts = ProbeClass("CountsConstruction");
    MonoClass* throws = ProbeClass("ThrowsInConstructor");
    ASSERT_NE(counts, nullptr);
    ASSERT_NE(throws, nullptr);
    const int32_t before = MonoTestSupport::GetStatic<int32_t>(counts, "constructed");
    // mono_object_new only allocates. No constructor has run yet, so the count moves with the next
    // call alone.
    MonoObject* object = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), counts);
    // Starts as a pointer that is not null, to prove that a successful call clears it.
    MonoObject* exception = reinterpret_cast<MonoObject*>(1);
    Scripting::InvokeDefaultConstructor(object, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(MonoTestSupport::GetStatic<int32_t>(counts, "constructed"), before + 1);

    MonoObject* failing = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), throws);
    Scripting::InvokeDefaultConstructor(failing, &exception);
    ASSERT_NE(exception, nullptr);
    // Capturing starts after the call that hands its exception back, so the one entry comes from
    // RunDefaultConstructor with the failing object. The null object logs nothing.
    LogCapture log;
    Scripting::RunDefaultConstructor(failing);
    Scripting::RunDefaultConstructor(nullptr);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeException);
    EXPECT_NE(log.Get()[0].find("no construction"), std::string::npos) << log.Get()[0];

    // Made and constructed in one step: the exception answered, or logged.
    MonoObject* made = Scripting::CreateObjectAndConstruct(counts, &exception);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(made), counts);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(MonoTestSupport::GetStatic<int32_t>(counts, "constructed"), before + 2);
    // An object comes back even when its constructor throws, so a caller must look at the
    // exception and not at the result.
    EXPECT_NE(Scripting::CreateObjectAndConstruct(throws, &exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(Scripting::CreateObjectAndConstruct(nullptr, &exception), nullptr);
    // The exception of the call before must not be left standing when there is no class to
    // construct.
    EXPECT_EQ(exception, nullptr);
    EXPECT_NE(Scripting::CreateObjectAndConstructLogged(throws), nullptr);
    EXPECT_NE(Scripting::CreateObjectAndConstructLogged(counts), nullptr);
    // Constructions so far: one by InvokeDefaultConstructor, one with the exception handed back,
    // one logged. The throwing class does not count here.
    EXPECT_EQ(MonoTestSupport::GetStatic<int32_t>(counts, "constructed"), before + 3);
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Logs()[1].type, kLogTypeException);
}

namespace
{
// The file system's current directory for a test, then the one before.
struct ScopedCurrentDirectory
{
    // Setting the directory returns the one before, which is kept for the destructor. Scopes may
    // be nested, as they unwind in reverse order.
    explicit ScopedCurrentDirectory(const char* path) : previous(DiskLayer::SetCurrentDirectory(path)) {}
    ~ScopedCurrentDirectory() { DiskLayer::SetCurrentDirectory(previous.c_str()); }
    PathString previous;
};
} // namespace

TEST(ScriptingUtilities, ProjectPathsAreRelativeOrUnderTheCurrentFolder)
{
    ScopedCurrentDirectory scope("/work/game");
    const std::string current = "/work/game";
    const std::string inside = current + "/Assets/Game.cs";
    // Gives /work/gamex/Game.cs, which starts with the current directory's text but lies outside
    // it. A plain prefix comparison would take it for a project file.
    const std::string sibling = current + "x/Game.cs";
    // The current directory itself counts as inside. A colon rules a path out even when it is
    // relative, as in Assets/Odd:Name.cs.
    const struct
    {
        const char* path;
        bool project;
    } cases[] = {
        {"Assets/Game.cs", true},      {inside.c_str(), true},
        {current.c_str(), true},       {sibling.c_str(), false},
        {"/usr/lib/mono/x.cs", false}, {"C:/buildslave/Object.cs", false},
        {"Assets/Odd:Name.cs", false}, {nullptr, false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(IsProjectPath(entry.path), entry.project) << (entry.path != nullptr ? entry.path : "null");

    // With no current directory known, only relative paths are the project's.
    ScopedCurrentDirectory none("");
    // The same path was a project path a moment ago; an empty directory must not act as a prefix
    // of everything.
    EXPECT_FALSE(IsProjectPath(inside.c_str()));
    EXPECT_TRUE(IsProjectPath("Assets/Game.cs"));
}

TEST(ScriptingUtilities, ProjectSourceLocationSkipsEngineFrames)
{
    ScopedCurrentDirectory scope("/work/game");
    const std::string inside = "/work/game/Assets/Game.cs";
    const std::string engineThenGame =
        "OrvexEngine.Object:Check () (at C:/buildslave/Object.cs:5)\nOrvexEngine.Mono:Call () (at "
        "/build/Mono.cs:8)\nGame:Run () (at " +
        inside + ":9)\nGame:Main () (at Assets/Main.cs:1)\n";
    const struct
    {
        const char* trace;
        bool found;
        const char* file;
        int32_t line;
    } cases[] = {
        // The first location is the project's: it stays, and false.
        {"Game:Run () (at Assets/Game.cs:12)\nOther:Go () (at /build/Other.cs:3)\n", false, "Assets/Game.cs", 12},
        {engineThenGame.c_str(), true, inside.c_str(), 9},
        // No project location later: the first stays.
        {"A:B () (at /build/a.cs:5)\nC:D () (at C:/engine/d.cs:6)\n", true, "/build/a.cs", 5},
        {"no location here", false, "untouched", -3},
    };
    for (const auto& entry : cases)
    {
        // Marker values, which must survive when the trace holds no location.
        int32_t line = -3;
        CoreString file("untouched");
        EXPECT_EQ(FindProjectSourceLocation(entry.trace, line, file), entry.found) << entry.trace;
        EXPECT_STREQ(file.c_str(), entry.file) << entry.trace;
        EXPECT_EQ(line, entry.line) << entry.trace;
    }
}

TEST(ScriptingUtilities, PostprocessedTracesDropTheEngineHelpers)
{
    // The work is done by a managed method of the engine assembly, so scripting has to be up.
    ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
    // The first and third lines are helpers and go. The last line has no newline here but gets one
    // in the result.
    const char* raw = "OrvexEngine.SetupCoroutine:InvokeMoveNext(IEnumerator, IntPtr)\n"
                      "Game.Mover:Step() (at Assets/Mover.cs:3)\n"
                      "OrvexEngine.StackTraceUtility:ExtractStackTrace()\n"
                      "Game.Mover:Run() (at Assets/Mover.cs:9)";
    EXPECT_STREQ(Scripting::PostprocessStacktrace(raw).c_str(),
                 "Game.Mover:Step() (at Assets/Mover.cs:3)\nGame.Mover:Run() (at Assets/Mover.cs:9)\n");
    EXPECT_STREQ(Scripting::PostprocessStacktrace("").c_str(), "");
    CleanupScripting();
    // Without the engine assembly's method nothing comes back.
    EXPECT_STREQ(Scripting::PostprocessStacktrace(raw).c_str(), "");
}
