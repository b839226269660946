// Loading bundles from files and memory: in place and converted, mounting,
// the error codes, the CRC checks, failures that leave the store and the
// mounts unchanged, compatibility, synchronous asset loads across
// dependencies and the load order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetBundleTestSupport.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Runtime/PlayerLoop/WWWCached.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Web/Requests/DownloadHandlerAssetBundle.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/WWWCurl.h"
#include "Support/LogCapture.h"
#include "Support/LoopbackHttpServer.h"

namespace
{
using bundletest::AddRaw;
using bundletest::AssetBytes;
using bundletest::BundleBytes;
using bundletest::BundleFields;
using bundletest::kAssetClass;
using bundletest::kTextureClass;
using bundletest::NewWriter;
using bundletest::Node;

// Drives bundle loading end to end over small archives written to a scratch folder, from a direct
// file open to downloads that pass through a cache. The fixtures form a chain: the first writes
// and opens bundles, the next adds the job system and the preload queue, the next a download
// cache, and the last a named application cache. They share process-wide state, namely the store,
// the mounts, the caching manager and the hooks, so teardowns and some test bodies put it back.
// Many bundles here hold the same file CAB-0123, of which one copy can be loaded at a time, so a
// test unloads one before it loads the next.
RuntimeTypeRecord s_MonoScriptType;

// One serialized file "CAB-0123": the bundle at path id 1, an asset
// "assets/thing.asset" (path 2) whose preload range holds a texture (path 3),
// and the texture "assets/grass.png" itself.
std::vector<uint8_t> StandardFile(const BundleFields* override = nullptr, int64_t bundlePathID = 1)
{
    BundleFields fields;
    // Container entries point into this table by start and count. The thing entry (0, 2) covers
    // objects 3 and 2, so loading it brings the texture along; the grass entry (0, 1) covers
    // object 3 alone.
    fields.preload = {3, 2};
    fields.container = {{"assets/thing.asset", 0, 2, 2}, {"assets/grass.png", 0, 1, 3}};
    fields.mainAsset = {"", 0, 2, 2};
    // An override replaces the fields of the bundle object only. The asset at path 2 and the
    // texture at path 3 are written either way, so an override's container can still name them.
    const BundleFields& used = override != nullptr ? *override : fields;
    SerializedFileWriter writer = NewWriter();
    AddRaw(writer, bundlePathID, 142, BundleBytes(used));
    AddRaw(writer, 2, kAssetClass, AssetBytes("thing", 41));
    AddRaw(writer, 3, kTextureClass, AssetBytes("grass", 7));
    return writer.Write();
}

// Writes archives to the scratch folder and opens them through the synchronous loads. Each load
// goes through Keep, which passes a null result on, so a test can compare the returned pointer
// directly.
class AssetBundleLoadTest : public BundleFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // The base registers its classes first, so the lookup of 115 below also sees what it has
        // added and the id is not registered twice.
        BundleFixture::RegisterTestClasses(registry);
        // A stand-in unless the scripting runtime's own class is linked (the
        // web request download of a bundle brings it).
        if (registry.FindTypeByPersistentTypeID(115) == nullptr)
            registry.RegisterObjectClass(&s_MonoScriptType, &NamedObject::GetTypeStatic(), "MonoScript", 115, 0,
                                         nullptr);
    }

    // Returns the path, so a call can stand directly inside a load. The optional crc output
    // receives what the writer computed, which is the value a load has to be given to pass its
    // check.
    std::string Bundle(const char* name, const std::vector<Node>& nodes, bool stream = false, uint32_t* crc = nullptr)
    {
        const std::string path = m_Folder + "/" + name;
        const uint32_t written = bundletest::WriteBundle(path, nodes, stream);
        if (crc != nullptr)
            *crc = written;
        return path;
    }
    // The inner file is CAB-0123 whatever name the archive gets on disk. Two results of this
    // helper therefore collide when both are loaded, which the already-loaded test uses on purpose
    // and the other tests avoid by unloading in between.
    std::string Standard(const char* name, bool stream = false, uint32_t* crc = nullptr)
    {
        return Bundle(name, {{"CAB-0123", StandardFile()}}, stream, crc);
    }
    // A crc of 0 turns the check off. A failed load returns null and reports through the log, so
    // tests that expect a failure open a LogCapture before they call this.
    AssetBundle* LoadFile(const std::string& path, uint32_t crc = 0)
    {
        return Keep(AssetBundleLoadFromFileOperation::LoadSynchronous(path.c_str(), crc, 0));
    }
    // Asks the runtime's own file system, so the same helper answers for archive:/ mounts, mem:/
    // folders and real paths on disk.
    static bool Exists(const char* path) { return FileSystemEntry(path).Exists(); }
};

TEST_F(AssetBundleLoadTest, ChunkedFileOpensInPlaceMountsAndLoadsAssets)
{
    const std::string path = Standard("in-place.bundle");
    AssetBundle* bundle = LoadFile(path);
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->GetDataFolder().empty()) << "opened in place, nothing converted";
    EXPECT_TRUE(m_Store->IsStreamLoaded("archive:/CAB-0123/CAB-0123"));
    EXPECT_TRUE(Exists("archive:/CAB-0123/CAB-0123"));
    EXPECT_STREQ(bundle->GetAssetBundleName(), "bundle");

    // The store can name an object by path and local id before that object is loaded. The ids are
    // taken here so that the checks below can tell what each call has loaded and what it has left
    // alone.
    const int32_t thingID = m_Store->GetInstanceIDFromPathAndPathID("archive:/CAB-0123/CAB-0123", 2);
    const int32_t grassID = m_Store->GetInstanceIDFromPathAndPathID("archive:/CAB-0123/CAB-0123", 3);
    // A class filter skips assets of other classes without loading them.
    EXPECT_EQ(bundle->LoadAsset("thing", &BundleTestTexture::GetTypeStatic()), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(thingID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(grassID), nullptr);

    // The container stores this asset as assets/thing.asset. The lookup must fold case and turn
    // backslashes into slashes to find it, while the call above found its way with the bare name,
    // without folder or extension.
    Object* thing = bundle->LoadAsset("Assets\\Thing.asset", &BundleTestAsset::GetTypeStatic());
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(static_cast<BundleTestAsset*>(thing)->m_Value, 41);
    // Its preload range came along.
    EXPECT_NE(FindObjectInInstanceIDMap(grassID), nullptr);
    // The main asset entry names path id 2 as well, so it resolves to the object already loaded
    // rather than to a second instance.
    EXPECT_EQ(bundle->GetMainAsset(), thing);

    dynamic_array<Object*> all(kMemTempAlloc);
    // An empty name asks for the whole container, which has two entries. Both pass the
    // BundleTestAsset filter but only one passes the BundleTestTexture filter, so the texture
    // class counts as a kind of the asset class.
    bundle->LoadAssetWithSubAssets("", &BundleTestAsset::GetTypeStatic(), all);
    EXPECT_EQ(all.size(), 2u);
    // Emptied so that the next count stands for the texture filter alone.
    all.clear();
    bundle->LoadAssetWithSubAssets("", &BundleTestTexture::GetTypeStatic(), all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->GetInstanceID(), grassID);

    // The unload removes files, objects and the mount.
    Unload(bundle);
    EXPECT_FALSE(m_Store->IsStreamLoaded("archive:/CAB-0123/CAB-0123"));
    EXPECT_FALSE(Exists("archive:/CAB-0123/CAB-0123"));
    // Checked through the instance id, because the pointer taken from LoadAsset must not be used
    // once the unload has destroyed the object.
    EXPECT_EQ(FindObjectInInstanceIDMap(thingID), nullptr);
}

TEST_F(AssetBundleLoadTest, SingleStreamFileAndMemoryAreConvertedIntoAMemoryFolder)
{
    uint32_t crc = 0;
    const std::string path = Standard("stream.bundle", true, &crc);
    const std::vector<uint8_t> bytes = bundletest::ReadBytes(path);
    // Both cases take the same bytes and the same CRC, once by path and once from a buffer, and
    // have to end in the same kind of folder.
    struct Case
    {
        const char* name;
        bool fromMemory;
    } cases[] = {{"file", false}, {"memory", true}};
    for (const Case& c : cases)
    {
        AssetBundle* bundle =
            c.fromMemory ? Keep(AssetBundleLoadFromMemoryOperation::LoadSynchronous(bytes.data(), bytes.size(), crc))
                         : LoadFile(path, crc);
        ASSERT_NE(bundle, nullptr) << c.name;
        // Copied into a string of its own, because the check after the unload needs the name when
        // the bundle that held it is gone.
        const std::string folder = bundle->GetDataFolder().c_str();
        EXPECT_EQ(folder.rfind("mem:/CAB-0123", 0), 0u) << folder;
        // The prefix mem:/CAB-0123 has 13 characters and 32 more follow it, 45 in all.
        EXPECT_EQ(folder.size(), std::string("mem:/CAB-0123").size() + 32) << folder;
        EXPECT_TRUE(Exists((folder + "/__data").c_str())) << c.name;
        Object* thing = bundle->LoadAsset("thing", nullptr);
        ASSERT_NE(thing, nullptr) << c.name;
        EXPECT_EQ(static_cast<BundleTestAsset*>(thing)->m_Value, 41);
        // Needed inside the loop: the second case loads the same CAB-0123 and would be refused as
        // already loaded if the first bundle were still there.
        Unload(bundle);
        EXPECT_FALSE(Exists(folder.c_str())) << "the memory folder goes with the bundle";
    }
}

// The stream's decoder keeps no more history than the block's size: a
// damaged header stating a 4 GiB dictionary still converts; a block stated
// past the decoder's limit as well is refused with an error naming the file.
TEST_F(AssetBundleLoadTest, StreamStatingAHugeDictionaryConvertsUnlessItsBlockIsStatedPastTheLimit)
{
    const std::string path = m_Folder + "/huge-dictionary.bundle";
    // Receives the positions of the block record and of the compressed data, so the test can patch
    // single header fields without parsing the archive itself.
    bundletest::StreamLayout layout;
    bundletest::WriteBundle(path, {{"CAB-0123", StandardFile()}}, true, &layout);
    std::vector<uint8_t> bytes = bundletest::ReadBytes(path);
    // An LZMA header is one properties byte followed by the dictionary size as four little-endian
    // bytes. Skipping the first byte and setting the next four to 0xFF states 4294967295 bytes and
    // leaves the coding parameters intact.
    for (int i = 0; i < 4; ++i)
        bytes[layout.data + 1 + i] = 0xFF;
    // Writes the whole buffer, captured by reference, over the file. Patches add up: the second
    // call still carries the dictionary size changed before the first.
    const auto rewrite = [&]
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    rewrite();
    {
        LogCapture log;
        AssetBundle* bundle = LoadFile(path);
        ASSERT_NE(bundle, nullptr);
        Object* thing = bundle->LoadAsset("thing", &BundleTestAsset::GetTypeStatic());
        ASSERT_NE(thing, nullptr);
        EXPECT_EQ(static_cast<BundleTestAsset*>(thing)->m_Value, 41);
        // The text after the expectation is evaluated only when it fails, so the first log entry
        // is not read while the log is empty.
        EXPECT_TRUE(log.Get().empty()) << log.Get()[0];
        Unload(bundle);
    }

    // The history needed is bounded by the smaller of dictionary and block size, which is why the
    // small block above still converted. With the block stated as 268435456 + 1 = 268435457 bytes,
    // both values exceed the limit and the decoder has to refuse.
    bundletest::StoreBig32(&bytes[layout.blockRecord], uint32_t(kLzmaMaxHistorySize + 1));
    rewrite();
    LogCapture log;
    EXPECT_EQ(LoadFile(path), nullptr);
    // The converter reads the bytes as a stream; the load names the file.
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Count("block 0 is an LZMA stream of 268435457 bytes stating a dictionary of 4294967295 bytes; "
                        "the decoder keeps at most 268435456 bytes of history."),
              1);
    EXPECT_EQ(log.Count("Failed to decompress data for the AssetBundle '" + path + "'."), 1);
    EXPECT_FALSE(m_Store->IsStreamLoaded("archive:/CAB-0123/CAB-0123"));
}

TEST_F(AssetBundleLoadTest, StreamProgressIsConversionAndExactlyOneOnceTheBundleExists)
{
    const std::vector<uint8_t> bytes = bundletest::ReadBytes(Standard("progress.bundle", true));
    // The steps are called one at a time here, which LoadSynchronous would run through in one go,
    // so the progress can be read between them. Bundle load operations that are never started are
    // released twice in these tests, those started through the queue once.
    AssetBundleLoadFromMemoryOperation* operation = ORVEX_NEW(AssetBundleLoadFromMemoryOperation, kMemFile, 0u);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);
    EXPECT_EQ(operation->GetIncomingArchiveSize(), 0u);
    ASSERT_TRUE(operation->FeedData(bytes.data(), bytes.size()));
    ASSERT_TRUE(operation->CompleteConversion()) << operation->GetErrorText().c_str();
    EXPECT_EQ(operation->GetIncomingArchiveSize(), bytes.size());
    // The finished conversion counts for nine tenths. The last tenth is held back until
    // LoadArchiveFiles has made the bundle, so a caller that sees exactly 1.0 can ask for it.
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_FALSE(operation->IsDone());
    ASSERT_TRUE(operation->LoadArchiveFiles());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // Taken over before the releases below, because the bundle has to outlive the operation that
    // made it.
    Keep(operation->GetAssetBundle());
    operation->Release();
    operation->Release();
}

TEST_F(AssetBundleLoadTest, CrcChecksInPlaceConvertedAndStreamedFromMemory)
{
    uint32_t chunkedCrc = 0, streamCrc = 0;
    const std::string chunked = Standard("crc-chunked.bundle", false, &chunkedCrc);
    const std::string stream = Standard("crc-stream.bundle", true, &streamCrc);
    // The CRC is that of the uncompressed data: both layouts agree.
    EXPECT_EQ(chunkedCrc, streamCrc);
    const std::vector<uint8_t> data = StandardFile();
    // StandardFile builds the same bytes on each call and the archive has this one node, so the
    // CRC over a fresh copy equals the CRC over the whole uncompressed data.
    EXPECT_EQ(chunkedCrc, Crc32Finish(Crc32Update(Crc32Begin(), data.data(), data.size())));
    const std::vector<uint8_t> bytes = bundletest::ReadBytes(stream);

    // Path 0 opens the chunked file in place, 1 converts the single-stream file, and 2 feeds the
    // same stream from memory. The three reach the check by different code but have to print the
    // same message.
    for (int path = 0; path < 3; ++path)
    {
        // An exclusive or with a nonzero value always differs from the right CRC. It must not come
        // out as 0 either, since 0 means no check, and that would need a CRC of exactly 0x1234.
        const uint32_t wrong = chunkedCrc ^ 0x1234u;
        LogCapture log;
        AssetBundle* bundle =
            path == 0   ? LoadFile(chunked, wrong)
            : path == 1 ? LoadFile(stream, wrong)
                        : Keep(AssetBundleLoadFromMemoryOperation::LoadSynchronous(bytes.data(), bytes.size(), wrong));
        EXPECT_EQ(bundle, nullptr) << path;
        char expected[200];
        // The text stops at the opening quote, because the name that follows differs between the
        // file and the memory loads.
        std::snprintf(expected, sizeof(expected),
                      "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '", wrong,
                      chunkedCrc);
        EXPECT_EQ(log.Count(expected), 1) << path;
        EXPECT_FALSE(m_Store->IsStreamLoaded("archive:/CAB-0123/CAB-0123"));
    }
    // The right CRC and CRC 0 load.
    AssetBundle* right = LoadFile(chunked, chunkedCrc);
    ASSERT_NE(right, nullptr);
    Unload(right);
    ASSERT_NE(LoadFile(stream, 0), nullptr);
}

TEST_F(AssetBundleLoadTest, FailuresGiveTheirCodesAndLeaveStoreAndMountsUnchanged)
{
    const std::string first = Standard("first.bundle");
    AssetBundle* bundle = LoadFile(first);
    ASSERT_NE(bundle, nullptr);
    // Baseline for the last check of this test, taken with CAB-0123 already loaded so that later
    // growth comes from the failed loads alone.
    const uint32_t streams = m_Store->GetStreamCount();

    // The same files again: code 7, the first stays usable.
    {
        // The copy is another file on disk with the same inner file. Opening it works; the clash
        // shows only when LoadArchiveFiles comes to mount and register CAB-0123.
        AssetBundleLoadFromFileOperation* again =
            ORVEX_NEW(AssetBundleLoadFromFileOperation, kMemFile, Standard("copy.bundle").c_str(), 0u, 0u);
        // OpenArchive returns 0 when the archive can be used in place and 1 when it has to be
        // converted first.
        EXPECT_EQ(again->OpenArchive((m_Folder + "/copy.bundle").c_str(), 0), 0);
        LogCapture log;
        EXPECT_FALSE(again->LoadArchiveFiles());
        EXPECT_EQ(again->GetErrorCode(), kAssetBundleLoadAlreadyLoaded);
        EXPECT_TRUE(again->IsDone());
        // LoadArchiveFiles only records the code, and the text is printed here. The capture
        // started before both calls, so a count of one also shows that the message is not printed
        // twice.
        again->ReportError();
        EXPECT_EQ(log.Count("can't be loaded because another AssetBundle with the same files is already loaded."), 1);
        again->Release();
        again->Release();
    }
    // The refused copy has the same mount point as the first bundle. Cleaning up after the refusal
    // must not remove that mount or the loaded file, or this load would fail.
    EXPECT_NE(bundle->LoadAsset("thing", nullptr), nullptr);
    EXPECT_TRUE(Exists("archive:/CAB-0123/CAB-0123"));

    // No serialized-file node: 5 in place, 4 when converted.
    const std::vector<Node> resources = {{"CAB-9999.resS", std::vector<uint8_t>(64, 1), 0}};
    struct Case
    {
        bool stream;
        int32_t code;
    } cases[] = {{false, kAssetBundleLoadNoSerializedData}, {true, kAssetBundleLoadNotABundle}};
    for (const Case& c : cases)
    {
        const std::string path = Bundle(c.stream ? "res-stream.bundle" : "res.bundle", resources, c.stream);
        AssetBundleLoadFromFileOperation* operation =
            ORVEX_NEW(AssetBundleLoadFromFileOperation, kMemFile, path.c_str(), 0u, 0u);
        // Conversion is run only when the open asks for it, as the stream case does. Its own
        // result is not tested, because the failure is read from LoadArchiveFiles and the error
        // code.
        if (operation->OpenArchive(path.c_str(), 0) == 1)
            operation->ConvertFile();
        EXPECT_FALSE(operation->LoadArchiveFiles());
        EXPECT_EQ(operation->GetErrorCode(), c.code) << c.stream;
        operation->Release();
        operation->Release();
        EXPECT_FALSE(Exists("archive:/CAB-9999.resS"));
    }

    // Not an archive at all: nothing but the reader's message, no bundle.
    {
        const std::string junk = m_Folder + "/junk.bundle";
        FILE* file = std::fopen(junk.c_str(), "wb");
        std::fputs("definitely not an archive", file);
        std::fclose(file);
        // Takes up the reader's message so that it stays out of the test output; its wording is
        // left unchecked.
        LogCapture log;
        EXPECT_EQ(LoadFile(junk), nullptr);
    }

    // A bundle object that the first file does not hold at 1 or 2: an empty
    // bundle whose compatibility 0 fails the checks; its files leave again.
    {
        // With the bundle object moved to path id 5, id 1 is empty and id 2 holds the plain asset,
        // so neither place gives a bundle.
        const std::string path = Bundle("no-object.bundle", {{"CAB-4444", StandardFile(nullptr, 5)}});
        LogCapture log;
        EXPECT_EQ(LoadFile(path), nullptr);
        EXPECT_EQ(log.Count("is not compatible with this newer version of the Orvex runtime"), 1);
        EXPECT_FALSE(m_Store->IsStreamLoaded("archive:/CAB-4444/CAB-4444"));
        EXPECT_FALSE(Exists("archive:/CAB-4444/CAB-4444"));
    }
    // The copy shared the path of CAB-0123, and the resource-only and junk files added none.
    // CAB-4444 got as far as the store, and its path stays registered after its file has been
    // unloaded, hence the one.
    EXPECT_EQ(m_Store->GetStreamCount(), streams + 1) << "only the failed bundle's path was registered";
    EXPECT_TRUE(m_Store->IsStreamLoaded("archive:/CAB-0123/CAB-0123"));
}

TEST_F(AssetBundleLoadTest, CompatibilityZeroFailsUnlessChecksAreOff)
{
    BundleFields old;
    old.compatibility = 0;
    // Start 0 and count 0 give the asset an empty preload range, so the asset itself is loaded
    // through its container reference and not through the table.
    old.container = {{"assets/thing.asset", 0, 0, 2}};
    const std::string path = Bundle("old.bundle", {{"CAB-7777", StandardFile(&old)}});
    {
        LogCapture log;
        EXPECT_EQ(LoadFile(path), nullptr);
        EXPECT_EQ(log.Count("The AssetBundle '" + path + "' could not be loaded because it is not compatible"), 1);
    }
    AssetBundleLoadFromFileOperation* operation =
        ORVEX_NEW(AssetBundleLoadFromFileOperation, kMemFile, path.c_str(), 0u, 0u);
    // Has to be set before LoadArchiveFiles, which runs the checks. LoadFile has no parameter for
    // it, so the operation is built and stepped by hand.
    operation->SetCompatibilityChecks(false);
    ASSERT_EQ(operation->OpenArchive(path.c_str(), 0), 0);
    EXPECT_TRUE(operation->LoadArchiveFiles());
    AssetBundle* bundle = Keep(operation->GetAssetBundle());
    operation->Release();
    operation->Release();
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(bundle->LoadAsset("thing", nullptr), nullptr);
}

TEST_F(AssetBundleLoadTest, TypeHashesOfFilesWithoutTypeTreesMustMatchThePlayers)
{
    SerializedFileWriter writer = NewWriter();
    AddRaw(writer, 1, 142, BundleBytes(BundleFields()));
    AddRaw(writer, 2, kAssetClass, AssetBytes("thing", 1));
    // The player's build settings hold no hashes: every expected hash is zero.
    writer.types[1].typeHash[0] = 0xBAD;
    const std::string path = Bundle("hashes.bundle", {{"CAB-5555", writer.Write()}});
    {
        LogCapture log;
        EXPECT_EQ(LoadFile(path), nullptr);
        EXPECT_EQ(log.Count("could not be loaded because it contains run-time classes of incompatible version."), 1);
        // The hashes can be compared only once the file is open, so a refusal at this stage has to
        // undo both the registration in the store and the mount.
        EXPECT_FALSE(m_Store->IsStreamLoaded("archive:/CAB-5555/CAB-5555"));
        EXPECT_FALSE(Exists("archive:/CAB-5555/CAB-5555"));
    }
    AssetBundleLoadFromFileOperation* unchecked =
        ORVEX_NEW(AssetBundleLoadFromFileOperation, kMemFile, path.c_str(), 0u, 0u);
    unchecked->SetCompatibilityChecks(false);
    ASSERT_EQ(unchecked->OpenArchive(path.c_str(), 0), 0);
    // FinishSynchronous loads the files and hands over the bundle in one call, in place of the
    // LoadArchiveFiles and GetAssetBundle pair used in the test before.
    EXPECT_NE(Keep(unchecked->FinishSynchronous()), nullptr);
}

TEST_F(AssetBundleLoadTest, SceneFilesOfASceneBundleLieUnderItsMountPoint)
{
    const std::string path = Standard("scene.bundle");
    // The archive is opened only for its mount point. The bundle object is made by hand below, so
    // nothing in the archive has to describe a scene.
    ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile);
    ASSERT_EQ(reader->OpenArchive(path.c_str(), 0), 0);
    AssetBundle* scenes = Make<AssetBundle>();
    scenes->SetIsStreamedSceneAssetBundle(true);
    scenes->AddContainerEntry("Assets/Scenes/Level.orvex", AssetInfo());
    // Name lookups use tables built from the container, so they have to be rebuilt after an entry
    // is added and before the manager is asked for a scene.
    scenes->RebuildLookups();
    scenes->SetArchive(reader);
    AssetBundleManager& manager = *GetAssetBundleManager();
    manager.RegisterAssetBundle(scenes);
    CoreString scenePath, file;
    EXPECT_TRUE(manager.GetScenePathInBundle("Level", scenePath, file));
    EXPECT_STREQ(scenePath.c_str(), "Assets/Scenes/Level.orvex");
    // The file name is composed from the mount point and the scene's bare name:
    // Assets/Scenes/Level.orvex becomes Level, then archive:/CAB-0123/BuildPlayer-Level. The
    // archive holds no such file, so the lookup succeeds without checking that it exists.
    EXPECT_STREQ(file.c_str(), "archive:/CAB-0123/BuildPlayer-Level");
    // A trailing part of the scene path matches too, not just the bare name.
    EXPECT_TRUE(manager.GetScenePathInBundle("Scenes/Level", scenePath, file));
    EXPECT_FALSE(manager.GetScenePathInBundle("Other", scenePath, file));
    // The scene loading asks through its hook.
    ASSERT_NE(GetSceneLoadingHooks().getScenePathInBundle, nullptr);
    EXPECT_TRUE(GetSceneLoadingHooks().getScenePathInBundle("Level", scenePath, file));
    manager.UnregisterAssetBundle(scenes);
    EXPECT_FALSE(manager.GetScenePathInBundle("Level", scenePath, file));
}

TEST_F(AssetBundleLoadTest, ABundleDestroyedWithoutItsUnloadLeavesTheManagerAndTheMounts)
{
    AssetBundle* bundle = LoadFile(Standard("direct.bundle"));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("bundle"), bundle);
    // Skips the unload on purpose, so the destruction of the object alone has to take it out of
    // the manager and drop its mount. The pointer is dead from here on, and the checks below go by
    // name and path.
    DestroyAndFreeObject(bundle);
    EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("bundle"), nullptr);
    EXPECT_FALSE(Exists("archive:/CAB-0123/CAB-0123"));
}

TEST_F(AssetBundleLoadTest, AssetsLoadTheirDependencyBundlesPreloadRangesInLoadOrder)
{
    // Bundle "y" (CAB-y): a texture (path 2) whose range holds itself and a
    // helper (path 3).
    BundleFields y;
    y.bundleName = "y";
    // The helper is listed before the texture, the reverse of their local ids, so the sorted
    // result further down cannot come from the table's own order.
    y.preload = {3, 2};
    y.container = {{"assets/tex.png", 0, 2, 2}};
    SerializedFileWriter yFile = NewWriter();
    AddRaw(yFile, 1, 142, BundleBytes(y));
    AddRaw(yFile, 2, kTextureClass, AssetBytes("tex", 2));
    AddRaw(yFile, 3, kAssetClass, AssetBytes("helper", 3));
    // Bundle "x" (CAB-x): an asset (path 2) whose range names y's texture
    // (external 1) and a missing bundle's object (external 2).
    BundleFields x;
    x.bundleName = "x";
    x.dependencies = {"missing", "y"};
    SerializedFileWriter xFile = NewWriter();
    const uint32_t guid[4] = {0, 0, 0, 0};
    // The order of these calls gives the file numbers used in references: CAB-y is 1 and CAB-z is
    // 2. A reference without a number points into the bundle's own file.
    xFile.AddExternal("archive:/CAB-y/CAB-y", guid);
    xFile.AddExternal("archive:/CAB-z/CAB-z", guid);
    bundletest::Bytes xb;
    // Written field by field, because the preload list of BundleFields holds plain local ids and
    // cannot name another file. The three references are y's texture (2 in file 1), an object of
    // the bundle that is not loaded (9 in file 2) and the asset itself.
    xb.Str("bundle").I32(3).Ref(2, 1).Ref(9, 2).Ref(2);
    // One container entry with start 0 and count 3, so it covers all three references above, and
    // the asset at local id 2.
    xb.I32(1).Str("assets/user.asset").I32(0).I32(3).Ref(2);
    // The main asset is an empty range without an object. After the 1 come the bundle name x, two
    // dependency names and a closing false.
    xb.I32(0).I32(0).Ref(0).I32(1).Str("x").I32(2).Str("missing").Str("y").Bool(false);
    AddRaw(xFile, 1, 142, xb.data);
    AddRaw(xFile, 2, kAssetClass, AssetBytes("user", 1));

    // Loaded before x so that CAB-y gets the lower file index in the store. The expected order
    // below rests on this, and the ASSERT_LT checks it.
    AssetBundle* bundleY = LoadFile(Bundle("y.bundle", {{"CAB-y", yFile.Write()}}));
    AssetBundle* bundleX = LoadFile(Bundle("x.bundle", {{"CAB-x", xFile.Write()}}));
    ASSERT_NE(bundleY, nullptr);
    ASSERT_NE(bundleX, nullptr);
    const int32_t tex = m_Store->GetInstanceIDFromPathAndPathID("archive:/CAB-y/CAB-y", 2);
    const int32_t helper = m_Store->GetInstanceIDFromPathAndPathID("archive:/CAB-y/CAB-y", 3);
    const int32_t user = m_Store->GetInstanceIDFromPathAndPathID("archive:/CAB-x/CAB-x", 2);
    const int32_t missing = m_Store->GetInstanceIDFromPathAndPathID("archive:/CAB-z/CAB-z", 9);

    // The expanded set: x's range plus y's range of the texture, sorted by
    // file index, then local id; the object of the bundle that is not loaded
    // stays listed (its file cannot open: it sorts first).
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Gives x's own range only: the texture, the missing object and the asset.
    bundleX->GetPreloadData(user, ids);
    // Adds the ranges that loaded dependency bundles keep for objects in the set. The texture has
    // one in y, which brings in the helper; the dependency named missing has no loaded bundle and
    // contributes nothing.
    GetAssetBundleManager()->ExpandPreloadSet(*bundleX, bundleX->GetDependencies(), ids, false);
    const uint32_t yStream = uint32_t(m_Store->InsertPathName("archive:/CAB-y/CAB-y", false));
    const uint32_t xStream = uint32_t(m_Store->InsertPathName("archive:/CAB-x/CAB-x", false));
    ASSERT_LT(yStream, xStream);
    // The texture (local id 2) comes before the helper (3) within CAB-y, and the asset follows
    // because CAB-x has the higher index.
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{missing, tex, helper, user}));

    LogCapture log;
    Object* loaded = bundleX->LoadAsset("user", nullptr);
    // An object that cannot be loaded does not fail the asset which lists it: the load goes on and
    // still brings the objects of the dependency.
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(tex), nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(helper), nullptr);
    (void)log;
}

TEST_F(AssetBundleLoadTest, HostileBundlesOpenNothingOutside)
{
    // A real file at an absolute path and one above the data folder.
    SerializedFileWriter victim = NewWriter();
    // The object sits at local id 2, the same id the bundle's references use. If the file were
    // opened, the reference would find a real object, so the null result at the end comes from the
    // refused path.
    AddRaw(victim, 2, kAssetClass, AssetBytes("victim", 9));
    const std::string absolute = Write("outside.assets", victim);

    // The asset's preload range names objects of both, and its range in a
    // second entry lies outside the table.
    SerializedFileWriter file = NewWriter();
    const uint32_t guid[4] = {0, 0, 0, 0};
    // File number 1 is the absolute path and number 2 the relative one, matching the two
    // references in the preload table below.
    file.AddExternal(absolute.c_str(), guid);
    file.AddExternal("../../outside.assets", guid);
    bundletest::Bytes b;
    b.Str("bundle").I32(2).Ref(2, 1).Ref(2, 2);
    // The first entry asks for 40 items from start 1 of a table that has two, so its range ends at
    // 41. The second covers both outside references. Each names the valid object 3, which has to
    // load all the same.
    b.I32(2).Str("assets/bad.asset").I32(1).I32(40).Ref(3).Str("assets/user.asset").I32(0).I32(2).Ref(3);
    b.I32(0).I32(0).Ref(0).I32(1).Str("hostile").I32(0).Bool(false);
    AddRaw(file, 1, 142, b.data);
    AddRaw(file, 3, kAssetClass, AssetBytes("user", 5));
    AssetBundle* bundle = LoadFile(Bundle("hostile.bundle", {{"CAB-h", file.Write()}}));
    ASSERT_NE(bundle, nullptr);

    LogCapture log;
    dynamic_array<Object*> loaded(kMemTempAlloc);
    bundle->LoadAssetWithSubAssets("", nullptr, loaded);
    // The result has one item for each container entry, not for each distinct object, so the asset
    // appears twice.
    ASSERT_EQ(loaded.size(), 2u) << "both names of the one asset";
    EXPECT_EQ(static_cast<BundleTestAsset*>(loaded[0])->m_Value, 5);
    EXPECT_FALSE(m_Store->IsStreamLoaded(absolute.c_str()));
    EXPECT_FALSE(m_Store->IsStreamLoaded("../../outside.assets"));
    // The paths may be known to the store, but the object behind the absolute one was never
    // created.
    EXPECT_EQ(FindObjectInInstanceIDMap(m_Store->GetInstanceIDFromPathAndPathID(absolute.c_str(), 2)), nullptr);
}

TEST_F(AssetBundleLoadTest, ScriptDefinitionsSortFirst)
{
    SerializedFileWriter writer = NewWriter();
    // Default fields leave the container without the three objects. The test needs them only as
    // entries of the file, since it sorts ids and loads no asset.
    AddRaw(writer, 1, 142, BundleBytes(BundleFields()));
    AddRaw(writer, 4, kAssetClass, AssetBytes("a", 0));
    AddRaw(writer, 9, 115, AssetBytes("script", 0));
    // Local ids are signed. Compared as unsigned numbers, -3 would come after 4 and the expected
    // order would not hold.
    AddRaw(writer, -3, kAssetClass, AssetBytes("negative", 0));
    AssetBundle* bundle = LoadFile(Bundle("scripts.bundle", {{"CAB-s", writer.Write()}}));
    ASSERT_NE(bundle, nullptr);
    const char* file = "archive:/CAB-s/CAB-s";
    const int32_t a = m_Store->GetInstanceIDFromPathAndPathID(file, 4);
    const int32_t script = m_Store->GetInstanceIDFromPathAndPathID(file, 9);
    const int32_t negative = m_Store->GetInstanceIDFromPathAndPathID(file, -3);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Pushed as 4, -3, 9. The sort puts the script first although its id is the highest, then
    // orders the rest as -3 and 4.
    for (int32_t id : {a, negative, script})
        ids.push_back(id);
    // None of the three objects has been loaded by the test, so the class that decides the order
    // has to be found from the id alone.
    AssetBundleManager::SortPreloadList(ids);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{script, negative, a}));
}
} // namespace

namespace
{
// Loads through the background workers and the preload queue.
class AssetBundleJobTest : public AssetBundleLoadTest
{
protected:
    void SetUp() override
    {
        AssetBundleLoadTest::SetUp();
        // Remembers whether this fixture created the job system, so that TearDown shuts down only
        // what was started here.
        m_StartedJobs = !IsJobSystemCreated();
        if (m_StartedJobs)
            InitializeJobSystem();
    }
    void TearDown() override
    {
        // The queue goes first because its operations are fed by jobs. After it come the job
        // system and then the base, which the running work could still depend on.
        ShutdownPreloadManager();
        if (m_StartedJobs)
            ShutdownJobSystem();
        AssetBundleLoadTest::TearDown();
    }
    // Integrates until the queue has finished the operation (its jobs queue
    // it first). A bundle load with an error reports done at once, before its
    // job has handed it over, so the wait is for the queue's own state.
    static void Complete(AsyncOperation& operation)
    {
        // The qualified call bypasses the override in the bundle operations and reads the state
        // set by the queue. At 100 microseconds for each idle round the loop gives up after about
        // ten seconds of sleep.
        for (int i = 0; i < 100000 && !operation.AsyncOperation::IsDone(); ++i)
        {
            GetPreloadManager().WaitForAllAsyncOperationsToComplete();
            if (!operation.AsyncOperation::IsDone())
                usleep(100);
        }
        // An ASSERT leaves only the function it stands in, so after a timeout the test body
        // carries on and its own checks fail as well.
        ASSERT_TRUE(operation.AsyncOperation::IsDone());
    }
    bool m_StartedJobs = false;
};

TEST_F(AssetBundleJobTest, FileAndMemoryLoadsCompleteThroughJobsAndTheQueue)
{
    const std::string chunked = Standard("async.bundle");
    AssetBundleLoadFromFileOperation* inPlace =
        ORVEX_NEW(AssetBundleLoadFromFileOperation, kMemFile, chunked.c_str(), 0u, 0u);
    // Start hands the work to a background job, which queues the operation for the main thread.
    // Nothing can be read from it before Complete has returned.
    inPlace->Start();
    Complete(*inPlace);
    AssetBundle* first = Keep(inPlace->GetAssetBundle());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(inPlace->GetProgress(), 1.0f);
    EXPECT_EQ(inPlace->GetErrorCode(), 0);
    inPlace->Release();
    // Frees CAB-0123 for the converted load that follows.
    Unload(first);

    const std::string stream = Standard("async-stream.bundle", true);
    AssetBundleLoadFromFileOperation* converted =
        ORVEX_NEW(AssetBundleLoadFromFileOperation, kMemFile, stream.c_str(), 0u, 0u);
    converted->Start();
    Complete(*converted);
    AssetBundle* second = Keep(converted->GetAssetBundle());
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->GetDataFolder().empty());
    converted->Release();
    Unload(second);

    // Memory: a wrong CRC fails with code 2 and nothing is loaded.
    const std::vector<uint8_t> bytes = bundletest::ReadBytes(stream);
    // The expected CRC is given at construction. The stream is converted in full before the
    // mismatch is known, so the check comes at the end of the job.
    AssetBundleLoadFromMemoryOperation* memory = ORVEX_NEW(AssetBundleLoadFromMemoryOperation, kMemFile, 5u);
    LogCapture log;
    memory->Start(bytes.data(), bytes.size());
    Complete(*memory);
    EXPECT_EQ(memory->GetErrorCode(), kAssetBundleLoadInvalidCrc);
    EXPECT_EQ(memory->GetAssetBundle(), nullptr);
    memory->Release();
    EXPECT_FALSE(m_Store->IsStreamLoaded("archive:/CAB-0123/CAB-0123"));
}

TEST_F(AssetBundleJobTest, AssetRequestsLoadOnTheLoadingThreadOrCompleteWhenAsked)
{
    AssetBundle* bundle = LoadFile(Standard("request.bundle"));
    ASSERT_NE(bundle, nullptr);
    const int32_t thing = m_Store->GetInstanceIDFromPathAndPathID("archive:/CAB-0123/CAB-0123", 2);
    const int32_t grass = m_Store->GetInstanceIDFromPathAndPathID("archive:/CAB-0123/CAB-0123", 3);

    // Nothing matches: done at once, no results.
    AssetBundleLoadAssetOperation* none =
        ORVEX_NEW(AssetBundleLoadAssetOperation, kMemFile, bundle, "nothing", nullptr, false);
    EXPECT_TRUE(none->IsDone());
    EXPECT_EQ(none->GetAsset(), nullptr);
    none->Release();

    // Asked before the queue ran: completes synchronously.
    AssetBundleLoadAssetOperation* early =
        ORVEX_NEW(AssetBundleLoadAssetOperation, kMemFile, bundle, "grass", nullptr, false);
    dynamic_array<Object*> results(kMemTempAlloc);
    // Asking for results does the load on the calling thread instead of waiting for the loading
    // thread.
    early->GetAllAssets(results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->GetInstanceID(), grass);
    // The request was answered ahead of its turn. Running the queue lets it deal with the finished
    // entry before the test gives up its own reference.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    early->Release();

    // Through the loading thread; finished requests hold their objects.
    AssetBundleLoadAssetOperation* queued =
        ORVEX_NEW(AssetBundleLoadAssetOperation, kMemFile, bundle, "thing", &BundleTestAsset::GetTypeStatic(), false);
    Complete(*queued);
    Object* asset = queued->GetAsset();
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetInstanceID(), thing);
    dynamic_array<int32_t> held(kMemTempAlloc);
    // Collects the objects held by finished requests. The queued request must not be released
    // before this point, or the thing would no longer be listed; that is why its release stands at
    // the end of the test.
    GetAssetBundleManager()->CollectRequestObjects(held);
    EXPECT_NE(std::find(held.begin(), held.end(), thing), held.end());

    // A request after the bundle is gone warns and completes empty.
    const std::string name = bundle->GetAssetBundleName();
    const int32_t bundleID = bundle->GetInstanceID();
    Unload(bundle);
    LogCapture log;
    AssetBundleLoadAssetOperation* late =
        ORVEX_NEW(AssetBundleLoadAssetOperation, kMemFile, bundleID, name.c_str(), "thing", nullptr, false);
    EXPECT_EQ(log.Count("AssetBundleRequest won't complete. Asset bundle " + name + " was already unloaded."), 1);
    EXPECT_TRUE(late->IsDone());
    EXPECT_EQ(late->GetAsset(), nullptr);
    late->Release();
    queued->Release();
}
} // namespace

namespace
{
TEST_F(AssetBundleJobTest, ARequestWhoseBundleGoesWhileQueuedGetsOnlyWhatWasLoaded)
{
    AssetBundle* bundle = LoadFile(Standard("orphan.bundle"));
    ASSERT_NE(bundle, nullptr);
    AssetBundleLoadAssetOperation* orphan =
        ORVEX_NEW(AssetBundleLoadAssetOperation, kMemFile, bundle, "thing", nullptr, false);
    EXPECT_FALSE(orphan->IsDone()) << "waits in the queue until the loop runs";
    // The request is now queued for a bundle that no longer exists. It must look the bundle up
    // again instead of using the pointer it was built with.
    Unload(bundle);
    LogCapture log;
    dynamic_array<Object*> results(kMemTempAlloc);
    // Asking forces completion. Nothing had been loaded before the unload, so the list stays empty
    // and a warning is logged.
    orphan->GetAllAssets(results);
    EXPECT_TRUE(results.empty());
    EXPECT_GE(log.Count("Asset bundle was already unloaded."), 1);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(orphan->IsDone());
    orphan->Release();
}

// The download cache under a scratch local-low folder.
class AssetBundleCacheJobTest : public AssetBundleJobTest
{
protected:
    void SetUp() override
    {
        AssetBundleJobTest::SetUp();
        // The cache root lies under this folder, so it has to be set before GetRoot is asked in
        // the next line.
        SetLocalLowAppDataFolder(CoreString((m_Folder + "/locallow").c_str()));
        m_Root = GetCachingManager().GetRoot().c_str();
        // The bytes play the part of a downloaded body. Reading them back from a file that
        // Standard wrote gives the stream together with its CRC.
        m_Stream = bundletest::ReadBytes(Standard("download.bundle", true, &m_Crc));
    }
    void TearDown() override
    {
        // The caching manager is shared by the whole process and some tests lower its limit, so it
        // is lifted again for the tests that follow.
        GetCachingManager().SetMaximumBytes(INT64_MAX);
        AssetBundleJobTest::TearDown();
        SetLocalLowAppDataFolder(CoreString());
    }
    std::string EntryOf(const char* url, const Hash128& version)
    {
        // The false asks for the path without creating the folder. Tests use this to check that an
        // entry does not exist, which a created folder would spoil.
        return GetCachingManager()
            .GetCacheFolderPath(CachingManager::GetEntryName(url, version).c_str(), false)
            .c_str();
    }
    // A download handler's road: the cache first, then the bytes.
    AssetBundle* Download(const char* url, const Hash128& version, uint32_t crc, int32_t* code = nullptr)
    {
        AssetBundleLoadOperation* operation = ORVEX_NEW(AssetBundleLoadOperation, kMemFile, url);
        operation->SetExpectedCrc(crc);
        operation->SetCachePath(CachingManager::GetEntryName(url, version));
        // On a hit the bundle comes from the entry and no bytes are fed. On a miss the results of
        // feeding and conversion are ignored here, because a failure shows in the error code and
        // in the null bundle at the end.
        if (!operation->TryLoadFromCache())
        {
            operation->FeedData(m_Stream.data(), m_Stream.size());
            operation->CompleteConversion();
        }
        // Read before FinishSynchronous, after which this helper no longer touches the operation.
        if (code != nullptr)
            *code = operation->GetErrorCode();
        return Keep(operation->FinishSynchronous());
    }
    static std::string Text(const std::string& path)
    {
        const std::vector<uint8_t> bytes = bundletest::ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // Cache root as it was in SetUp; entry paths are compared with it.
    std::string m_Root;
    // A bundle in the single-stream layout that holds CAB-0123, so the results of Download clash
    // when two are loaded together.
    std::vector<uint8_t> m_Stream;
    uint32_t m_Crc = 0;
};

TEST_F(AssetBundleCacheJobTest, DownloadsAreCachedInUseAndLoadFromTheirEntry)
{
    const char* url = "https://example.invalid/bundles/level.bundle?token=1";
    const Hash128 version(5, 6);
    const std::string entry = EntryOf(url, version);
    ASSERT_EQ(entry.rfind(m_Root + "/", 0), 0u);
    // An entry is the root, a slash and a name of 40 characters. The address with its query does
    // not show up in the path.
    EXPECT_EQ(entry.size(), m_Root.size() + 1 + 40);

    AssetBundle* first = Download(url, version, m_Crc);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetDataFolder().c_str(), entry.c_str());
    EXPECT_TRUE(first->IsDataFolderCache());
    EXPECT_TRUE(Exists((entry + "/__data").c_str()));
    EXPECT_TRUE(Exists((entry + "/__lock").c_str())) << "in use while the bundle lives";
    const std::string info = Text(entry + "/__info");
    // The info file has four lines: -1, the time stamp, the number of files and the file name.
    // With one data file it reads -1, a time, 1, __data, which is why four line ends are counted
    // below.
    EXPECT_EQ(info.substr(0, 3), "-1\n");
    EXPECT_NE(info.find("\n1\n__data\n"), std::string::npos) << info;
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 4);
    EXPECT_GT(GetCachingManager().GetBytesUsed(), 0u);
    Unload(first);
    EXPECT_TRUE(Exists((entry + "/__data").c_str())) << "the entry stays";
    EXPECT_FALSE(Exists((entry + "/__lock").c_str()));

    // A cached load rewrites the time stamp.
    dynamic_array<CoreString> files(kMemTempAlloc);
    files.push_back(CoreString("__data"));
    // Sets an old stamp of 1000 by hand, so that a later one can be recognised without waiting for
    // the clock to move.
    ASSERT_TRUE(CachingManager::WriteEntryInfo(entry.c_str(), files, 1000));
    AssetBundleLoadFromCacheOperation* cached =
        ORVEX_NEW(AssetBundleLoadFromCacheOperation, kMemFile, url, version, m_Crc);
    cached->Start();
    Complete(*cached);
    // Taken over before the operation is released, so the bundle stays when the operation goes.
    AssetBundle* second = Keep(cached->GetAssetBundle());
    cached->Release();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->LoadAsset("thing", nullptr), nullptr);
    int64_t time = 0;
    ASSERT_TRUE(CachingManager::ReadEntryInfo(entry.c_str(), files, time));
    EXPECT_GT(time, 1000);
    Unload(second);

    // A miss of the cache variant: no error, no bundle.
    AssetBundleLoadFromCacheOperation* miss =
        ORVEX_NEW(AssetBundleLoadFromCacheOperation, kMemFile, url, Hash128(7, 7), 0u);
    LogCapture log;
    miss->Start();
    Complete(*miss);
    EXPECT_EQ(miss->GetErrorCode(), 0);
    EXPECT_EQ(miss->GetAssetBundle(), nullptr);
    miss->Release();
}

// A web request's bundle download through the download cache: the first
// fetch streams the bytes into the bundle's entry, the second is answered by
// the entry (result 1) and never reaches the server.
TEST_F(AssetBundleCacheJobTest, AWebRequestFillsTheEntryAndTheNextRequestSkipsTheServer)
{
    testsupport::LoopbackHttpServer server;
    testsupport::HttpRoute route;
    route.body.assign(m_Stream.begin(), m_Stream.end());
    server.SetRoute("/level.bundle", route);
    InitializeWebRequests();
    // The route was set without the query, so the server matches on the path alone while the cache
    // is given the full address.
    const std::string url = server.Url("/level.bundle?token=1");
    for (int round = 0; round < 2; ++round)
    {
        OrvexWebRequest* request = CreateWebRequest();
        request->SetUrl(CoreString(url.c_str()));
        DownloadHandlerAssetBundle* handler =
            DownloadHandlerAssetBundle::CreateCached(CoreString(url.c_str()), Hash128(7, 8), m_Crc);
        request->SetDownloadHandler(handler);
        ASSERT_EQ(request->Begin(), kWebErrorOK);
        // Being done is not enough: the count falls to 1 only when the workers have let go of the
        // request, and the handler is read after that. The limit is 5000 rounds of 2 ms, about ten
        // seconds.
        for (int i = 0; i < 5000 && !(request->IsDone() && request->GetReferenceCount() == 1); ++i)
        {
            // Runs the callbacks that workers hand back to the main thread; without it the request
            // could not finish in this loop.
            GetBackgroundWorkerQueue()->ExecuteAll();
            ThreadSleep(0.002);
        }
        EXPECT_EQ(request->GetResult(), round == 0 ? kWebErrorOK : kWebErrorOKCached);
        EXPECT_EQ(request->GetState(), kWebRequestDone);
        // Still 1 in the second round, so the entry answered without any contact with the server.
        EXPECT_EQ(server.RequestCount(), 1u) << round;
        // The cached round reports 0 bytes because no body passed through the handler.
        EXPECT_EQ(handler->GetReceivedBytes(), round == 0 ? m_Stream.size() : 0u);
        AssetBundle* bundle = Keep(handler->GetAssetBundle());
        ASSERT_NE(bundle, nullptr) << round;
        EXPECT_EQ(handler->GetState(), DownloadHandlerAssetBundle::kHandedOut);
        EXPECT_TRUE(bundle->IsDataFolderCache()) << round;
        // The next round loads the same CAB-0123 and needs the entry unlocked and the mount free.
        Unload(bundle);
        handler->Release();
        request->Release();
    }
    ShutdownWebRequests();
}

TEST_F(AssetBundleCacheJobTest, DamagedMismatchedAndFullCachesFallBackSafely)
{
    const char* url = "level.bundle";
    const std::string entry = EntryOf(url, Hash128());
    ASSERT_NE(Download(url, Hash128(), 0), nullptr);
    // The list filled by Keep has the bundle just loaded at its end, which saves a variable here.
    Unload(m_Bundles.back());

    // A damaged header: the entry is deleted and the bundle downloaded again.
    FILE* file = std::fopen((entry + "/__info").c_str(), "wb");
    std::fputs("garbage\n", file);
    std::fclose(file);
    // Used for the cache step alone. Download would fill the entry again at once, and its deletion
    // could not be seen.
    AssetBundleLoadOperation* probe = ORVEX_NEW(AssetBundleLoadOperation, kMemFile, url);
    probe->SetCachePath(CachingManager::GetEntryName(url, Hash128()));
    EXPECT_FALSE(probe->TryLoadFromCache());
    EXPECT_FALSE(Exists(entry.c_str()));
    probe->Release();
    probe->Release();
    AssetBundle* again = Download(url, Hash128(), m_Crc);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsDataFolderCache());
    Unload(again);

    // A wrong CRC leaves no entry folder and no temporary folder.
    const char* other = "other.bundle";
    int32_t code = 0;
    {
        LogCapture log;
        EXPECT_EQ(Download(other, Hash128(), m_Crc ^ 1u, &code), nullptr);
    }
    EXPECT_EQ(code, kAssetBundleLoadInvalidCrc);
    EXPECT_FALSE(Exists(EntryOf(other, Hash128()).c_str()));
    dynamic_array<FileListEntry> temps(kMemTempAlloc);
    // Data is written to a temporary folder under the root before it becomes an entry. After a
    // refused download that folder must be empty as well.
    GetFileSystem()->Enumerate((m_Root + "/Temp").c_str(), temps, false, 0);
    EXPECT_TRUE(temps.empty());

    // A full cache: loaded from memory with a warning, not cached.
    GetCachingManager().SetMaximumBytes(GetCachingManager().GetBytesUsed() + 10);
    LogCapture log;
    AssetBundle* fromMemory = Download("third.bundle", Hash128(), m_Crc);
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(log.Count("Not enough space in cache to write file."), 1);
    EXPECT_EQ(std::string(fromMemory->GetDataFolder().c_str()).rfind("mem:/", 0), 0u);
    EXPECT_FALSE(Exists(EntryOf("third.bundle", Hash128()).c_str()));
}

TEST_F(AssetBundleCacheJobTest, FreeingSpaceEvictsUnusedEntriesOnly)
{
    AssetBundle* a = Download("a.bundle", Hash128(), 0);
    ASSERT_NE(a, nullptr);
    Unload(a);
    // The same files under a second name (a is unloaded first: one copy of
    // the files may be loaded at a time); b's entry is then held in use.
    AssetBundle* b = Download("b.bundle", Hash128(), 0);
    ASSERT_NE(b, nullptr);
    const std::string entryA = EntryOf("a.bundle", Hash128()), entryB = EntryOf("b.bundle", Hash128());
    ASSERT_TRUE(Exists(entryA.c_str()));
    ASSERT_TRUE(Exists(entryB.c_str()));
    Unload(b);
    CachingManager& cache = GetCachingManager();
    // With both bundles unloaded, neither entry is in use. The lock taken by hand is then the only
    // difference between them, so it alone decides which one is evicted.
    cache.LockCacheFolder(entryB.c_str());
    cache.SetMaximumBytes(cache.GetBytesUsed() + 10);
    // 1 << 40 bytes, one tebibyte, is far above the limit set before, so the call has to report
    // failure. It still evicts what it may on the way, which the next two checks rely on.
    EXPECT_FALSE(cache.EnsureSpaceFree(uint64_t(1) << 40)) << "more than everything cached";
    EXPECT_FALSE(Exists(entryA.c_str())) << "the unused entry went";
    EXPECT_TRUE(Exists(entryB.c_str())) << "the locked entry stays";
    cache.UnlockCacheFolder(entryB.c_str());
}

TEST_F(AssetBundleCacheJobTest, HostileNamesNeverReachOutsideTheCacheRoot)
{
    const std::string outside = m_Folder + "/outside";
    ASSERT_TRUE(FileSystemEntry(outside.c_str()).CreateDirectory());
    CachingManager& cache = GetCachingManager();
    // Asks for the root itself with creation turned on, because the link made further down needs
    // an existing folder.
    ASSERT_FALSE(cache.GetCacheFolderPath("", true).empty());
    const std::string root = m_Root;
    // A delete is refused for a path beside the root, the root itself with or without a final
    // slash, any form with dot components including backslashes, the file system root and an empty
    // path.
    struct Case
    {
        std::string path;
    } refused[] = {{outside}, {root}, {root + "/../outside"}, {root + "/./x"}, {root + "\\..\\outside"}, {root + "/"},
                   {"/"},     {""}};
    for (const Case& c : refused)
        EXPECT_FALSE(cache.DeleteCacheFolder(c.path.c_str())) << c.path;
    EXPECT_TRUE(Exists(outside.c_str()));
    // Creation is asked for, yet an absolute name, a nested one or a dot component gives an empty
    // path.
    for (const char* relative : {"../x", "/x", "a/b", "..", "."})
        EXPECT_TRUE(cache.GetCacheFolderPath(relative, true).empty()) << relative;
    // A link inside the root is never followed by a delete.
    const std::string link = root + "/linked";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_FALSE(cache.DeleteCacheFolder(link.c_str()));
    EXPECT_TRUE(Exists(outside.c_str()));
    // Script and URL names become one plain component.
    for (const char* name : {"../x", "/etc/passwd", "..", "a\\..\\b", ""})
    {
        // The name is 40 lowercase hexadecimal digits for any of these inputs, the empty one
        // included, so separators and dots in it never reach the file system.
        const CoreString entry = CachingManager::GetEntryName(name, Hash128());
        EXPECT_EQ(entry.size(), 40u) << name;
        EXPECT_EQ(std::string(entry.c_str()).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    }
}
TEST(WWWFileURL, LocalPathsOfFileURLs)
{
    // Escapes are decoded after query and fragment are cut, so the first case gives a path with a
    // space. Scheme and localhost match in any case. Encoded dots decode to .. and are left
    // unresolved, a malformed escape stays as text, and an encoded zero byte is refused.
    struct Case
    {
        const char* url;
        const char* path; // null: refused
    } cases[] = {
        {"file:///data/a%20b.bundle?v=2#top", "/data/a b.bundle"},
        {"FILE://LocalHost/x/%2e%2E/y", "/x/../y"},
        {"file:///bad%zzescape", "/bad%zzescape"},
        {"file://other-host/x", nullptr},
        {"file://", nullptr},
        {"file:relative", nullptr},
        {"file:///a%00b", nullptr},
        {"https://example.invalid/a", nullptr},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand so that a refusal has to clear the output instead of leaving the old
        // text in it.
        CoreString path("stale");
        EXPECT_EQ(GetLocalPathFromFileURL(c.url, path), c.path != nullptr) << c.url;
        EXPECT_STREQ(path.c_str(), c.path != nullptr ? c.path : "") << c.url;
    }
}

// Downloads over the download cache of a named application cache.
class WWWCachedJobTest : public AssetBundleCacheJobTest
{
protected:
    void SetUp() override
    {
        AssetBundleCacheJobTest::SetUp();
        SetCompanyAndProductName("Studio", "Game");
        // The manager picks up the names when it is initialized, so they have to be set first. The
        // wait makes sure the cache index is complete before a test looks for entries.
        GetCachingManager().Initialize();
        GetCachingManager().GetCurrentCache().WaitForIndex();
    }
    void TearDown() override
    {
        // Finished threads hold references until a frame releases them, and no frame runs in a
        // test. Without this call the count below would not be 0.
        WWW::ReleaseFinishedDownloads();
        EXPECT_EQ(WWW::GetActiveDownloadCount(), 0u);
        // Back to the unnamed cache while the scratch folder is still the active one; the base
        // resets that folder afterwards.
        SetCompanyAndProductName(CoreString(), CoreString());
        GetCachingManager().Initialize();
        GetCachingManager().GetCurrentCache().WaitForIndex();
        AssetBundleCacheJobTest::TearDown();
    }
    // The entry folder in the application's cache.
    static std::string Entry(const std::string& url, const Hash128& version)
    {
        // Unlike EntryOf, this goes through GetEntryPath, which includes the current application
        // cache, so the folder lies below Studio/Game.
        CachingManager& cache = GetCachingManager();
        return cache.GetCacheFolderPath(cache.GetEntryPath(url.c_str(), version).c_str(), false).c_str();
    }
    static std::string FileURL(const std::string& path)
    {
        std::string url = "file://";
        // Escapes spaces only. A path with a percent sign, a question mark or a hash would not
        // survive the way back, so test file names keep clear of them.
        for (char c : path)
            url += c == ' ' ? std::string("%20") : std::string(1, c);
        return url;
    }
    // The console lines printed while `action` runs.
    template<class Action>
    static std::string Console(Action action)
    {
        // Google Test allows one capture of standard output at a time, so calls to this helper
        // must not be nested.
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(WWWCachedJobTest, FileTransfersReadOnTheirThreadAndOtherSchemesAreRefused)
{
    const std::string path = m_Folder + "/plain file.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs("hello", file);
    std::fclose(file);
    struct Case
    {
        std::string url;
        const char* error;
        const char* data;
    } cases[] = {
        {FileURL(path), "", "hello"},
        {"ftp://127.0.0.1:9/plain.bin", "Protocol \"ftp\" not supported or disabled in libcurl", ""},
        {FileURL(m_Folder + "/missing.bin"), "Couldn't read a file:// file", ""},
        {FileURL(m_Folder + "/pipe"), "Couldn't read a file:// file", ""},
        {FileURL(m_Folder), "Couldn't read a file:// file", ""},
    };
    ASSERT_EQ(mkfifo((m_Folder + "/pipe").c_str(), 0600), 0) << "a pipe must not block the transfer";
    for (const Case& c : cases)
    {
        WWW* download = WWW::Create(c.url.c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false, Hash128(), 0);
        // Waits for the transfer to end, which is why the object is expected to be done right
        // after it.
        const uint8_t* data = download->GetData();
        // A failed transfer may give a null pointer, and a string cannot be built from one, so it
        // is replaced by an empty text with the size of 0.
        EXPECT_EQ(std::string(data != nullptr ? reinterpret_cast<const char*>(data) : "", download->GetSize()), c.data)
            << c.url;
        EXPECT_TRUE(download->IsDone());
        EXPECT_STREQ(download->GetError().c_str(), c.error) << c.url;
        EXPECT_EQ(download->GetProgress(), 1.0f);
        EXPECT_EQ(download->GetKind(), kWWWKindTransfer);
        LogCapture log;
        // For a transfer with an error this call logs as well, and the next line expects the
        // message in exactly those cases.
        EXPECT_EQ(download->CanReadData(), *c.error == '\0') << c.url;
        EXPECT_EQ(log.Count("had the following error when downloading.\n") > 0, *c.error != '\0') << c.url;
        download->Release();
    }
    // The finished threads keep their references until the frame's release.
    WWW::ReleaseFinishedDownloads();
    EXPECT_EQ(WWW::GetActiveDownloadCount(), 0u);

    // Clean-up: running transfers are aborted and joined; the caller's
    // reference stays good.
    const std::string big = m_Folder + "/big.bin";
    file = std::fopen(big.c_str(), "wb");
    // The temporary string lives until the end of the whole statement, so its pointer stays valid
    // during the write. The size is 4 << 20, or 4194304 bytes.
    std::fwrite(std::string(4 << 20, 'b').data(), 1, 4 << 20, file);
    std::fclose(file);
    WWW* running = WWW::Create(FileURL(big).c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false, Hash128(), 0);
    WWW::AbortAllDownloads();
    EXPECT_EQ(WWW::GetActiveDownloadCount(), 0u);
    EXPECT_TRUE(running->IsDone());
    EXPECT_EQ(running->GetReferenceCount(), 1);
    const CoreString error = running->GetError();
    // The transfer may end before the abort reaches it. Both outcomes are accepted: no error and
    // the full size, or the cancel message.
    EXPECT_TRUE(error.empty() ? running->GetSize() == size_t(4 << 20) : error == "WWW request was cancelled") << error.c_str();
    running->Release();
}

TEST_F(WWWCachedJobTest, AMissDownloadsIntoTheCacheAndAHitNeedsNoDownload)
{
    uint32_t crc = 0;
    // The space in the name makes the address carry %20, so the download has to decode it to find
    // the file.
    const std::string url = FileURL(Standard("web bundle.orvex", true, &crc));
    const Hash128 version(3, 4);
    AssetBundle* first = nullptr;
    WWWCached* miss = nullptr;
    const std::string missLines = Console(
        [&]
        {
            miss = ORVEX_NEW(WWWCached, kMemWebRequest, url.c_str(), version, crc);
            // Asking for the bundle drives the object to its end: the miss, the download into the
            // entry, and then the load from that entry.
            first = Keep(miss->GetAssetBundle());
        });
    ASSERT_NE(first, nullptr) << miss->GetError().c_str();
    const size_t started = missLines.find("starting www download: " + url + "\n");
    const size_t loading = missLines.find("loading from cache: " + url + "\n");
    ASSERT_NE(started, std::string::npos) << missLines;
    ASSERT_NE(loading, std::string::npos) << missLines;
    // The order shows that the bundle came from the new entry and not straight from the downloaded
    // bytes.
    EXPECT_LT(started, loading);
    EXPECT_TRUE(first->IsDataFolderCache());
    EXPECT_STREQ(first->GetDataFolder().c_str(), Entry(url, version).c_str());
    EXPECT_EQ(std::string(first->GetDataFolder().c_str()).find(m_Root + "/Studio/Game/"), 0u);
    EXPECT_NE(first->LoadAsset("thing", nullptr), nullptr);
    EXPECT_TRUE(miss->IsDone());
    EXPECT_EQ(miss->GetProgress(), 1.0f);
    EXPECT_TRUE(miss->GetError().empty());
    EXPECT_EQ(miss->GetKind(), kWWWKindCached);
    EXPECT_TRUE(miss->CanReadData());
    {
        LogCapture log;
        EXPECT_EQ(miss->GetData(), nullptr);
        EXPECT_EQ(miss->GetSize(), 0u);
        // One message for each of the two accessors.
        EXPECT_EQ(log.Count("WWWCached data can only be accessed using the assetBundle property!"), 2);
    }
    // A bundle that was taken outlives its download object.
    miss->Release();
    // Looked up by the id recorded in Keep, so the check does not touch the object in case it had
    // been destroyed.
    EXPECT_NE(FindObjectInInstanceIDMap(m_BundleIDs[first]), nullptr);
    Unload(first);

    AssetBundle* second = nullptr;
    WWWCached* hit = nullptr;
    const std::string hitLines = Console(
        [&]
        {
            hit = ORVEX_NEW(WWWCached, kMemWebRequest, url.c_str(), version, crc);
            second = Keep(hit->GetAssetBundle());
        });
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(hitLines.find("www download"), std::string::npos) << hitLines;
    EXPECT_EQ(hitLines.find("loading from cache"), std::string::npos) << hitLines;
    EXPECT_STREQ(second->GetDataFolder().c_str(), Entry(url, version).c_str());
    // Finished for good: with its bundle unloaded it neither downloads nor
    // loads again.
    Unload(second);
    // Asking a finished object again must not start new work; with its bundle gone, a restart
    // would print one of the console lines.
    const std::string afterLines = Console([&] { EXPECT_TRUE(hit->IsDone()); });
    EXPECT_TRUE(afterLines.empty()) << afterLines;
    hit->Release();

    // An abort before the end reads as a failure, never as a success without
    // a bundle.
    WWWCached* aborted = ORVEX_NEW(WWWCached, kMemWebRequest, url.c_str(), version, crc);
    aborted->Abort();
    EXPECT_TRUE(aborted->IsDone());
    EXPECT_STREQ(aborted->GetError().c_str(), "Aborted");
    aborted->Release();
}

TEST_F(WWWCachedJobTest, WithoutACacheTheSecondMissDownloadsWithoutStoring)
{
    uint32_t crc = 0;
    const std::string url = FileURL(Standard("uncached.orvex", true, &crc));
    // A copy of the hooks. Only the cache part is replaced by null, and its old value is kept to
    // be put back.
    AssetBundleHooks hooks = GetAssetBundleHooks();
    const AssetBundleCacheHooks* cache = hooks.cache;
    hooks.cache = nullptr;
    SetAssetBundleHooks(hooks);
    AssetBundle* bundle = nullptr;
    const std::string lines = Console(
        [&]
        {
            WWWCached* download = ORVEX_NEW(WWWCached, kMemWebRequest, url.c_str(), Hash128(), crc);
            bundle = Keep(download->GetAssetBundle());
            download->Release();
        });
    // Put back before the first ASSERT, since a failed one would leave the test here and the tests
    // after it without a cache.
    hooks.cache = cache;
    SetAssetBundleHooks(hooks);
    ASSERT_NE(bundle, nullptr);
    EXPECT_FALSE(bundle->IsDataFolderCache()) << "from the last download's bytes";
    const std::string started = "starting www download: " + url + "\n";
    const size_t first = lines.find(started);
    const size_t loading = lines.find("loading from cache: " + url + "\n");
    ASSERT_NE(first, std::string::npos) << lines;
    ASSERT_NE(loading, std::string::npos) << lines;
    // The search starts at the cache line, so it finds a second download only if one was started
    // after the load from the cache had failed. The sequence is download, cache, download.
    EXPECT_NE(lines.find(started, loading), std::string::npos) << lines;
    EXPECT_NE(bundle->LoadAsset("thing", nullptr), nullptr);
}

TEST_F(WWWCachedJobTest, AnUntakenBundleIsUnloadedAndBadDataEndsWithTheError)
{
    uint32_t crc = 0;
    const std::string url = FileURL(Standard("untaken.orvex", true, &crc));
    WWWCached* fill = ORVEX_NEW(WWWCached, kMemWebRequest, url.c_str(), Hash128(), crc);
    // Fills the entry and takes the bundle; the result is left to Keep and fetched from its list
    // for the unload.
    Console([&] { Keep(fill->GetAssetBundle()); });
    fill->Release();
    Unload(m_Bundles.back());
    const std::string lock = Entry(url, Hash128()) + "/__lock";
    EXPECT_FALSE(Exists(lock.c_str()));

    // Loaded from the cache but never taken: the entry is in use until the
    // object goes, which unloads the bundle.
    WWWCached* untaken = ORVEX_NEW(WWWCached, kMemWebRequest, url.c_str(), Hash128(), crc);
    untaken->BlockUntilDone();
    EXPECT_TRUE(Exists(lock.c_str()));
    untaken->Release();
    // The lock disappears only when the bundle that uses the entry is unloaded, so its absence
    // stands for the unload of a bundle this test never held.
    EXPECT_FALSE(Exists(lock.c_str()));

    // Not a bundle: the stored download fails and the object ends with its error.
    const std::string junk = m_Folder + "/junk.orvex";
    FILE* file = std::fopen(junk.c_str(), "wb");
    std::fputs("not a bundle at all", file);
    std::fclose(file);
    LogCapture log;
    WWWCached* bad = ORVEX_NEW(WWWCached, kMemWebRequest, FileURL(junk).c_str(), Hash128(), 0);
    Console([&] { EXPECT_EQ(bad->GetAssetBundle(), nullptr); });
    EXPECT_TRUE(bad->IsDone());
    EXPECT_FALSE(bad->GetError().empty());
    EXPECT_FALSE(bad->CanReadData());
    // Printed once, by CanReadData. The failed GetAssetBundle reports through the error string
    // instead.
    EXPECT_EQ(log.Count("You are trying to load data from a www stream which had the following error when "
                        "downloading.\n"),
              1);
    bad->Release();
    EXPECT_FALSE(Exists(Entry(FileURL(junk), Hash128()).c_str()));
}
TEST_F(WWWCachedJobTest, ABundleBodyFeedsItsLoadWhileItDownloadsAndIsDoneOnceTheFrameReleasesIt)
{
    testsupport::LoopbackHttpServer server;
    testsupport::HttpRoute slow;
    slow.kind = testsupport::HttpRoute::kSlow;
    slow.body.assign(m_Stream.begin(), m_Stream.end());
    // An eighth of the body for each piece, but at least one byte so that the transfer moves on.
    // With 15 ms between pieces the download lasts long enough for the loop below to look inside
    // it.
    slow.pieceSize = std::max<size_t>(m_Stream.size() / 8, 1);
    slow.pieceDelayMs = 15;
    server.SetRoute("/slow.bundle", slow);
    // The counts below are compared with this value, so they do not assume that the list was empty
    // at the start.
    const size_t listed = WWWAssetBundleStream::GetListedCount();
    WWW* download = WWW::Create(server.Url("/slow.bundle").c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false,
                                Hash128(), m_Crc);
    bool fedEarly = false;
    while (!download->IsThreadFinished())
    {
        const WWWAssetBundleStream* stream = download->GetAssetBundleStream();
        // Keeps its value once true. The stream is null until the body has been recognised, and
        // the fed count must be seen strictly between nothing and the whole body.
        fedEarly = fedEarly || (stream != nullptr && stream->GetBytesFed() > 0 && stream->GetBytesFed() < m_Stream.size());
        ThreadSleep(0.001);
    }
    EXPECT_TRUE(fedEarly) << "the load had bytes before the body ended";
    WWWAssetBundleStream* stream = download->GetAssetBundleStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsComplete());
    ASSERT_FALSE(stream->IsFailed()) << stream->GetError().c_str();
    EXPECT_FALSE(download->IsDone()) << "until the frame's release of the stream";
    // Stands for the end of a frame, which takes the complete stream off the list. Only then does
    // the download report done.
    WWW::ReleaseFinishedDownloads();
    EXPECT_TRUE(download->IsDone());
    EXPECT_EQ(WWWAssetBundleStream::GetListedCount(), listed);
    AssetBundle* bundle = Keep(download->GetAssetBundle());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(download->GetAssetBundle(), bundle) << "taken once";
    download->Release();
    Unload(bundle);

    // Not an archive: no stream. A broken one: the stream's error with the URL.
    testsupport::HttpRoute text;
    text.body = "plain text";
    server.SetRoute("/text", text);
    testsupport::HttpRoute broken;
    // The first 64 bytes are real, enough for the body to be taken for an archive. The 4096 filler
    // bytes after them then make the stream fail.
    broken.body.assign(m_Stream.begin(), m_Stream.begin() + std::min<size_t>(m_Stream.size(), 64));
    broken.body += std::string(4096, 'x');
    server.SetRoute("/broken.bundle", broken);
    WWW* plain = WWW::Create(server.Url("/text").c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false, Hash128(), 0);
    plain->BlockUntilDone();
    EXPECT_EQ(plain->GetAssetBundleStream(), nullptr);
    plain->Release();
    const std::string brokenUrl = server.Url("/broken.bundle");
    WWW* bad = WWW::Create(brokenUrl.c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false, Hash128(), 0);
    bad->BlockUntilDone();
    ASSERT_NE(bad->GetAssetBundleStream(), nullptr);
    EXPECT_TRUE(bad->IsDone());
    const std::string error = bad->GetError().c_str();
    // Both texts are copied before the release, which may free the stream along with its download.
    const std::string streamError = bad->GetAssetBundleStream()->GetError().c_str();
    EXPECT_FALSE(streamError.empty());
    EXPECT_EQ(error, streamError + " URL: " + brokenUrl);
    bad->Release();
    WWW::ReleaseFinishedDownloads();
    EXPECT_EQ(WWWAssetBundleStream::GetListedCount(), listed) << "a failed stream leaves the list too";

    // Released while its complete stream is still listed: the frame frees
    // the stream, once.
    WWW* dropped =
        WWW::Create(server.Url("/slow.bundle").c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false, Hash128(), m_Crc);
    while (!dropped->IsThreadFinished())
        ThreadSleep(0.001);
    dropped->Release();
    // The list keeps the stream alive after its download has been released, so it stays counted
    // until the next frame call.
    EXPECT_EQ(WWWAssetBundleStream::GetListedCount(), listed + 1);
    WWW::ReleaseFinishedDownloads();
    EXPECT_EQ(WWWAssetBundleStream::GetListedCount(), listed);
}
} // namespace
