// The Caching script class over the download cache: the calls the core
// group registers, reached through the engine assembly's own methods.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/MonoTestDomain.h"
#include "Support/Scratch.h"

namespace
{
// Runs the script class's static methods through Mono and checks what they return against the
// native caching manager. Call finds a managed method by name and argument count and invokes it;
// Get, Set and WithURL build on it by unboxing results and packing arguments. Each test gets a
// file system and a manager initialised over a scratch folder. The manager outlives the fixture,
// so TearDown undoes the switches and initialises it again away from that folder.
class CachingBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        CreateFileSystem();
        MonoAssembly* assembly =
            g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), ORVEX_ENGINE_ASSEMBLY_PATH);
        // A failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs.
        ASSERT_NE(assembly, nullptr);
        m_Class = g_MonoFunctions.mono_class_from_name(g_MonoFunctions.mono_assembly_get_image(assembly), "OrvexEngine",
                                                       "Caching");
        ASSERT_NE(m_Class, nullptr);
        m_Folder = testsupport::MakeScratchFolder("caching-bindings");
        // The folder and the names come before Initialize, so that the manager starts on the
        // scratch folder; TearDown keeps the same order.
        SetLocalLowAppDataFolder(CoreString((m_Folder + "/low").c_str()));
        SetCompanyAndProductName("Studio", "Game");
        GetCachingManager().Initialize();
        // Index reading may still be under way after Initialize, so wait before a test counts
        // bytes.
        GetCachingManager().GetCurrentCache().WaitForIndex();
    }
    void TearDown() override
    {
        GetCachingManager().SetEnabled(true);
        GetCachingManager().GetCurrentCache().SetMaximumBytes(INT64_MAX);
        SetCompanyAndProductName(CoreString(), CoreString());
        SetLocalLowAppDataFolder(CoreString());
        GetCachingManager().Initialize();
        GetCachingManager().GetCurrentCache().WaitForIndex();
        // The file system goes only after the wait above, when the current cache has finished
        // reading its index.
        DestroyFileSystem();
        EngineFixture::TearDown();
    }
    // A static method of Caching by name and argument count.
    MonoObject* Call(const char* method, int count, void** arguments = nullptr)
    {
        MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(m_Class, method, count);
        EXPECT_NE(found, nullptr) << method;
        // ASSERT needs a void function, so a missing method is recorded by EXPECT and the caller
        // gets null.
        if (found == nullptr)
            return nullptr;
        MonoObject* exception = nullptr;
        MonoObject* result = g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    template<class T>
    T Get(const char* property)
    {
        MonoObject* result = Call(property, 0);
        // A value type comes back boxed, so T must have the size of the managed type: int32_t for
        // an int, int64_t for a long. A null result gives T{}.
        return result != nullptr ? *static_cast<T*>(g_MonoFunctions.mono_object_unbox(result)) : T{};
    }
    template<class T>
    void Set(const char* property, T value)
    {
        // Mono takes a value type argument as a pointer to the value. The parameter lives until
        // the invoke returns, so its address will do.
        void* arguments[1] = {&value};
        Call(property, 1, arguments);
    }
    bool WithURL(const char* method, const char* url, Hash128 hash)
    {
        // The string is a reference and is passed as it is, while the hash is a value type and is
        // passed by address.
        void* arguments[2] = {Scripting::NewStringUTF8(url), &hash};
        MonoObject* result = Call(method, 2, arguments);
        return result != nullptr && *static_cast<bool*>(g_MonoFunctions.mono_object_unbox(result));
    }

    MonoClass* m_Class = nullptr;
    std::string m_Folder;
};

TEST_F(CachingBindingsTest, SpaceExpiryAndSwitchesReachTheCurrentCache)
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    {
        LogCapture log;
        // One above the limit must log once and be stored as the limit itself.
        Set<int32_t>("set_expirationDelay", kMaximumCacheExpirationDelay + 1);
        EXPECT_EQ(log.Count("Cache expiration may not be higher then 12960000"), 1);
    }
    EXPECT_EQ(Get<int32_t>("get_expirationDelay"), kMaximumCacheExpirationDelay);

    Set<int64_t>("set_maximumAvailableDiskSpace", 1000);
    EXPECT_EQ(Get<int64_t>("get_maximumAvailableDiskSpace"), 1000);
    EXPECT_EQ(Get<int64_t>("get_spaceFree"), 1000);
    const std::string entry = cache.GetFolder().c_str() + std::string("/entry");
    // The entry goes straight into the index and this test writes no file for it, so the used size
    // is exactly 1500. Against a maximum of 1000, the free space must stop at 0 and not become
    // -500.
    cache.AddToIndex(entry.c_str(), 1500, 10);
    EXPECT_EQ(Get<int64_t>("get_spaceOccupied"), 1500);
    EXPECT_EQ(Get<int64_t>("get_spaceUsed"), 1500);
    EXPECT_EQ(Get<int64_t>("get_spaceFree"), 0) << "used beyond the maximum";
    EXPECT_EQ(Get<int64_t>("get_spaceAvailable"), 0);

    EXPECT_TRUE(Get<bool>("get_ready"));
    EXPECT_TRUE(Get<bool>("get_enabled"));
    Set<bool>("set_enabled", false);
    EXPECT_FALSE(GetCachingManager().IsEnabled());
    Set<bool>("set_compressionEnabled", false);
    EXPECT_FALSE(Get<bool>("get_compressionEnabled"));
    // TearDown does not restore compression, so the test turns it back on itself.
    Set<bool>("set_compressionEnabled", true);

    EXPECT_TRUE(Get<bool>("CleanCache"));
    EXPECT_EQ(Get<int64_t>("get_spaceOccupied"), 0);
}

TEST_F(CachingBindingsTest, CachedVersionsTheCacheListAndNamedCleaning)
{
    const char* url = "https://example.invalid/bundles/level.bundle?v=3";
    const Hash128 version(7, 9);
    EXPECT_FALSE(WithURL("IsVersionCached", url, version));
    CachingManager& manager = GetCachingManager();
    const CoreString folder = manager.GetCacheFolderPath(manager.GetEntryPath(url, version).c_str(), true);
    ASSERT_FALSE(folder.empty());
    dynamic_array<CoreString> files(kMemTempAlloc);
    files.push_back(CoreString("__data"));
    // The folder comes from the same url and version that the script passes, so both sides must
    // work out the same path. The early time 1000 lets the later check see that MarkAsUsed moved
    // it forward.
    ASSERT_TRUE(CachingManager::WriteEntryInfo(folder.c_str(), files, 1000));
    EXPECT_TRUE(WithURL("IsVersionCached", url, version));
    EXPECT_FALSE(WithURL("IsVersionCached", url, Hash128(7, 8))) << "another version";
    EXPECT_TRUE(WithURL("MarkAsUsed", url, version));
    int64_t time = 0;
    ASSERT_TRUE(CachingManager::ReadEntryInfo(folder.c_str(), files, time));
    EXPECT_GT(time, 1000);

    MonoArray* index = reinterpret_cast<MonoArray*>(Call("get_index", 0));
    ASSERT_NE(index, nullptr);
    // Mirrors the managed struct, whose elements lie inline in the array. Its size is the step
    // between elements, 16 bytes with 8-byte pointers, so the field order and widths must match
    // the managed side.
    struct Element
    {
        MonoString* name;
        int32_t bytesUsed;
        int32_t expires;
    };
    bool found = false;
    for (uintptr_t i = 0; i < g_MonoFunctions.mono_array_length(index); ++i)
    {
        const Element* element =
            reinterpret_cast<const Element*>(Scripting::GetArrayElementPtr(index, i, sizeof(Element)));
        found |= Scripting::StringToUTF8(element->name) == "Studio" && element->expires > 0;
    }
    // The caches are the root's folders: the company's holds the application's.
    EXPECT_TRUE(found) << "the company's folder is listed";

    void* refused[1] = {Scripting::NewStringUTF8("../outside")};
    // A name that climbs out of the root must give false without raising, since Call also expects
    // no exception.
    MonoObject* result = Call("CleanNamedCache", 1, refused);
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(*static_cast<bool*>(g_MonoFunctions.mono_object_unbox(result)));
    // While the listed caches may still be reading their indexes.
    void* studio[1] = {Scripting::NewStringUTF8("Studio")};
    result = Call("CleanNamedCache", 1, studio);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(g_MonoFunctions.mono_object_unbox(result)));
    // The entry lay under the company's folder, so cleaning that name takes the entry with it.
    EXPECT_FALSE(WithURL("IsVersionCached", url, version));
}
} // namespace
