// The AssetBundle script classes over bundles built here: opening from files
// and memory (at once and through the create request, which finishes the
// load when read early), the asset calls and their refusal on scene
// bundles, bad bundle input, the null rules of the requests, and the
// manifest's queries. Reached through the engine assembly's own members.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EngineAssemblyCalls.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Files/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Mono/MonoWiring.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Files/AssetBundles/AssetBundleTestSupport.h"

using namespace EngineAssemblyCalls;

namespace
{
// Gives a managed operation's reference back as its finaliser's
// InternalDestroy does, clearing the field so the finaliser does nothing.
void ReleaseOperation(MonoObject* operation)
{
    // The pointer is read before the field is cleared, because the field is the only place this
    // function can get it from. A second call on the same object reads null and releases nothing,
    // so the reference is given back once.
    AsyncOperation* native = static_cast<AsyncOperation*>(Scripting::GetCachedNativePointer(operation));
    Scripting::SetCachedNativePointer(operation, nullptr);
    if (native != nullptr)
        native->Release();
}

constexpr int32_t kTextAssetClass = 49;

// A TextAsset's stored fields: name, content, path name.
std::vector<uint8_t> TextAssetBytes(const std::string& name, const std::string& text)
{
    bundletest::Bytes b;
    b.Str(name).Str(text).Str("");
    return b.data;
}

// One serialized file: the bundle at path id 1 and two text assets,
// "assets/thing.txt" (the main asset) and "assets/other.txt"; a scene
// bundle's container lists one scene path instead.
std::vector<uint8_t> BundleFile(bool scene, uint32_t compatibility = 1)
{
    // The default compatibility of 1 gives a bundle that loads normally; passing 0 gives the one
    // that is refused until its checks are switched off.
    bundletest::BundleFields fields;
    fields.compatibility = compatibility;
    fields.scene = scene;
    if (scene)
        fields.container = {{"assets/levels/level.unity", 0, 0, 0}};
    else
    {
        // The numbers must line up with the path ids written below. The entry for thing is 0, 1,
        // 2: start at preload[0], take one item, which is id 2, the asset itself. The entry for
        // other is 1, 1, 3: start at preload[1], take one item, id 3. Changing a path id means
        // changing the preload list, the container and, for thing, the main asset.
        fields.preload = {2, 3};
        // Thing is listed before other on purpose of order checks elsewhere: the queries are
        // expected to answer in name order, other first.
        fields.container = {{"assets/thing.txt", 0, 1, 2}, {"assets/other.txt", 1, 1, 3}};
        fields.mainAsset = {"", 0, 1, 2};
    }
    SerializedFileWriter writer = bundletest::NewWriter();
    // The bundle object takes path id 1 and the text assets 2 and 3, as the container entries
    // expect. Both text assets are written for a scene bundle too, although its container does not
    // name them.
    bundletest::AddRaw(writer, 1, 142, bundletest::BundleBytes(fields));
    bundletest::AddRaw(writer, 2, kTextAssetClass, TextAssetBytes("thing", "hello from the bundle"));
    bundletest::AddRaw(writer, 3, kTextAssetClass, TextAssetBytes("other", "the other text"));
    return writer.Write();
}

// Fixture that sets up scripting and the bundle services afresh for each test. FromFile and
// FromMemory hand back the whole CallResult, so a test can look at the exception or the value,
// while BundleOf and Unload check for themselves that nothing was raised.
class AssetBundleBindingsTest : public PlayerStoreFixture
{
protected:
    void RegisterTestClasses(TypeRegistry&) override {}
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once, and gtest then skips the test body, so no test
        // runs without the engine image.
        ASSERT_NE(EngineImage(), nullptr);
        PlayerStoreFixture::SetUp();
        // The bundle services go in on top of the base fixture and before scripting and its
        // wiring; TearDown takes them out in the opposite order.
        InstallAssetBundleServices();
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        InstallMonoWiring();
        // The classes can be looked up only once scripting is running, and they are fetched again
        // for each test because TearDown cleans scripting up.
        m_Bundle = EngineClass("OrvexEngine", "AssetBundle");
        m_CreateRequest = EngineClass("OrvexEngine", "AssetBundleCreateRequest");
        m_Request = EngineClass("OrvexEngine", "AssetBundleRequest");
    }
    void TearDown() override
    {
        // The preload manager stops first, while the wiring, scripting and bundle services that
        // SetUp installed are all still in place.
        ShutdownPreloadManager();
        UninstallMonoWiring();
        CleanupScripting();
        UninstallAssetBundleServices();
        PlayerStoreFixture::TearDown();
    }

    // The bundle's one file is "CAB-0123" unless named.
    std::string WriteBundle(const char* name, bool scene, uint32_t* crc = nullptr, uint32_t compatibility = 1,
                            const char* node = "CAB-0123")
    {
        const std::string path = m_Folder + "/" + name;
        // The node name becomes part of the archive path: CAB-0123 is later looked up as
        // archive:/CAB-0123/CAB-0123. The value returned is the checksum that a load can be asked
        // to match.
        const uint32_t written = bundletest::WriteBundle(path, {{node, BundleFile(scene, compatibility)}});
        if (crc != nullptr)
            *crc = written;
        return path;
    }
    static MonoArray* ByteArray(const std::vector<uint8_t>& bytes)
    {
        // An empty vector gives a managed array of length zero, not a null reference; the two are
        // separate cases in the tests. The copy is skipped for it because there is no element 0 to
        // point at.
        MonoArray* array = Scripting::NewArray(g_MonoFunctions.mono_get_byte_class(), bytes.size());
        if (!bytes.empty())
            std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }
    static MonoObject* SystemType(MonoClass* klass)
    {
        return reinterpret_cast<MonoObject*>(
            g_MonoFunctions.mono_type_get_object(g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_class_get_type(klass)));
    }
    static MonoString* Str(const char* text) { return Scripting::NewStringUTF8(text); }

    CallResult FromFile(const std::string& path, uint32_t crc = 0, uint64_t offset = 0, bool async = false)
    {
        // The string is a reference and is passed as it is, while the numbers are value types and
        // are passed by address. The parameters are local copies that live until the call returns.
        return Call(m_Bundle, async ? "LoadFromFileAsync" : "LoadFromFile", {Str(path.c_str()), &crc, &offset});
    }
    CallResult FromMemory(MonoArray* bytes, uint32_t crc = 0, bool async = false)
    {
        return Call(m_Bundle, async ? "LoadFromMemoryAsync" : "LoadFromMemory", {bytes, &crc});
    }
    MonoObject* BundleOf(MonoObject* request)
    {
        // Reading the property makes an unfinished load complete. A failed load comes back as a
        // null value without an exception, so callers check the value themselves.
        CallResult result = Call(m_CreateRequest, "get_assetBundle", {}, request);
        EXPECT_EQ(result.exception, "");
        return result.value;
    }
    static std::vector<std::string> Texts(MonoObject* array)
    {
        std::vector<std::string> texts;
        MonoArray* items = reinterpret_cast<MonoArray*>(array);
        // Elements are kept in array order, so comparing the result with a list checks the order
        // as well as the contents.
        for (uintptr_t i = 0; i < Scripting::GetArrayLength(items); ++i)
            texts.push_back(Text(Scripting::GetArrayElementObject(items, i)));
        return texts;
    }
    // The text of a TextAsset wrapper; "<none>" when it is not one.
    static std::string TextOf(MonoObject* wrapper)
    {
        TextAsset* asset = static_cast<TextAsset*>(Scripting::GetCachedNativePointer(wrapper));
        if (asset == nullptr || !asset->IsDerivedFrom(TextAsset::GetTypeStatic()))
            return "<none>";
        return asset->GetText().c_str();
    }
    static int Errors(const LogCapture& log)
    {
        int errors = 0;
        // Each comparison adds 1 or 0, so warnings and plain messages do not affect the count.
        for (const CapturedLog& entry : log.Logs())
            errors += entry.type == kLogTypeError;
        return errors;
    }
    void Unload(MonoObject* bundle)
    {
        bool all = true;
        EXPECT_EQ(Call(m_Bundle, "Unload", {&all}, bundle).exception, "");
    }

    MonoClass* m_Bundle = nullptr;
    MonoClass* m_CreateRequest = nullptr;
    MonoClass* m_Request = nullptr;
};

TEST_F(AssetBundleBindingsTest, ReadingTheRequestsBundleFinishesTheLoadAndTheContentsAnswer)
{
    const std::string path = WriteBundle("plain.bundle", false);
    CallResult request = FromFile(path, 0, 0, true);
    ASSERT_EQ(request.exception, "");
    ASSERT_NE(request.value, nullptr);
    // The class is compared exactly, so a base class or another kind of request would fail here.
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(request.value), m_CreateRequest);
    MonoObject* bundle = BundleOf(request.value);
    ASSERT_NE(bundle, nullptr) << "read right after the start, the load completes here";

    EXPECT_EQ(Texts(Call(m_Bundle, "GetAllAssetNames", {}, bundle).value),
              (std::vector<std::string>{"assets/other.txt", "assets/thing.txt"}));
    EXPECT_TRUE(Texts(Call(m_Bundle, "GetAllScenePaths", {}, bundle).value).empty());
    EXPECT_FALSE(Unbox<bool>(Call(m_Bundle, "get_isStreamedSceneAssetBundle", {}, bundle)));
    // The stored name is assets/thing.txt, so this answer shows that the lookup ignores case.
    EXPECT_TRUE(Unbox<bool>(Call(m_Bundle, "Contains", {Str("Assets/Thing.TXT")}, bundle)));
    EXPECT_FALSE(Unbox<bool>(Call(m_Bundle, "Contains", {Str("assets/missing.txt")}, bundle)));

    MonoClass* textAsset = EngineClass("OrvexEngine", "TextAsset");
    EXPECT_EQ(TextOf(Call(m_Bundle, "LoadAsset", {Str("Assets/Thing.txt"), SystemType(textAsset)}, bundle).value),
              "hello from the bundle");
    // The short name is not what makes this null: "other" finds its asset the same way in the
    // asynchronous calls below. Only the requested class differs.
    EXPECT_EQ(Call(m_Bundle, "LoadAsset", {Str("thing"), SystemType(EngineClass("OrvexEngine", "GameObject"))}, bundle)
                  .value,
              nullptr)
        << "another class matches nothing";
    EXPECT_EQ(TextOf(Call(m_Bundle, "get_mainAsset", {}, bundle).value), "hello from the bundle");
    MonoObject* every = Call(m_Bundle, "LoadAssetWithSubAssets", {Str("")}, bundle).value;
    // A fatal check, so that elements 0 and 1 are not read from a shorter array.
    ASSERT_EQ(Scripting::GetArrayLength(reinterpret_cast<MonoArray*>(every)), 2u);
    // In the container's (name) order.
    EXPECT_EQ(TextOf(Scripting::GetArrayElementObject(reinterpret_cast<MonoArray*>(every), 0)), "the other text");
    EXPECT_EQ(TextOf(Scripting::GetArrayElementObject(reinterpret_cast<MonoArray*>(every), 1)), "hello from the bundle");

    CallResult asset = Call(m_Bundle, "LoadAssetAsync", {Str("other")}, bundle);
    ASSERT_NE(asset.value, nullptr);
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(asset.value), m_Request);
    // Nothing waits between starting the request and reading it, so the getter itself has to see
    // the load through.
    EXPECT_EQ(TextOf(Call(m_Request, "get_asset", {}, asset.value).value), "the other text");
    CallResult all = Call(m_Bundle, "LoadAssetWithSubAssetsAsync", {Str("other")}, bundle);
    MonoObject* allAssets = Call(m_Request, "get_allAssets", {}, all.value).value;
    ASSERT_EQ(Scripting::GetArrayLength(reinterpret_cast<MonoArray*>(allAssets)), 1u);
    EXPECT_EQ(TextOf(Scripting::GetArrayElementObject(reinterpret_cast<MonoArray*>(allAssets), 0)), "the other text");
    // The requests' references, given back now rather than by their
    // finalisers, which then find nothing left.
    for (MonoObject* operation : {request.value, asset.value, all.value})
        ReleaseOperation(operation);

    Unload(bundle);
    // Unloading must also drop the serialized file that was opened from inside the bundle, not
    // just the bundle object.
    EXPECT_FALSE(m_Store->IsStreamLoaded("archive:/CAB-0123/CAB-0123"));
    // Comparing rfind at position 0 with 0 is a starts-with test: the exception type is fixed
    // here, the rest of its message is not.
    EXPECT_EQ(Call(m_Bundle, "GetAllAssetNames", {}, bundle).exception.rfind("NullReferenceException", 0), 0u)
        << "the unloaded bundle's wrapper lost its object";
}

TEST_F(AssetBundleBindingsTest, MemoryLoadsCrcsAndTheCompatibilitySwitch)
{
    // For a null array the asynchronous form returns no request at all, so there is nothing to
    // wait for or release.
    EXPECT_EQ(FromMemory(nullptr, 0, true).value, nullptr);
    EXPECT_EQ(FromMemory(nullptr, 0, false).value, nullptr);

    uint32_t crc = 0;
    const std::vector<uint8_t> bytes = bundletest::ReadBytes(WriteBundle("memory.bundle", false, &crc));
    {
        LogCapture log;
        // One more than the real checksum is enough to make the load fail. The message prints the
        // provided value in lower-case hexadecimal, which takes at most eight digits and fits the
        // buffer below.
        EXPECT_EQ(FromMemory(ByteArray(bytes), crc + 1).value, nullptr);
        char provided[16];
        std::snprintf(provided, sizeof(provided), "%x", crc + 1);
        EXPECT_EQ(log.Count(std::string("CRC Mismatch. Provided ") + provided), 1) << "the load's own message";
    }
    MonoObject* bundle = FromMemory(ByteArray(bytes), crc).value;
    ASSERT_NE(bundle, nullptr);
    // Unloaded before the next load, which opens the same bytes and so the same CAB-0123 file.
    Unload(bundle);

    // A checksum of 0 asks for no comparison: the same bytes load although their checksum is not
    // given.
    CallResult request = FromMemory(ByteArray(bytes), 0, true);
    ASSERT_NE(request.value, nullptr);
    bundle = BundleOf(request.value);
    ASSERT_NE(bundle, nullptr);
    Unload(bundle);
    ReleaseOperation(request.value);

    // A bundle stamped incompatible loads only with the checks switched off
    // before the load integrates.
    const std::string old = WriteBundle("old.bundle", false, nullptr, 0, "CAB-0001");
    {
        LogCapture log;
        EXPECT_EQ(FromFile(old).value, nullptr);
        EXPECT_EQ(log.Count("is not compatible with this newer version"), 1);
    }
    request = FromFile(old, 0, 0, true);
    // The order matters. BundleOf completes the load, so the switch has to be thrown between
    // starting the request and reading it; the synchronous call above leaves no such gap and is
    // refused.
    EXPECT_EQ(Call(m_CreateRequest, "DisableCompatibilityChecks", {}, request.value).exception, "");
    bundle = BundleOf(request.value);
    ASSERT_NE(bundle, nullptr);
    Unload(bundle);
    ReleaseOperation(request.value);
}

TEST_F(AssetBundleBindingsTest, SceneBundlesListScenesAndRefuseEveryAssetLoad)
{
    MonoObject* bundle = FromFile(WriteBundle("scene.bundle", true)).value;
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(Unbox<bool>(Call(m_Bundle, "get_isStreamedSceneAssetBundle", {}, bundle)));
    EXPECT_EQ(Texts(Call(m_Bundle, "GetAllScenePaths", {}, bundle).value),
              std::vector<std::string>{"assets/levels/level.unity"});
    EXPECT_TRUE(Texts(Call(m_Bundle, "GetAllAssetNames", {}, bundle).value).empty());
    for (const char* method : {"LoadAsset_Internal", "LoadAssetAsync_Internal", "LoadAssetWithSubAssets_Internal",
                               "LoadAssetWithSubAssetsAsync_Internal"})
    {
        // The class passed is the engine's base object class, so the refusal cannot be put down to
        // a class that matches nothing.
        CallResult result = Call(m_Bundle, method, {Str("level"), SystemType(GetCoreScriptingClasses().object)}, bundle);
        EXPECT_EQ(result.exception,
                  "InvalidOperationException: This method cannot be used on a streamed scene AssetBundle.")
            << method;
        EXPECT_EQ(result.value, nullptr) << method;
    }
    Unload(bundle);
}

TEST_F(AssetBundleBindingsTest, BadBundleInputGivesNullWithALoggedError)
{
    const std::string path = WriteBundle("good.bundle", false);
    std::vector<uint8_t> bytes = bundletest::ReadBytes(path);
    std::vector<uint8_t> noise(4096);
    // The fixed seed makes the noise the same on every run, so a failure can be repeated.
    std::mt19937 random(59);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    // The first half of a good bundle keeps its beginning but loses its end; an odd size rounds
    // down, so 1001 bytes would leave 500.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    std::vector<uint8_t> empty;


    {
        // Each case has its own capture, so exactly one error is counted for it and none carries
        // over from the case before.
        LogCapture log;
        EXPECT_EQ(FromFile(path, 0, bytes.size() + 100).value, nullptr) << "offset past the file's end";
        EXPECT_EQ(Errors(log), 1);
    }
    {
        LogCapture log;
        EXPECT_EQ(FromFile(path + ".missing").value, nullptr);
        EXPECT_EQ(Errors(log), 1);
    }
    for (std::vector<uint8_t>* block : {&noise, &truncated, &empty})
    {
        for (bool async : {false, true})
        {
            LogCapture log;
            CallResult result = FromMemory(ByteArray(*block), 0, async);
            // An asynchronous failure may appear as no request or as a request whose bundle is
            // null. Both end up as a null bundle here.
            MonoObject* bundle = async && result.value != nullptr ? BundleOf(result.value) : result.value;
            EXPECT_EQ(bundle, nullptr) << block->size() << " bytes, async " << async;
            if (async && result.value != nullptr)
            {
                // A failed load is done as soon as its error is set, and reports
                // the error on its integration, which follows once the
                // background step that set it has queued the operation.
                auto* native = static_cast<AsyncOperation*>(Scripting::GetCachedNativePointer(result.value));
                // One wait may return before the operation has been queued, so the state is
                // checked again and the wait repeated after a short sleep. The errors are counted
                // only after this loop, since the error is logged at integration; counting earlier
                // could find none.
                while (native != nullptr && native->GetState() != kAsyncOperationDone)
                {
                    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
                    if (native->GetState() != kAsyncOperationDone)
                        ThreadSleep(0.001);
                }
                ReleaseOperation(result.value);
            }
            EXPECT_EQ(Errors(log), 1) << block->size() << " bytes, async " << async;
        }
    }
}

TEST_F(AssetBundleBindingsTest, RequestsWithoutTheirOperationAndBundlesWithoutTheirObjectRaise)
{
    // These objects are created directly, with no load behind them, so they have no native
    // operation. The members must raise an exception instead of using a null pointer.
    MonoObject* request = Scripting::NewObject(m_CreateRequest);
    EXPECT_EQ(Call(m_CreateRequest, "get_assetBundle", {}, request).exception, "NullReferenceException: GetRef");
    EXPECT_EQ(Call(m_CreateRequest, "DisableCompatibilityChecks", {}, request).exception,
              "NullReferenceException: GetRef");
    MonoObject* assetRequest = Scripting::NewObject(m_Request);
    EXPECT_EQ(Call(m_Request, "get_asset", {}, assetRequest).exception, "NullReferenceException: GetRef");
    EXPECT_EQ(Call(m_Request, "get_allAssets", {}, assetRequest).exception, "NullReferenceException: GetRef");
    MonoObject* bundle = Scripting::NewObject(m_Bundle);
    EXPECT_EQ(Call(m_Bundle, "Contains", {Str("a")}, bundle).exception.rfind("NullReferenceException", 0), 0u);
}

TEST_F(AssetBundleBindingsTest, ManifestQueriesAndTheZeroHashOfAnUnknownName)
{
    AssetBundleManifest* manifest = Make<AssetBundleManifest>();
    // Dependencies are given as bundle indices, not names: base (0) depends on shared.hd (1), and
    // level (2) depends on base (0).
    const int32_t baseDependencies[] = {1};
    const int32_t levelDependencies[] = {0};
    manifest->SetBundle(0, "base", Hash128(1, 2), baseDependencies, 1);
    manifest->SetBundle(1, "shared.hd", Hash128(3, 4), nullptr, 0);
    manifest->SetBundle(2, "level", Hash128(5, 6), levelDependencies, 1);
    manifest->AddBundleWithVariant(1);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(manifest);
    ASSERT_NE(wrapper, nullptr);
    MonoClass* klass = EngineClass("OrvexEngine", "AssetBundleManifest");
    ASSERT_EQ(g_MonoFunctions.mono_object_get_class(wrapper), klass);

    // The names come back sorted, not in index order: level has index 2 but is listed before
    // shared.hd, index 1.
    EXPECT_EQ(Texts(Call(klass, "GetAllAssetBundles", {}, wrapper).value),
              (std::vector<std::string>{"base", "level", "shared.hd"}));
    EXPECT_EQ(Texts(Call(klass, "GetAllAssetBundlesWithVariant", {}, wrapper).value),
              std::vector<std::string>{"shared.hd"});
    // "Level" finds "level", so this lookup ignores case too. Only the first step, base, is a
    // direct dependency.
    EXPECT_EQ(Texts(Call(klass, "GetDirectDependencies", {Str("Level")}, wrapper).value),
              std::vector<std::string>{"base"});
    // The chain is followed to its end: level leads to base and base to shared.hd. The bundle
    // asked about is not in its own list.
    EXPECT_EQ(Texts(Call(klass, "GetAllDependencies", {Str("level")}, wrapper).value),
              (std::vector<std::string>{"base", "shared.hd"}));

    Hash128 hash = Unbox<Hash128>(Call(klass, "GetAssetBundleHash", {Str("base")}, wrapper));
    EXPECT_EQ(hash, Hash128(1, 2));
    // The capture starts after the successful lookup, so the single message counted belongs to the
    // unknown name.
    LogCapture log;
    hash = Unbox<Hash128>(Call(klass, "GetAssetBundleHash", {Str("nothing")}, wrapper));
    EXPECT_EQ(hash, Hash128());
    EXPECT_EQ(log.Count("AssetBundle with name \"nothing\" doesn't exist in the AssetBundleManifest."), 1);

    MonoObject* orphan = Scripting::NewObject(klass);
    EXPECT_EQ(Call(klass, "GetAllAssetBundles", {}, orphan).exception.rfind("NullReferenceException", 0), 0u);
}
} // namespace
