// The generated-texture cache: folder and file names, the file layout read
// back byte by byte, damaged files deleted by the next load, the behaviours
// and bits that keep a material from reading or writing, a full cache, and
// a second start that takes every output from the files without a kit run.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "tests/Runtime/Procedural/ProceduralTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Scratch.h"

namespace
{
using proceduraltest::LinkingFixture;

// A file that cannot be opened gives an empty vector, so the tests check the size before they
// index.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Truncating matters when the new bytes are fewer than the old: no tail of the former content may
// stay behind.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads little-endian and needs four bytes from the given position on. The casts come before the
// shifts, so a top byte of 0x80 or more does not shift into the sign bit of an int. Bytes 40 00 00
// 00 in hexadecimal give 64.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

// The caching manager on a scratch local-low folder.
class ProceduralCacheTest : public LinkingFixture
{
protected:
    void SetUp() override
    {
        LinkingFixture::SetUp();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Folder = testsupport::MakeScratchFolder("procedural-cache");
        SetLocalLowAppDataFolder(CoreString((m_Folder + "/locallow").c_str()));
        SetCompanyAndProductName("Studio", "Game");
        // The folder has to be set by now, so that the cache opens inside the scratch tree and not
        // among the user's files.
        GetCachingManager().Initialize();
        GetCachingManager().GetCurrentCache().WaitForIndex();
    }
    void TearDown() override
    {
        LinkingFixture::TearDown();
        SetCompanyAndProductName(CoreString(), CoreString());
        // The manager starts anew while the scratch folder is still set. That setting goes only
        // afterwards, and the tree is deleted last.
        GetCachingManager().Initialize();
        GetCachingManager().GetCurrentCache().WaitForIndex();
        SetLocalLowAppDataFolder(CoreString());
        testsupport::RemoveTree(m_Folder);
    }

    // A cached, readable "Tiles" material (outputs 10 and 11) with a fixed
    // hash: every render asks for both outputs.
    ProceduralMaterial* MakeCachedMaterial(const char* name, int32_t behaviour = kProceduralLoadingCache)
    {
        ProceduralMaterial* material = MakeLinkMaterial("Tiles", name);
        material->SetLoadingBehavior(behaviour);
        material->SetFlags(material->GetFlags() | kProceduralReadable);
        // Materials made here share this hash and therefore one cache folder. That is how a second
        // material can stand for a second start of the program.
        material->GetData().hash = Hash128(0x1234, 0x5678);
        return material;
    }
    // The tests rely on this call not creating the folder: some ask for the path and check right
    // away that nothing exists there.
    std::string Folder(const ProceduralMaterial& material) const
    {
        return material.GetData().GetCacheFolder(false).c_str();
    }
    void Render(ProceduralMaterial& material)
    {
        // The system's own wait loop pumps the frame step until it is idle.
        material.RebuildTextures();
        GetSubstanceSystem()->WaitForQueue();
    }

    std::string m_Folder;
};

TEST_F(ProceduralCacheTest, FolderAndFileNames)
{
    Hash128 hash;
    // Each hash byte is written in decimal without padding: 0, 10, 255 and thirteen more zeros
    // give 1 + 2 + 3 + 13 = 19 characters.
    hash.hashData.bytes[1] = 0x0A;
    hash.hashData.bytes[2] = 0xFF;
    EXPECT_STREQ("0102550000000000000", GetProceduralCacheFolderName(hash).c_str());
    // An id above the signed 32-bit range must not come out negative.
    EXPECT_STREQ("3000000000.cache", GetProceduralCacheFileName(3000000000u).c_str());
    ProceduralMaterial* material = MakeCachedMaterial("Mat");
    material->GetData().hash = hash;
    const std::string folder = Folder(*material);
    // The company and product names set in SetUp do not appear in the path.
    EXPECT_EQ(m_Folder + "/locallow/Orvex/DownloadCache/Cache/0102550000000000000", folder);
}

TEST_F(ProceduralCacheTest, ARenderWritesOneFilePerOutputAndASecondStartRunsNoKitJob)
{
    ProceduralMaterial* first = MakeCachedMaterial("First");
    Render(*first);
    const int rendered = SubstanceKitGetRenderedCount();
    EXPECT_GT(rendered, 0);
    const std::string folder = Folder(*first);
    dynamic_array<CoreString> files(kMemTempAlloc);
    int64_t time = 0;
    ASSERT_TRUE(CachingManager::ReadEntryInfo(folder.c_str(), files, time));
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ((std::set<std::string>{"10.cache", "11.cache"}),
              (std::set<std::string>{files[0].c_str(), files[1].c_str()}));
    const std::vector<uint8_t> bytes = ReadBytes(folder + "/11.cache");
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0x0D, 0x00, 0xF0}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
    // The header is 20 bytes, and the number at 12 is the size of the block after it, so the
    // header fixes the length of the whole file.
    EXPECT_EQ(bytes.size(), U32(bytes, 12) + 20u);
    // The checker of 4 x 4: 16 RGBA8 pixels, one level.
    EXPECT_EQ(4, bytes[4] | (bytes[5] << 8));
    EXPECT_EQ(4, bytes[6] | (bytes[7] << 8));
    EXPECT_EQ(0, bytes[8]);
    EXPECT_EQ(1, bytes[10]);
    // The size before compression: 4 x 4 pixels of 4 bytes are 64.
    EXPECT_EQ(64u, U32(bytes, 16));
    EXPECT_TRUE(first->GetData().IsCacheComplete());
    EXPECT_NE(0u, first->GetFlags() & kProceduralCacheWritten);

    ProceduralMaterial* second = MakeCachedMaterial("Second");
    Render(*second);
    // Same hash, same folder: the unchanged count shows that the second material took its pixels
    // from the files.
    EXPECT_EQ(rendered, SubstanceKitGetRenderedCount());
    ProceduralTexture* texture = ResolveInstanceID<ProceduralTexture>(second->GetData().outputs[1].texture);
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(texture->HasBeenGenerated());
    // A two-cell checker of black and white.
    const std::vector<uint8_t> baked(texture->GetBakedData().begin(), texture->GetBakedData().end());
    ASSERT_EQ(64u, baked.size());
    // Cells are 2 pixels wide and a pixel is 4 bytes, so byte 8 is the first of the neighbouring
    // cell.
    EXPECT_NE(baked[0], baked[8]);
}

struct Damage
{
    const char* what;
    void (*apply)(std::vector<uint8_t>& bytes);
    // Whether the header check finds it; a broken block only decoding does.
    bool seenByCheck = true;
};

TEST_F(ProceduralCacheTest, DamagedFilesAreDeletedByTheNextLoadAndTheOutputRenders)
{
    // One byte more or less breaks the rule that the length is the block size plus 20. The changes
    // at 4 and 16 make the stored dimensions and the uncompressed size disagree. With both sizes
    // zero, a file of 20 bytes still fits the length rule, so the zeros themselves have to be
    // refused. A block of 0xFF leaves the header intact and fails only in decoding. Twelve bytes
    // end before the two sizes can be read.
    const Damage damages[] = {
        {"one byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"one byte less", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"signature", [](std::vector<uint8_t>& b) { b[0] ^= 1; }},
        {"unknown format", [](std::vector<uint8_t>& b) { b[8] = 3; }},
        {"wider than its size", [](std::vector<uint8_t>& b) { b[4] = 3; }},
        {"uncompressed size", [](std::vector<uint8_t>& b) { b[16] ^= 0x01; }},
        {"zero sizes", [](std::vector<uint8_t>& b) { b.resize(20); std::memset(&b[12], 0, 8); }},
        {"block", [](std::vector<uint8_t>& b) { std::memset(&b[20], 0xFF, b.size() - 20); }, false},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(12); }},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        ProceduralMaterial* material = MakeCachedMaterial("Mat");
        Render(*material);
        const std::string folder = Folder(*material);
        const std::string path = folder + "/10.cache";
        const std::vector<uint8_t> good = ReadBytes(path);
        ASSERT_GT(good.size(), 20u);
        std::vector<uint8_t> bytes = good;
        damage.apply(bytes);
        WriteBytes(path, bytes);
        EXPECT_EQ(!damage.seenByCheck, material->GetData().IsCacheComplete());

        // The next load deletes the file and renders that output, whose
        // save writes it anew.
        ProceduralMaterial* again = MakeCachedMaterial("Again");
        const int rendered = SubstanceKitGetRenderedCount();
        Render(*again);
        // Exactly one more render: output 11 still loads from its own undamaged file.
        EXPECT_EQ(rendered + 1, SubstanceKitGetRenderedCount());
        // The new file equals the first one byte for byte, so saving the same image has to be
        // repeatable.
        EXPECT_EQ(good, ReadBytes(path));
        dynamic_array<CoreString> files(kMemTempAlloc);
        int64_t time = 0;
        ASSERT_TRUE(CachingManager::ReadEntryInfo(folder.c_str(), files, time));
        EXPECT_EQ(2u, files.size());
        EXPECT_TRUE(ResolveInstanceID<ProceduralTexture>(again->GetData().outputs[0].texture)->HasBeenGenerated());
        DestroyMaterial(material);
        DestroyMaterial(again);
        // Otherwise the next case's first material, having the same hash, would find these files
        // instead of saving its own.
        testsupport::RemoveTree(folder);
    }
}

TEST_F(ProceduralCacheTest, BehavioursAndBitsThatKeepTheCacheUnused)
{
    // Behaviour 1 neither writes nor reads.
    ProceduralMaterial* plain = MakeCachedMaterial("Plain", kProceduralLoadingGenerate);
    Render(*plain);
    EXPECT_FALSE(std::filesystem::exists(Folder(*plain)));
    // An input set before the first save keeps the material from saving...
    ProceduralMaterial* changed = MakeCachedMaterial("Changed");
    changed->SetProceduralColor("tint", std::vector<float>{1, 0, 0, 1}.data());
    EXPECT_NE(0u, changed->GetFlags() & kProceduralCachedInputChanged);
    Render(*changed);
    EXPECT_FALSE(std::filesystem::exists(Folder(*changed)));
    // ...and from loading what another material saved.
    ProceduralMaterial* saver = MakeCachedMaterial("Saver");
    Render(*saver);
    // With a complete cache on disk, the refusal below cannot come from missing files, only from
    // the changed input.
    ASSERT_TRUE(saver->GetData().IsCacheComplete());
    std::vector<uint32_t> cached;
    EXPECT_FALSE(changed->GetData().LoadFromCache(cached));
    EXPECT_TRUE(cached.empty());
    // A save that wrote files is not repeated by the same material data.
    const std::string file = Folder(*saver) + "/10.cache";
    std::filesystem::remove(file);
    saver->GetData().SaveToCache(std::map<int32_t, SubstanceOutputImage>(), cached);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ProceduralCacheTest, AFullCacheSkipsTheOutputSilently)
{
    // No output fits into one byte, so nothing is saved and the written flag stays clear.
    GetCachingManager().SetMaximumBytes(1);
    ProceduralMaterial* material = MakeCachedMaterial("Mat");
    LogCapture log;
    Render(*material);
    EXPECT_FALSE(std::filesystem::exists(Folder(*material)));
    EXPECT_EQ(0, log.Count("cache data"));
    EXPECT_EQ(0u, material->GetFlags() & kProceduralCacheWritten);
}
} // namespace
