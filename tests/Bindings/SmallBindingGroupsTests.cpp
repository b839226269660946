// The small core groups through the engine assembly: text assets, property
// name ids, native memory and safety handles, the profiler stubs, the native
// input queue's event entry, the modules' scripting class caches (the
// animation runtime's among them), the margins of RectOffset and the wind
// zone's values.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Bindings/ModuleScriptingClasses.h"
#include "EngineAssemblyCalls.h"
#include "Runtime/AI/AIScriptingClasses.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/AtomicSafetyHandle.h"
#include "Runtime/IMGUI/GUIScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoWiring.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/PlayerLoop/NativeInputSystem.h"
#include "Runtime/Animation/Director/ExposedPropertyResolver.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

using namespace EngineAssemblyCalls;

namespace
{
// Calls methods of the managed engine classes by name and checks the boxed result or the exception
// text against native state that the test set up itself. The base fixture comes up first, the
// engine image is required next and the wiring is installed last; tear-down goes the other way
// round. Arguments travel as pointers: value types by address, managed objects as themselves.
// Where a test links a wrapper to a native object by hand, it clears that link before the object
// is destroyed. The class-cache tests clear and rebuild the caches in one process, as an assembly
// reload would.
class SmallBindingGroupsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A fatal failure here leaves SetUp before the wiring goes in, and googletest then skips
        // the test body and goes on to TearDown.
        ASSERT_NE(EngineImage(), nullptr);
        InstallMonoWiring();
    }
    void TearDown() override
    {
        // The wiring goes while the base fixture is still up, the reverse of the order in SetUp.
        UninstallMonoWiring();
        EngineFixture::TearDown();
    }
};

TEST_F(SmallBindingGroupsTest, TextAssetsGiveTheirTextAndEveryByte)
{
    // Produce hands back a plain Object. The type passed in is TextAsset's own, which is what
    // makes the downcast valid.
    TextAsset* asset = static_cast<TextAsset*>(
        Object::Produce(&TextAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    CoreString content;
    // The explicit length keeps the byte after the embedded NUL. Read as a C string, the literal
    // would end after one character, and the length checks below would see 1 instead of 3.
    content.assign("a\0b", 3);
    asset->SetScriptText(content, true);
    MonoClass* klass = EngineClass("OrvexEngine", "TextAsset");
    MonoObject* wrapper = Scripting::NewObject(klass);
    Scripting::SetCachedNativePointer(wrapper, asset);

    MonoArray* bytes = reinterpret_cast<MonoArray*>(Call(klass, "get_bytes", {}, wrapper).value);
    // Fatal on purpose: the memcmp below reads three bytes from the array and would run past a
    // shorter one.
    ASSERT_EQ(Scripting::GetArrayLength(bytes), 3u);
    EXPECT_EQ(std::memcmp(Scripting::GetArrayElementPtr(bytes, 0, 1), "a\0b", 3), 0);
    MonoString* text = reinterpret_cast<MonoString*>(Call(klass, "get_text", {}, wrapper).value);
    // Mono counts UTF-16 units, and the NUL is a unit like the other two characters, so the length
    // is 3 here as well.
    EXPECT_EQ(g_MonoFunctions.mono_string_length(text), 3);

    // A wrapper whose asset is gone.
    Scripting::SetCachedNativePointer(wrapper, nullptr);
    DestroyAndFreeObject(asset);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test:
    // the exception's type is fixed and the message after it is left open.
    EXPECT_EQ(Call(klass, "get_text", {}, wrapper).exception.rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(Call(klass, "get_bytes", {}, wrapper).exception.rfind("NullReferenceException", 0), 0u);
}

TEST_F(SmallBindingGroupsTest, PropertyNameIdsAreTheCrcOfTheUtf8Name)
{
    MonoClass* klass = EngineClass("OrvexEngine", "PropertyNameUtils");
    // The first row is the customary check input of CRC-32 with its known result. Null and the
    // empty string share the id 0, so an id alone cannot tell them apart.
    const struct
    {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {nullptr, 0u},
        {"", 0u},
        // Two UTF-8 bytes, not the one UTF-16 unit.
        {"\xC3\xA9", 0x0E048D3Eu},
    };
    for (const auto& testCase : cases)
    {
        // The null row has to pass a real null reference, so it skips the string creation and does
        // not become an empty string.
        MonoString* name = testCase.name != nullptr ? Scripting::NewStringUTF8(testCase.name) : nullptr;
        // The managed method returns a signed int. 0xCBF43926 is above the largest int32_t and
        // comes back negative, so the value is cast to unsigned before it is compared.
        EXPECT_EQ(static_cast<uint32_t>(Unbox<int32_t>(Call(klass, "PropertyNameFromString", {name}))), testCase.id)
            << (testCase.name != nullptr ? testCase.name : "null");
    }
}

TEST_F(SmallBindingGroupsTest, MallocRefusesBadSizesAndAlignmentsAndAllocatesOnlyForItsAllocators)
{
    MonoClass* klass = EngineClass("OrvexEngine", "UnsafeUtility");
    // There are two ways to get no memory. A negative size, or an alignment of 3, 0 or -8, raises;
    // the allocator numbers 0, 1 and 5 raise nothing and give a null pointer. The rows that raise
    // leave the loop before the allocates column is looked at.
    const struct
    {
        int32_t size;
        int32_t alignment;
        int32_t allocator;
        const char* exception;
        bool allocates;
    } cases[] = {
        {-1, 16, 4, "ArgumentException: Malloc: size -1 is negative", false},
        {64, 3, 4, "ArgumentException: Malloc: alignment 3 is not a power of two", false},
        {64, 0, 4, "ArgumentException: Malloc: alignment 0 is not a power of two", false},
        {64, -8, 4, "ArgumentException: Malloc: alignment -8 is not a power of two", false},
        {64, 16, 0, "", false},
        {64, 16, 1, "", false},
        {64, 16, 5, "", false},
        {64, 16, 2, "", true},
        {64, 64, 3, "", true},
        {64, 16, 4, "", true},
    };
    for (const auto& testCase : cases)
    {
        // Value arguments are passed by address as mutable pointers, and the row is const, so each
        // one is copied to a local first.
        int32_t size = testCase.size;
        int32_t alignment = testCase.alignment;
        int32_t allocator = testCase.allocator;
        const CallResult result = Call(klass, "Malloc", {&size, &alignment, &allocator});
        EXPECT_EQ(result.exception, testCase.exception) << size << ", " << alignment << ", " << allocator;
        // The unboxing below needs a returned object, and a call that threw has none to give.
        if (!result.exception.empty())
            continue;
        // The boxed value is itself a pointer. Unboxing gives the address where that pointer is
        // stored, so one more dereference yields the memory.
        void* memory = *static_cast<void**>(g_MonoFunctions.mono_object_unbox(result.value));
        EXPECT_EQ(memory != nullptr, testCase.allocates) << allocator;
        if (memory == nullptr)
            continue;
        // Only rows with a positive power of two get this far, so the modulus is well defined. The
        // row with alignment 64 asks for more than the others do: an address divisible by 64.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % static_cast<uintptr_t>(alignment), 0u);
        // A round trip through MemCpy, then back to its allocator.
        const char source[] = "native container";
        const void* from = source;
        // sizeof counts the terminator: 16 characters and the NUL make 17 bytes, which fit in the
        // 64 allocated. Without the NUL the string comparison below would read on into memory that
        // was not written.
        int32_t count = sizeof(source);
        EXPECT_EQ(Call(klass, "MemCpy", {&memory, &from, &count}).exception, "");
        EXPECT_STREQ(static_cast<const char*>(memory), source);
        EXPECT_EQ(Call(klass, "Free", {&memory, &allocator}).exception, "");
    }

    // SizeOfStruct takes a managed Type object, so the class goes to its MonoType and from there
    // to the reflection object of the current domain.
    MonoObject* vector3 = reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_type_get_object(
        g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_class_get_type(EngineClass("OrvexEngine", "Vector3"))));
    // Three floats of 4 bytes each, 3 * 4 = 12, with no padding and no object header counted.
    EXPECT_EQ(Unbox<int32_t>(Call(klass, "SizeOfStruct", {vector3})), 12);

    LogCapture log;
    int32_t line = 42;
    Call(klass, "LogError", {Scripting::NewStringUTF8("container leaked"), Scripting::NewStringUTF8("Game.cs"), &line});
    // A null message and a null file name must still produce an entry; the count of 2 below
    // depends on it.
    Call(klass, "LogError", {nullptr, nullptr, &line});
    // Fatal because the next line indexes the first entry.
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].rfind("container leaked", 0), 0u) << log.Get()[0];
}

TEST_F(SmallBindingGroupsTest, AReleasedSafetyHandleFailsItsChecksAndCannotBeReleasedAgain)
{
    // The pool is made before the first handle is asked for.
    CreateSafetyHandlePool();
    MonoClass* klass = EngineClass("OrvexEngine", "AtomicSafetyHandle");
    // Unboxing copies the struct out of the managed object. From here on the test works on this
    // native copy and passes its address to each call.
    AtomicSafetyHandle handle = Unbox<AtomicSafetyHandle>(Call(klass, "Create"));
    ASSERT_NE(handle.versionNode, nullptr);
    for (const char* check : {"CheckReadAndThrow", "CheckWriteAndThrow", "CheckDeallocateAndThrow"})
        EXPECT_EQ(Call(klass, check, {&handle}).exception, "") << check;

    // A copy that may not be disposed fails only the deallocation check.
    AtomicSafetyHandle undisposable = handle;
    // Only the copy is changed: the original handle is still accepted by Release further down.
    Call(klass, "PrepareUndisposable", {&undisposable});
    EXPECT_EQ(Call(klass, "CheckReadAndThrow", {&undisposable}).exception, "");
    EXPECT_EQ(Call(klass, "CheckDeallocateAndThrow", {&undisposable}).exception,
              "InvalidOperationException: The Buffer has been deallocated.");

    // A secondary copy is invalidated by a bump, the primary is not.
    AtomicSafetyHandle secondary = handle;
    // Taken before the bump, so the copy holds the version that the bump leaves behind. Its node
    // pointer now differs from the primary's, which is how the two can go out of date separately.
    Call(klass, "UseSecondaryVersion", {&secondary});
    EXPECT_NE(secondary.versionNode, handle.versionNode);
    // The bump is asked for through the primary handle, yet it is the secondary copy that stops
    // passing the read check.
    Call(klass, "BumpSecondaryVersion", {&handle});
    EXPECT_EQ(Call(klass, "CheckReadAndThrow", {&secondary}).exception,
              "InvalidOperationException: The Buffer has been deallocated.");
    EXPECT_EQ(Call(klass, "CheckReadAndThrow", {&handle}).exception, "");

    {
        LogCapture log;
        EXPECT_EQ(Call(klass, "Release", {&handle}).exception, "");
        EXPECT_EQ(log.Count("The Handle has already been released."), 0);
        // Using a released handle here is reported in the log and not checked as an exception.
        // Each of these three calls adds one message, which makes the count 3 after the first
        // release left it at 0.
        Call(klass, "Release", {&handle});
        Call(klass, "EnforceAllBufferJobsHaveCompletedAndRelease", {&handle});
        Call(klass, "UseSecondaryVersion", {&handle});
        EXPECT_EQ(log.Count("The Handle has already been released."), 3);
    }
    // The same three checks passed on this same handle before its release, so the release alone
    // accounts for the change.
    for (const char* check : {"CheckReadAndThrow", "CheckWriteAndThrow", "CheckDeallocateAndThrow"})
        EXPECT_EQ(Call(klass, check, {&handle}).exception,
                  "InvalidOperationException: The Buffer has been deallocated.")
            << check;
    // A zero-initialised handle has a null version node. It must fail with the ordinary exception,
    // just as a released handle does, and not crash on the null.
    AtomicSafetyHandle none{};
    EXPECT_EQ(Call(klass, "CheckReadAndThrow", {&none}).exception,
              "InvalidOperationException: The Buffer has been deallocated.");
}

TEST_F(SmallBindingGroupsTest, TheProfilerIsAbsentButTheMemoryFiguresAreReal)
{
    MonoClass* profiler = EngineClass("OrvexEngine.Profiling", "Profiler");
    {
        LogCapture log;
        bool on = true;
        // Each setter logs the refusal once, so three calls give three messages.
        Call(profiler, "set_enabled", {&on});
        Call(profiler, "set_enableBinaryLog", {&on});
        Call(profiler, "set_logFile", {Scripting::NewStringUTF8("profile.log")});
        EXPECT_EQ(log.Count("Profiler is not supported in this build"), 3);
    }
    // The setters above asked for true, and the getters still answer false: the request is logged
    // and then dropped.
    EXPECT_FALSE(Unbox<bool>(Call(profiler, "get_enabled")));
    EXPECT_FALSE(Unbox<bool>(Call(profiler, "get_enableBinaryLog")));
    EXPECT_TRUE(Unbox<bool>(Call(profiler, "get_supported")));
    EXPECT_EQ(Call(profiler, "get_logFile").value, nullptr);
    EXPECT_EQ(Unbox<int64_t>(Call(profiler, "get_usedHeapSizeLong")), 0);
    EXPECT_EQ(Unbox<int64_t>(Call(profiler, "GetMonoHeapSizeLong")), 0);
    EXPECT_GT(Unbox<int64_t>(Call(profiler, "GetTotalAllocatedMemoryLong")), 0);
    // Memory sizes change from run to run, so only their relation is checked: the unused part of
    // the reserved memory cannot exceed the whole.
    EXPECT_GE(Unbox<int64_t>(Call(profiler, "GetTotalReservedMemoryLong")),
              Unbox<int64_t>(Call(profiler, "GetTotalUnusedReservedMemoryLong")));
    {
        // A fresh capture, so the setters' messages are not counted. Taking a sample must stay
        // silent, unlike switching the profiler on.
        LogCapture log;
        Call(profiler, "BeginSample", {Scripting::NewStringUTF8("frame")});
        Call(profiler, "EndSample");
        EXPECT_TRUE(log.Get().empty());
    }

    MonoClass* recorder = EngineClass("OrvexEngine.Profiling", "Recorder");
    MonoObject* instance = Scripting::NewObject(recorder);
    bool on = true;
    // As with the profiler, enabling a recorder has no effect, and its time and block count stay
    // at 0.
    Call(recorder, "set_enabled", {&on}, instance);
    EXPECT_FALSE(Unbox<bool>(Call(recorder, "get_enabled", {}, instance)));
    EXPECT_EQ(Unbox<int64_t>(Call(recorder, "get_elapsedNanoseconds", {}, instance)), 0);
    EXPECT_EQ(Unbox<int32_t>(Call(recorder, "get_sampleBlockCount", {}, instance)), 0);
    EXPECT_EQ(Call(recorder, "DisposeNative", {}, instance).exception, "");
}

// The callback below is a lambda without captures, so it reports through this variable. The start
// value of -1 differs from every possible count and so marks a callback that has not run yet.
int32_t g_FlushedEvents = -1;

TEST_F(SmallBindingGroupsTest, SendInputQueuesWholeRecordsOnly)
{
    NativeInputCallbacks callbacks;
    callbacks.notifyEvents = [](int32_t count, const void*) { g_FlushedEvents = count; };
    SetNativeInputCallbacks(callbacks);
    // Empties whatever earlier tests left in the queue, so the counts below are of this test's
    // records alone.
    FlushNativeInputEvents();
    MonoClass* klass = EngineClass("OrvexEngineInternal.Input", "NativeInputSystem");

    NativeInputEventHeader header;
    header.type = 7;
    // The header states its own size as the whole record: an event without any payload after it.
    header.size = sizeof(header);
    void* record = &header;
    // Four bytes are fewer than the header needs, so there is no whole record to take. The second
    // call passes the same memory with its full length, and that one is queued.
    int32_t length = 4;
    Call(klass, "SendInput", {&record, &length});
    FlushNativeInputEvents();
    EXPECT_EQ(g_FlushedEvents, 0) << "a 4-byte record leaves the queue unchanged";
    length = sizeof(header);
    Call(klass, "SendInput", {&record, &length});
    FlushNativeInputEvents();
    EXPECT_EQ(g_FlushedEvents, 1);
    // Puts empty callbacks back, so events of later tests do not reach this test's lambda.
    SetNativeInputCallbacks(NativeInputCallbacks());
}

TEST_F(SmallBindingGroupsTest, AModuleClassCacheIsBuiltOnceAndAgainForReloadedAssemblies)
{
    LogCapture log;
    // Kept as references so that their addresses can be compared later: the same address on a
    // second request means that no new cache was built.
    const IMGUIScriptingClasses& first = GetIMGUIScriptingClasses();
    const VideoScriptingClasses& video = GetVideoScriptingClasses();
    // A class or method that cannot be found is logged while a cache is built, so this count is
    // that of one build of both caches.
    const int misses = log.Count("Unable to find");
    // The engine assembly has the GUI's classes and the video player.
    EXPECT_EQ(misses, 0);
    MonoClass* style = EngineClass("OrvexEngine", "GUIStyle");
    EXPECT_EQ(first.guiStyle, style);
    EXPECT_TRUE(first.beginGUI);
    EXPECT_TRUE(first.setMouseMoved);
    const MonoMethod* started = video.invokeStartedCallback_Internal.method;
    EXPECT_NE(started, nullptr);
    EXPECT_TRUE(video.invokeFrameReadyCallback_Internal);
    EXPECT_EQ(&GetIMGUIScriptingClasses(), &first);
    EXPECT_EQ(&GetVideoScriptingClasses(), &video);
    EXPECT_EQ(log.Count("Unable to find"), misses) << "asked twice, built once";

    // The reload: freed before the assemblies go, built for the new ones.
    CommonScriptingClasses common;
    ClearScriptingClassCaches(common);
    RebuildScriptingClassCaches(common);
    // One more build reports the same misses once more, hence twice the count. With 0 misses, as
    // expected above, this is 0 too.
    EXPECT_EQ(log.Count("Unable to find"), 2 * misses);
    // Asked for again and not read through the earlier references, because the clear freed the
    // caches they point into.
    EXPECT_EQ(GetIMGUIScriptingClasses().guiStyle, style);
    // The same assemblies are still loaded, so the rebuilt cache must find the very same class and
    // method pointers.
    EXPECT_EQ(GetVideoScriptingClasses().invokeStartedCallback_Internal.method, started);
    EXPECT_EQ(log.Count("Unable to find"), 2 * misses);
}
} // namespace

namespace
{
// Bytes currently allocated under the script manager label. The next test takes the difference
// between two readings to see the cache come and go.
size_t ScriptManagerBytes()
{
    return GetMemoryManager().GetAllocator(kMemScriptManager)->GetAllocatedMemorySize();
}

TEST_F(SmallBindingGroupsTest, TheAnimationClassCacheResolvesEveryDeclaredClassAndFollowsAReload)
{
    const char* kDirector = "OrvexEngine.Experimental.Director";
    // An earlier suite's calls may have built the cache (and a reload of
    // theirs rebuilt it): start from none.
    ClearAnimationScriptingClasses();
    LogCapture log;
    // Read after the clear and before the first request, so the growth up to the next reading
    // includes the whole cache.
    const size_t before = ScriptManagerBytes();
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    const size_t withCache = ScriptManagerBytes();
    // At least the size of the struct and not exactly that, since an allocator may add bookkeeping
    // or padding of its own.
    EXPECT_GE(withCache, before + sizeof(AnimationScriptingClasses));
    EXPECT_EQ(classes.animationEvent, EngineClass("OrvexEngine", "AnimationEvent"));
    EXPECT_EQ(classes.animatorStateInfo, EngineClass("OrvexEngine", "AnimatorStateInfo"));
    EXPECT_EQ(classes.animatorTransitionInfo, EngineClass("OrvexEngine", "AnimatorTransitionInfo"));
    EXPECT_EQ(classes.animatorClipInfo, EngineClass("OrvexEngine", "AnimatorClipInfo"));
    EXPECT_EQ(classes.animatorControllerParameter, EngineClass("OrvexEngine", "AnimatorControllerParameter"));
    EXPECT_EQ(classes.animationClipPlayable, EngineClass(kDirector, "AnimationClipPlayable"));
    EXPECT_EQ(classes.animationLayerMixerPlayable, EngineClass(kDirector, "AnimationLayerMixerPlayable"));
    EXPECT_EQ(classes.animationMixerPlayable, EngineClass(kDirector, "AnimationMixerPlayable"));
    EXPECT_EQ(classes.animationOffsetPlayable, EngineClass(kDirector, "AnimationOffsetPlayable"));
    EXPECT_EQ(classes.animationPlayable, EngineClass(kDirector, "AnimationPlayable"));
    EXPECT_EQ(classes.animatorControllerPlayable, EngineClass(kDirector, "AnimatorControllerPlayable"));
    EXPECT_EQ(classes.humanBone, EngineClass("OrvexEngine", "HumanBone"));
    EXPECT_EQ(classes.sharedBetweenAnimatorsAttribute, EngineClass("OrvexEngine", "SharedBetweenAnimatorsAttribute"));
    EXPECT_EQ(classes.skeletonBone, EngineClass("OrvexEngine", "SkeletonBone"));
    EXPECT_EQ(classes.stateMachineBehaviour, EngineClass("OrvexEngine", "StateMachineBehaviour"));
    // The Animator and AnimationState are declared (their members come
    // later).
    EXPECT_EQ(classes.animator, EngineClass("OrvexEngine", "Animator"));
    EXPECT_EQ(classes.animationState, EngineClass("OrvexEngine", "AnimationState"));
    EXPECT_EQ(log.Count("Unable to find type"), 0);
    // A second request returns the same object, so the cache was not built again.
    EXPECT_EQ(&GetAnimationScriptingClasses(), &classes);

    // The reload: freed under its label before the assemblies go, built for
    // the new ones by the class-cache pass alone.
    CommonScriptingClasses common;
    ClearScriptingClassCaches(common);
    // Find only looks, while Get builds a missing cache. Asking with Get here would bring the
    // cache back and hide whether the clear had worked.
    EXPECT_EQ(FindAnimationScriptingClasses(), nullptr);
    // Written as a sum because the sizes are unsigned, and a subtraction could wrap round.
    EXPECT_LE(ScriptManagerBytes() + sizeof(AnimationScriptingClasses), withCache);
    RebuildScriptingClassCaches(common);
    // No Get has run since the clear, so a cache found here was built by the rebuild pass itself.
    ASSERT_NE(FindAnimationScriptingClasses(), nullptr);
    EXPECT_EQ(FindAnimationScriptingClasses()->animationClipPlayable, EngineClass(kDirector, "AnimationClipPlayable"));
    // Only the other modules' caches report their misses again.
    EXPECT_EQ(log.Count("Unable to find type [OrvexEngine.dll]OrvexEngine.Experimental.Director"), 0);
    // This prefix covers the classes whose names start with Anim, such as AnimationEvent and
    // Animator; the line above covers those in the director namespace.
    EXPECT_EQ(log.Count("Unable to find type [OrvexEngine.dll]OrvexEngine.Anim"), 0);
}
} // namespace

namespace
{
MonoClass* PreUpdateProbe()
{
    // The fixture assembly is opened on first use and its image kept for the rest of the process.
    // If opening fails the image stays null, and the next call tries again.
    static MonoImage* image = nullptr;
    if (image == nullptr && EngineImage() != nullptr)
    {
        MonoAssembly* assembly = g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(),
                                                                           ORVEX_NAVMESH_FIXTURE_ASSEMBLY);
        image = assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
    }
    MonoClass* klass = image != nullptr
                           ? g_MonoFunctions.mono_class_from_name(image, "OrvexNavMeshBindingsFixture", "PreUpdateProbe")
                           : nullptr;
    // googletest's fatal assertions return without a value and cannot be used in a function that
    // returns one. The failure is recorded here and the null goes to the caller, which must check
    // it.
    EXPECT_NE(klass, nullptr);
    return klass;
}

// How many pre-updates the script's handler heard.
int32_t PreUpdatesHeard()
{
    // The count runs on over a listener's life and is not reset by reading it, so callers compare
    // running totals.
    return Unbox<int32_t>(Call(PreUpdateProbe(), "HeardCount"));
}
} // namespace

// The navigation cache: the pre-update method and two classes, the
// triangulation's three fields, every record size as the native one; freed
// before a reload and filled again by the class-cache pass, after which the
// manager's pre-update reaches the script's handler again.
TEST_F(SmallBindingGroupsTest, TheNavigationClassCacheFillsOnceAndAgainAfterAReload)
{
    // Fatal, since the calls below would go through a null class.
    ASSERT_NE(PreUpdateProbe(), nullptr);
    Call(PreUpdateProbe(), "Listen");
    NavMeshManager manager;
    // An earlier test may have filled the cache. Clearing it makes the request below a real first
    // build, with its messages inside the capture that follows.
    ClearAIScriptingClasses();
    LogCapture log;
    const AIScriptingClasses& classes = GetAIScriptingClasses();
    ASSERT_TRUE(HasAIScriptingClasses());
    EXPECT_TRUE(classes.internalCallOnNavMeshPreUpdate);
    EXPECT_EQ(classes.navMeshBuildSource, EngineClass("OrvexEngine.AI", "NavMeshBuildSource"));
    EXPECT_EQ(classes.navMeshTriangulation, EngineClass("OrvexEngine.AI", "NavMeshTriangulation"));
    // A zero offset is taken as a field that was not found.
    for (uint32_t offset : classes.triangulationFields)
        EXPECT_NE(offset, 0u);
    EXPECT_EQ(log.Count("Unable to find"), 0);
    EXPECT_EQ(log.Count("bytes, the native record"), 0);
    EXPECT_EQ(&GetAIScriptingClasses(), &classes);
    manager.Update(0.02f);
    // One update, one call of the script's handler.
    EXPECT_EQ(PreUpdatesHeard(), 1);

    CommonScriptingClasses common;
    ClearScriptingClassCaches(common);
    EXPECT_FALSE(HasAIScriptingClasses());
    RebuildScriptingClassCaches(common);
    // Checked before Get is called, because Get would build the missing cache and hide a rebuild
    // pass that had skipped it.
    ASSERT_TRUE(HasAIScriptingClasses());
    EXPECT_EQ(GetAIScriptingClasses().navMeshTriangulation, EngineClass("OrvexEngine.AI", "NavMeshTriangulation"));
    manager.Update(0.02f);
    manager.Update(0.02f);
    // The handler's count carries on across the reload, since the script assembly itself stays
    // loaded: 1 from before and 2 from the updates just made.
    EXPECT_EQ(PreUpdatesHeard(), 3);
    // Takes the handler off again, so updates in later tests do not reach it.
    Call(PreUpdateProbe(), "StopListening");
    // Other modules' caches report their own misses again.
    EXPECT_EQ(log.Count("OrvexEngine.AI"), 0);
}

TEST_F(SmallBindingGroupsTest, ARectOffsetGrowsAndShrinksRectanglesByItsMarginsAndRefusesWithoutItsRecord)
{
    MonoClass* klass = EngineClass("OrvexEngine", "RectOffset");
    MonoObject* offset = Scripting::NewObject(klass);
    int32_t margins[4] = {1, 2, 3, 4};
    MonoMethod* constructor = nullptr;
    void* iterator = nullptr;
    // Every constructor is named .ctor, so the parameter count picks the one with four margins.
    // The iterator must start as null; Mono advances it and returns null after the last method.
    while (MonoMethod* method = g_MonoFunctions.mono_class_get_methods(klass, &iterator))
        if (std::strcmp(g_MonoFunctions.mono_method_get_name(method), ".ctor") == 0 &&
            g_MonoFunctions.mono_signature_get_param_count(g_MonoFunctions.mono_method_signature(method)) == 4)
            constructor = method;
    ASSERT_NE(constructor, nullptr);
    void* arguments[4] = {&margins[0], &margins[1], &margins[2], &margins[3]};
    MonoObject* exception = nullptr;
    g_MonoFunctions.mono_runtime_invoke(constructor, offset, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // The arguments are left, right, top and bottom, so right is 2, horizontal is 1 + 2 = 3 and
    // vertical is 3 + 4 = 7.
    EXPECT_EQ(Unbox<int32_t>(Call(klass, "get_right", {}, offset)), 2);
    EXPECT_EQ(Unbox<int32_t>(Call(klass, "get_horizontal", {}, offset)), 3);
    EXPECT_EQ(Unbox<int32_t>(Call(klass, "get_vertical", {}, offset)), 7);
    int32_t bottom = -5;
    Call(klass, "set_bottom", {&bottom}, offset);
    // Negative margins are kept as they are and not clamped: 3 + (-5) = -2.
    EXPECT_EQ(Unbox<int32_t>(Call(klass, "get_vertical", {}, offset)), -2);

    // (x - left, y - top, width + left + right, height + top + bottom), and
    // the opposite.
    float rect[4] = {10.0f, 20.0f, 30.0f, 40.0f};
    // With left 1, right 2, top 3 and bottom -5, Add gives 10 - 1 = 9, 20 - 3 = 17, 30 + 3 = 33
    // and 40 - 2 = 38. Remove gives 11, 23, 27 and 40 + 2 = 42, so the negative bottom shrinks the
    // height in Add and grows it in Remove.
    const struct
    {
        const char* method;
        float expected[4];
    } cases[] = {{"Add", {9.0f, 17.0f, 33.0f, 38.0f}}, {"Remove", {11.0f, 23.0f, 27.0f, 42.0f}}};
    for (const auto& testCase : cases)
    {
        const CallResult result = Call(klass, testCase.method, {rect}, offset);
        ASSERT_EQ(result.exception, "") << testCase.method;
        const float* got = static_cast<const float*>(g_MonoFunctions.mono_object_unbox(result.value));
        // Exact comparison is fine here, as these small whole numbers have exact float values.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], testCase.expected[i]) << testCase.method << " " << i;
    }

    // Made without its constructor: no record behind it.
    MonoObject* bare = Scripting::NewObject(klass);
    EXPECT_EQ(Call(klass, "get_left", {}, bare).exception, "NullReferenceException: GetRef");
    EXPECT_EQ(Call(klass, "Add", {rect}, bare).exception, "NullReferenceException: GetRef");
}

TEST_F(SmallBindingGroupsTest, AWindZoneReadsAndWritesItsSixValuesAndAGoneZoneRaises)
{
    auto* zone = static_cast<WindZone*>(
        Object::Produce(&WindZone::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Written natively and read through the managed getter; the mode below goes the other way, so
    // both directions are checked against the field itself.
    zone->m_WindPulseMagnitude = 0.25f;
    MonoClass* klass = EngineClass("OrvexEngine", "WindZone");
    MonoObject* wrapper = Scripting::NewObject(klass);
    Scripting::SetCachedNativePointer(wrapper, zone);
    EXPECT_EQ(Unbox<float>(Call(klass, "get_windPulseMagnitude", {}, wrapper)), 0.25f);
    int32_t mode = 1;
    Call(klass, "set_mode", {&mode}, wrapper);
    EXPECT_EQ(zone->m_Mode, 1);
    EXPECT_EQ(Unbox<int32_t>(Call(klass, "get_mode", {}, wrapper)), 1);
    const char* const floats[] = {"radius", "windMain", "windTurbulence", "windPulseMagnitude", "windPulseFrequency"};
    // Goes up by 1.5 before each property, so each gets a value of its own and a setter wired to
    // the wrong field shows up: 4.5 for the radius, then 6, 7.5, 9 and 10.5 for the pulse
    // frequency.
    float value = 3.0f;
    for (const char* name : floats)
    {
        value += 1.5f;
        Call(klass, ("set_" + std::string(name)).c_str(), {&value}, wrapper);
        EXPECT_EQ(Unbox<float>(Call(klass, ("get_" + std::string(name)).c_str(), {}, wrapper)), value) << name;
    }
    // The loop reads back through the managed getter only. A getter and setter that shared a wrong
    // field would pass it, so the first and the last value are also checked in the native fields.
    EXPECT_EQ(zone->m_Radius, 4.5f);
    EXPECT_EQ(zone->m_WindPulseFrequency, 10.5f);

    Scripting::SetCachedNativePointer(wrapper, nullptr);
    DestroyAndFreeObject(zone);
    EXPECT_EQ(Call(klass, "get_radius", {}, wrapper).exception, "NullReferenceException: ");
    EXPECT_EQ(Call(klass, "set_mode", {&mode}, wrapper).exception, "NullReferenceException: ");
}

TEST_F(SmallBindingGroupsTest, AResolverTableFindsItsObjectsByPropertyName)
{
    auto* asset = static_cast<TextAsset*>(
        Object::Produce(&TextAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ExposedPropertyResolver resolver;
    resolver.references.push_back(ExposedReference{7u, PPtr<Object>(asset)});
    // An entry that is in the table but refers to no object, which must be told apart from a name
    // that is not in the table.
    resolver.references.push_back(ExposedReference{9u, PPtr<Object>()});
    MonoClass* klass = EngineClass("OrvexEngine", "ExposedPropertyResolver");
    // Valid tells whether the name is in the table, not whether an object was found: 7 has both, 9
    // has an entry without an object, and 8 has no entry.
    const struct
    {
        uint32_t name;
        bool valid;
        bool object;
    } cases[] = {{7u, true, true}, {9u, true, false}, {8u, false, false}};
    for (const auto& c : cases)
    {
        void* table = &resolver;
        uint32_t name = c.name;
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails
        // the check.
        bool valid = !c.valid;
        const CallResult result = Call(klass, "INTERNAL_CALL_ResolveReferenceInternal", {&table, &name, &valid});
        ASSERT_EQ(result.exception, "") << c.name;
        EXPECT_EQ(valid, c.valid) << c.name;
        // The found object's wrapper, as the bridge gives it here.
        EXPECT_EQ(result.value, c.object ? Scripting::ScriptingWrapperFor(asset) : nullptr) << c.name;
    }
    // A null table raises, where an unknown name in a real table just gives null and false.
    void* none = nullptr;
    uint32_t name = 7u;
    bool valid = false;
    EXPECT_EQ(Call(klass, "INTERNAL_CALL_ResolveReferenceInternal", {&none, &name, &valid}).exception,
              "NullReferenceException: (null)");
    DestroyAndFreeObject(asset);
}
