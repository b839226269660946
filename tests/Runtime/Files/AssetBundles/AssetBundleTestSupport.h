#pragma once

// The asset-bundle suites' world: the player's store over a scratch folder
// (StoreTestFixture.h) with two test asset classes, and builders for the raw
// bytes of serialized bundle objects and for bundle archives.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lzma.h>

#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleManager.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/AssetBundleServices.h"
#include "tests/Runtime/Serialization/Store/StoreTestFixture.h"

// A named asset with one value; and one derived from it.
class BundleTestAsset : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    BundleTestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ORVEX_DECLARE_CLASS(BundleTestAsset, NamedObject)
    int32_t m_Value = 0;
};

class BundleTestTexture : public BundleTestAsset
{
public:
    BundleTestTexture(MemoryLabel label, ObjectCreationMode mode) : BundleTestAsset(label, mode) {}
    ORVEX_DECLARE_CLASS(BundleTestTexture, BundleTestAsset)
};

namespace bundletest
{
constexpr int32_t kAssetClass = 97001;
constexpr int32_t kTextureClass = 97002;

// Little-endian object bytes as the binary writer lays them out.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& I32(int32_t value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), p, p + 4);
        return *this;
    }
    Bytes& I64(int64_t value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), p, p + 8);
        return *this;
    }
    Bytes& Align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    Bytes& Str(const std::string& text)
    {
        I32(int32_t(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        return Align();
    }
    // A reference inside the same file (file id 0) or to external n.
    Bytes& Ref(int64_t pathID, int32_t fileID = 0) { return I32(pathID != 0 ? fileID : 0).I64(pathID); }
    Bytes& Bool(bool value)
    {
        data.push_back(value ? 1 : 0);
        return Align();
    }
};

struct ContainerEntry
{
    std::string name;
    int32_t preloadIndex;
    int32_t preloadSize;
    int64_t pathID;
};

struct BundleFields
{
    std::string objectName = "bundle";
    std::vector<int64_t> preload;
    std::vector<ContainerEntry> container;
    ContainerEntry mainAsset{"", 0, 0, 0};
    uint32_t compatibility = 1;
    std::string bundleName = "bundle";
    std::vector<std::string> dependencies;
    bool scene = false;
};

inline std::vector<uint8_t> BundleBytes(const BundleFields& fields)
{
    Bytes b;
    b.Str(fields.objectName);
    b.I32(int32_t(fields.preload.size()));
    for (int64_t id : fields.preload)
        b.Ref(id);
    b.I32(int32_t(fields.container.size()));
    for (const ContainerEntry& entry : fields.container)
        b.Str(entry.name).I32(entry.preloadIndex).I32(entry.preloadSize).Ref(entry.pathID);
    b.I32(fields.mainAsset.preloadIndex).I32(fields.mainAsset.preloadSize).Ref(fields.mainAsset.pathID);
    b.I32(int32_t(fields.compatibility));
    b.Str(fields.bundleName);
    b.I32(int32_t(fields.dependencies.size()));
    for (const std::string& name : fields.dependencies)
        b.Str(name);
    b.Bool(fields.scene);
    return b.data;
}

inline std::vector<uint8_t> AssetBytes(const std::string& name, int32_t value)
{
    Bytes b;
    b.Str(name).I32(value);
    return b.data;
}

// Adds an object of raw bytes (no type trees).
inline void AddRaw(SerializedFileWriter& writer, int64_t pathID, int32_t classID, std::vector<uint8_t> bytes)
{
    writer.AddRawObject(pathID, classID, std::move(bytes));
}

inline SerializedFileWriter NewWriter()
{
    SerializedFileWriter writer;
    writer.typeTrees = false;
    return writer;
}

struct Node
{
    std::string path;
    std::vector<uint8_t> bytes;
    uint32_t flags = 4;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}
inline uint32_t LoadBig32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void StoreBig32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

// An LZMA block as the archive's codec 1 stores it: 5 property bytes, then
// the raw stream.
inline std::vector<uint8_t> EncodeLzma(const uint8_t* data, size_t size)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(5 + size + size / 2 + 1024);
    lzma_properties_encode(&filters[0], out.data());
    size_t position = 5;
    EXPECT_EQ(LZMA_OK, lzma_raw_buffer_encode(filters, nullptr, data, size, out.data(), &position, out.size()));
    out.resize(position);
    return out;
}

// Where a stream bundle's one block lies in its file: its record in the
// blocks info (uncompressed size, compressed size, flags; big-endian) and
// its data (the 5 LZMA property bytes first).
struct StreamLayout
{
    size_t blockRecord = 0;
    size_t data = 0;
};

// Writes the nodes into one block: chunked LZ4 (opens in place) or, with
// `stream`, one LZMA stream (converted first). The CRC of the data.
inline uint32_t WriteBundle(const std::string& path, const std::vector<Node>& nodes, bool stream = false,
                            StreamLayout* layout = nullptr)
{
    ArchiveStorageWriter writer;
    EXPECT_TRUE(writer.Open(path.c_str(), true));
    // A stream is written uncompressed first, then its block is replaced.
    EXPECT_TRUE(stream ? writer.BeginBlock(true, 0, 1, 0xFFFFFFFFu) : writer.BeginBlock(false, 2, 1, 131072));
    uint64_t offset = 0;
    for (const Node& node : nodes)
    {
        EXPECT_TRUE(writer.AddData(node.bytes.data(), node.bytes.size()));
        EXPECT_TRUE(writer.AddNode(node.path.c_str(), node.flags, offset, node.bytes.size()));
        offset += node.bytes.size();
    }
    uint32_t crc = 0;
    EXPECT_TRUE(writer.Finalize(&crc));
    if (!stream)
        return crc;

    std::vector<uint8_t> file = ReadBytes(path);
    // Header: signature, version, two strings, total size, the two info
    // sizes and the flags; the blocks info follows (one block).
    size_t at = std::strlen(reinterpret_cast<const char*>(file.data())) + 1 + 4;
    at += std::strlen(reinterpret_cast<const char*>(&file[at])) + 1;
    at += std::strlen(reinterpret_cast<const char*>(&file[at])) + 1;
    const size_t totalAt = at;
    const uint32_t infoSize = LoadBig32(&file[at + 8]);
    const size_t headerSize = at + 20;
    const size_t blockAt = headerSize + 16 + 4;
    const size_t dataAt = headerSize + infoSize;
    if (layout != nullptr)
        *layout = {blockAt, dataAt};
    const std::vector<uint8_t> packed = EncodeLzma(&file[dataAt], file.size() - dataAt);
    StoreBig32(&file[blockAt + 4], uint32_t(packed.size()));
    file[blockAt + 8] = 0;
    file[blockAt + 9] = 0x40 | 1;
    file.resize(dataAt);
    file.insert(file.end(), packed.begin(), packed.end());
    const uint64_t total = file.size();
    for (int i = 0; i < 8; ++i)
        file[totalAt + i] = uint8_t(total >> (56 - 8 * i));
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    return crc;
}

} // namespace bundletest

// The player's store, the asset-bundle services and the two test classes.
class BundleFixture : public PlayerStoreFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        BundleTestAsset::RegisterClass(registry);
        BundleTestTexture::RegisterClass(registry);
    }
    void SetUp() override
    {
        PlayerStoreFixture::SetUp();
        InstallAssetBundleServices();
    }
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Bundles)
            if (FindObjectInInstanceIDMap(m_BundleIDs[bundle]) == bundle)
                UnloadAssetBundleFiles(*bundle, true);
        m_Bundles.clear();
        UninstallAssetBundleServices();
        PlayerStoreFixture::TearDown();
    }
    // Unloaded (with its objects) at the end of the test unless already.
    AssetBundle* Keep(AssetBundle* bundle)
    {
        if (bundle != nullptr)
        {
            m_Bundles.push_back(bundle);
            m_BundleIDs[bundle] = bundle->GetInstanceID();
        }
        return bundle;
    }
    void Unload(AssetBundle* bundle)
    {
        m_Bundles.erase(std::remove(m_Bundles.begin(), m_Bundles.end(), bundle), m_Bundles.end());
        UnloadAssetBundleFiles(*bundle, true);
    }

    std::vector<AssetBundle*> m_Bundles;
    std::map<AssetBundle*, int32_t> m_BundleIDs;
};
