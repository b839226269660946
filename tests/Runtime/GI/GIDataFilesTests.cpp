/*
 * Checks the loaders for precomputed lighting files against files produced by a separate test
 * writer, mostly inside the memory file system. A file is found by folder, hash and kind, read
 * through a windowed stream and turned into an object that the matching free call gives back. The
 * tests cover intact files, deliberately damaged ones, missing ones and the second search inside
 * an archive. They compare not just the objects but also log lines, kit reports and the number of
 * live allocations. The last two tests exercise the windowed stream on its own, for reading and
 * for writing.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Support/Scratch.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/Runtime/GI/GILoadSupport.h"
#include "tests/Runtime/GI/GITestSupport.h"

using giwriter::Damage;
using giwriter::Kind;

namespace
{
// An absolute folder in memory, so the files written by these tests do not touch the disk.
const char* const kFolder = "mem:/gi";

// Loads one file of any kind and reports the loader's answer separately from whether an object
// came back, since the two can differ. The object is gone by the time this returns, which lets
// callers check for leftovers at once.
gitest::LoadOutcome LoadAndFree(Kind kind, const CoreString& folder, const Hash128& hash, bool quiet)
{
    return gitest::LoadGIKind(giwriter::KindWord(kind), folder, hash, quiet);
}

// Adds nothing of its own: Write, the tracked allocator and the kit report helpers come from the
// base, and the class gives these tests their suite name.
class GIDataFiles : public gitest::GIFilesTest
{
};
} // namespace

TEST(GIFileNames, PlatformNamesAndFileNames)
{
    // The code -1 gives the same name as 1. The loads below pass -1 and so look for the ".rsc.sse"
    // file that the writer produces.
    const struct
    {
        int code;
        const char* name;
    } platforms[] = {{0, "ref"}, {1, "sse"}, {-1, "sse"}, {5, "neo"}, {7, "nil"}};
    for (const auto& platform : platforms)
        EXPECT_STREQ(GetSolverPlatformName(platform.code), platform.name) << platform.code;
    // Without a core the answer is "ref", the same as for code 0.
    EXPECT_STREQ(Enlighten::GetRadSystemCorePlatformName(nullptr), "ref");

    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = uint8_t(i);
    const Hash128 hash = gitest::HashOf(bytes);
    // The file name is the hash as 32 hex digits, and its first two digits also name the
    // subfolder: bytes 00, 01, 02 and so on give "00/000102...".
    EXPECT_STREQ(BuildGIFileName(hash, "rsc.sse").c_str(), "00/000102030405060708090a0b0c0d0e0f.rsc.sse");
    EXPECT_STREQ(BuildGIFileName(hash, "vis").c_str(), "00/000102030405060708090a0b0c0d0e0f.vis");
    // The writer names files the same way.
    EXPECT_EQ(giwriter::FileName(bytes, Kind::kSystemCore), "00/000102030405060708090a0b0c0d0e0f.rsc.sse");
}

TEST_F(GIDataFiles, AbsoluteFoldersAreNotResolvedAgain)
{
    EXPECT_STREQ(ResolveGIFilePath("mem:/a/b", "00/x.vis").c_str(), "mem:/a/b/00/x.vis");
}

TEST_F(GIDataFiles, EveryKindLoadsWhatTheWriterWrote)
{
    const giwriter::SystemDescription d = gitest::SmallSystem();
    // Probe files are looked up under the probe set's hash and the other kinds under the system's,
    // so mixing the two up would end in a missing file.
    const Hash128 system = gitest::HashOf(d.systemGuid);
    const Hash128 probes = gitest::HashOf(d.probeSetGuid);
    // All kinds go into one folder; those that share a hash are told apart by their extension.
    for (Kind kind : {Kind::kInputWorkspace, Kind::kVisibility, Kind::kClusterAlbedo, Kind::kSystemCore, Kind::kRgbx,
                      Kind::kRegionMap, Kind::kProbeSetCore, Kind::kProbePositions})
        Write(kFolder, kind);

    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(LoadRadSystemCoreFile(&core, kFolder, system, -1, false));
    ASSERT_NE(core, nullptr);
    int32_t width = 0, height = 0;
    EXPECT_TRUE(Enlighten::GetTextureSize(core, 1, &width, &height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_STREQ(Enlighten::GetRadSystemCorePlatformName(core), "sse");
    // Flags 4: blocks 1 and 3 read, 2 and 4 skipped (their records zero).
    const giwriter::FileContent content = giwriter::ContentOf(d, Kind::kSystemCore);
    // The indices count from zero while the comment above counts from one, so the loaded blocks
    // are 0 and 2 here.
    for (int i : {0, 2})
    {
        // A wrong length has to stop the test, because the comparison below reads that many bytes
        // from the block.
        ASSERT_EQ(core->m_Blocks[i].m_Length, int32_t(content.blocks[size_t(i)].bytes.size()));
        EXPECT_EQ(std::memcmp(core->m_Blocks[i].m_Data, content.blocks[size_t(i)].bytes.data(),
                              content.blocks[size_t(i)].bytes.size()),
                  0);
        EXPECT_EQ(core->m_Blocks[i].m_FirstWord, content.blocks[size_t(i)].firstWord);
    }
    for (int i : {1, 3})
    {
        // A skipped block is recognisable by its null data, and code that uses the core has to
        // check for that before reading a block.
        EXPECT_EQ(core->m_Blocks[i].m_Data, nullptr);
        EXPECT_EQ(core->m_Blocks[i].m_Length, 0);
        EXPECT_EQ(core->m_Blocks[i].m_FirstWord, 0);
    }
    // The free functions take the address of the pointer and clear it, so a stale pointer cannot
    // be used afterwards.
    FreeRadSystemCore(&core);
    EXPECT_EQ(core, nullptr);

    Enlighten::InputWorkspace* workspace = nullptr;
    ASSERT_TRUE(LoadInputWorkspaceFile(&workspace, kFolder, system, -1, false));
    EXPECT_EQ(Enlighten::GetNumberOfPointsInInputWorkspace(workspace), 3);
    // Unlike the system core, the workspace has every block loaded.
    for (const Enlighten::DataBlock& block : workspace->m_Blocks)
        EXPECT_NE(block.m_Data, nullptr);
    FreeInputWorkspace(&workspace);

    Enlighten::RadProbeSetCore* probeCore = nullptr;
    ASSERT_TRUE(LoadRadProbeSetCoreFile(&probeCore, kFolder, probes, -1, false));
    EXPECT_EQ(Enlighten::GetProbeCount(probeCore), 3);
    FreeRadProbeSetCore(&probeCore);

    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(LoadProbeSetPositionsFile(&positions, kFolder, probes, false));
    ASSERT_EQ(positions->GetCount(), 3);
    EXPECT_EQ(positions->GetPositions()[2].x, 6.0f);
    // Positions, region map and texture are each given back in their own way: a static Destroy, a
    // static Release and a member Release.
    ProbeSetPositions::Destroy(positions);

    GITexelRegionMap* map = nullptr;
    ASSERT_TRUE(LoadTexelRegionMapFile(&map, kFolder, system, false));
    EXPECT_EQ(map->m_Width, 4);
    EXPECT_EQ(map->m_Height, 2);
    // Index 7 is the last of the 4 by 2 values, so the whole array has to have been read.
    EXPECT_EQ(map->m_Values[7], 3u);
    GITexelRegionMap::Release(map);

    Geo::GeoRGBXTexture* texture = nullptr;
    ASSERT_TRUE(LoadRGBXTextureFile(&texture, kFolder, system, false));
    EXPECT_EQ(texture->GetWidth(), 2);
    EXPECT_EQ(texture->GetPixels()[4], 40);
    texture->Release();

    void* visibility = nullptr;
    ASSERT_TRUE(LoadVisibilityDataFile(&visibility, kFolder, system, false));
    // 9 * 37 + 1 is 334, which the cast reduces to 78.
    EXPECT_EQ(static_cast<uint8_t*>(visibility)[1], uint8_t(9 * 37 + 1));
    FreeVisibilityData(&visibility);

    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    ASSERT_TRUE(LoadClusterAlbedoWorkspaceFile(&material, kFolder, system, false));
    EXPECT_EQ(Enlighten::CalcDynamicMaterialWorkspaceSize(material) > 0, true);
    FreeClusterAlbedoWorkspaceMaterialData(&material);
    EXPECT_EQ(KitReportCount(), 0u) << KitReportText();
}

// What a damaged file gives, loaded quiet and not: the loader's answer
// without quiet (with quiet a failed read answers true), whether an object
// came back, the kit report and whether "Failed reading from" was logged.
TEST_F(GIDataFiles, DamagedFilesGiveTheirOutcome)
{
    const struct
    {
        Kind kind;
        Damage damage;
        // Counts from zero. Which block is hit matters: an oversized length is fatal in block 0 of
        // the system core but harmless in block 3, which is not read.
        int32_t block;
        bool loads;
        // A null pointer means that the reports are not checked for this case, unlike "", which
        // demands that there are none.
        const char* report; // "" for none
        bool logged;        // "Failed reading from" when not quiet
    } cases[] = {
        {Kind::kSystemCore, Damage::kWrongTag, 0, false, "ReadRadSystemCore failed : invalid data format", true},
        {Kind::kSystemCore, Damage::kWrongVersion, 0, false, "", true},
        {Kind::kSystemCore, Damage::kTruncated, 2, false, "ReadRadSystemCore failed : corrupt data", true},
        {Kind::kSystemCore, Damage::kOversizedLength, 0, false, "ReadRadSystemCore failed : corrupt data", true},
        {Kind::kSystemCore, Damage::kNegativeLength, 2, false, "ReadRadSystemCore failed : corrupt data", true},
        // The last block is skipped: a length past the end reads nothing more.
        {Kind::kSystemCore, Damage::kOversizedLength, 3, true, "", false},
        {Kind::kSystemCore, Damage::kZeroLengthBlock, 0, true, "", false},
        {Kind::kInputWorkspace, Damage::kWrongTag, 0, false, "ReadInputWorkspace failed : invalid data format", true},
        {Kind::kInputWorkspace, Damage::kNegativeLength, 1, false, "ReadInputWorkspace failed : corrupt data", true},
        {Kind::kInputWorkspace, Damage::kTruncated, 3, false, "ReadInputWorkspace failed : corrupt data", true},
        {Kind::kProbeSetCore, Damage::kOversizedLength, 4, false, "ReadRadProbeSetCore failed : corrupt data", true},
        {Kind::kProbeSetCore, Damage::kWrongVersion, 0, false, "", true},
        {Kind::kClusterAlbedo, Damage::kWrongTag, 0, false,
         "ReadClusterAlbedoWorkspaceMaterialData failed : invalid data format", true},
        // No corrupt-data test: the unread block stays empty.
        {Kind::kClusterAlbedo, Damage::kTruncated, 1, true, "", false},
        {Kind::kClusterAlbedo, Damage::kOversizedLength, 0, true, "", false},
        {Kind::kVisibility, Damage::kTruncated, 0, false, "", true},
        {Kind::kVisibility, Damage::kOversizedLength, 0, false, "", true},
        {Kind::kVisibility, Damage::kNegativeLength, 0, false, "", true},
        {Kind::kVisibility, Damage::kZeroLengthBlock, 0, true, "", false},
        {Kind::kRegionMap, Damage::kZeroLengthBlock, 0, true, "", false},
        {Kind::kRegionMap, Damage::kNegativeLength, 0, true, "", false},
        {Kind::kRegionMap, Damage::kOversizedLength, 0, false, "", true},
        {Kind::kRegionMap, Damage::kTruncated, 0, false, "", true},
        {Kind::kProbePositions, Damage::kTruncated, 0, false, "", true},
        {Kind::kProbePositions, Damage::kNegativeLength, 0, false, "", true},
        {Kind::kProbePositions, Damage::kOversizedLength, 0, false, "", true},
        {Kind::kRgbx, Damage::kTruncated, 0, false, nullptr, true},
        {Kind::kRgbx, Damage::kWrongTag, 0, false, nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(giwriter::KindWord(c.kind)) + " " + giwriter::DamageName(c.damage) + " block " +
                     std::to_string(c.block));
        // Writes the damaged file anew for every case and returns the hash under which the loader
        // will find it.
        const Hash128 hash = Write(kFolder, c.kind, c.damage, c.block);
        for (bool quiet : {false, true})
        {
            {
                // The reports are shared, so they are emptied before each load to make the count
                // below speak for that load alone. The guard's block ends before the load starts,
                // which leaves the mutex free while the loader runs.
                std::lock_guard<std::mutex> lock(gikit::ReportMutex());
                gikit::Reports().clear();
            }
            // Created per load, so the counts below do not include messages from an earlier round.
            LogCapture log;
            const gitest::LoadOutcome outcome = LoadAndFree(c.kind, kFolder, hash, quiet);
            EXPECT_EQ(outcome.loaded, c.loads) << "quiet " << quiet;
            // With quiet set, a failed read still answers true. For a truncated visibility file
            // the result is then true while nothing was loaded, so quiet callers have to test the
            // object pointer and not the return value.
            EXPECT_EQ(outcome.result, c.loads || quiet) << "quiet " << quiet;
            EXPECT_EQ(log.Count("Failed reading from: '"), c.logged && !quiet ? 1 : 0) << "quiet " << quiet;
            // The file exists in every case, so the failure has to be reported as one of reading
            // and not of opening.
            EXPECT_EQ(log.Count("Failed opening"), 0);
            if (c.report != nullptr)
            {
                EXPECT_EQ(KitReportCount(), *c.report != 0 ? 1u : 0u) << KitReportText();
                if (*c.report != 0)
                {
                    EXPECT_TRUE(gikit::Reported(c.report)) << KitReportText();
                }
            }
            // Nothing a load allocated outlives it.
            EXPECT_EQ(m_Allocator.LiveCount(), 0u) << m_Allocator.LiveLabels();
        }
    }
}

TEST_F(GIDataFiles, ZeroLengthAndSkippedBlocksAndEmptyParts)
{
    // Index 2 is one of the blocks that are read. With length zero it has null data like a skipped
    // block, but its first word is kept, whereas a skipped block has zero there.
    const Hash128 hash = Write(kFolder, Kind::kSystemCore, Damage::kZeroLengthBlock, 2);
    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(LoadRadSystemCoreFile(&core, kFolder, hash, -1, false));
    EXPECT_EQ(core->m_Blocks[2].m_Data, nullptr);
    EXPECT_EQ(core->m_Blocks[2].m_Length, 0);
    EXPECT_EQ(core->m_Blocks[2].m_FirstWord, 0x102);
    FreeRadSystemCore(&core);

    Write(kFolder, Kind::kClusterAlbedo, Damage::kTruncated, 1);
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    // The hash from the first write still fits, because both kinds are named after the same
    // system.
    ASSERT_TRUE(LoadClusterAlbedoWorkspaceFile(&material, kFolder, hash, false));
    EXPECT_NE(material->m_Blocks[0].m_Data, nullptr);
    // The cut-off block ends up empty and the load still succeeds, so callers have to check the
    // blocks of this kind themselves.
    EXPECT_EQ(material->m_Blocks[1].m_Data, nullptr);
    EXPECT_EQ(material->m_Blocks[1].m_Length, 0);
    FreeClusterAlbedoWorkspaceMaterialData(&material);

    // A negative length in a skipped block moves back; whatever the next
    // reads decide, nothing is left allocated.
    for (int32_t block : {1, 3})
    {
        Write(kFolder, Kind::kSystemCore, Damage::kNegativeLength, block);
        // The outcome is ignored on purpose; what counts is that nothing stays allocated.
        LoadAndFree(Kind::kSystemCore, kFolder, hash, true);
        EXPECT_EQ(m_Allocator.LiveCount(), 0u) << block;
    }

    Write(kFolder, Kind::kRegionMap, Damage::kNegativeLength, 0);
    GITexelRegionMap* map = nullptr;
    ASSERT_TRUE(LoadTexelRegionMapFile(&map, kFolder, hash, false));
    // A map can load successfully without values, so m_Values needs a null check before it is
    // indexed.
    EXPECT_EQ(map->m_Values, nullptr);
    GITexelRegionMap::Release(map);
}

TEST_F(GIDataFiles, MissingFilesAndTheArchiveRetry)
{
    const giwriter::SystemDescription d = gitest::SmallSystem();
    const Hash128 hash = gitest::HashOf(d.systemGuid);
    // Lives on the test's stack and is mounted by address, so it has to be unmounted before the
    // test ends.
    gitest::CountingMemoryFileSystem counting("count:/");
    GetFileSystem()->Mount(&counting);
    {
        LogCapture log;
        // Quiet hides the message but not the failure: a missing file answers false even here,
        // unlike a file that opens and then fails to read.
        EXPECT_FALSE(LoadAndFree(Kind::kVisibility, "count:/plain", hash, true).result);
        EXPECT_TRUE(log.Get().empty());
        EXPECT_EQ(counting.m_Opens, 1); // a plain folder is searched once
        EXPECT_FALSE(LoadAndFree(Kind::kVisibility, "count:/plain", hash, false).result);
        // Without quiet the same failure logs exactly one error.
        ASSERT_EQ(log.Get().size(), 1u);
        // The relative name alone, not the folder.
        EXPECT_EQ(log.Count("Failed opening GI file: '00/000102030405060708090a0b0c0d0e0f.vis'.\n"), 1);
        EXPECT_EQ(log.Count("plain"), 0);
        EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
    }
    GetFileSystem()->Unmount(&counting);

    // An archive folder whose file is absent is searched again in
    // "Lightmaps" two levels up, here inside an archive.
    const std::string scratch = testsupport::MakeScratchFolder("gi-archive");
    const giwriter::WrittenFile file = giwriter::Lay(giwriter::ContentOf(d, Kind::kSystemCore));
    // Two levels up from "CAB-1/Scenes/GI" is "CAB-1", so the second search looks for the usual
    // file name below "CAB-1/Lightmaps".
    const std::string node = "CAB-1/Lightmaps/" + giwriter::FileName(d.systemGuid, Kind::kSystemCore);
    // The archive holds a single node that spans the whole file from offset 0, and nothing under
    // "Scenes/GI", so the first search has to miss.
    ASSERT_TRUE(archivetest::WriteArchive(scratch + "/gi.orvex", file.bytes, 0, 4096,
                                          {{node, 0, file.bytes.size()}}));
    archivetest::ReaderHolder reader;
    ASSERT_EQ(reader->OpenArchive((scratch + "/gi.orvex").c_str(), 0), 0);
    ArchiveRedirectFileSystem* redirect = GetArchiveFileSystemHandler();
    redirect->MountArchive(reader.reader);
    {
        LogCapture log;
        Enlighten::RadSystemCore* core = nullptr;
        EXPECT_TRUE(LoadRadSystemCoreFile(&core, "archive:/CAB-1/Scenes/GI", hash, -1, false));
        EXPECT_NE(core, nullptr);
        FreeRadSystemCore(&core);
        // Quiet is off here, yet the miss in the first folder leaves no message, because the
        // second search finds the file.
        EXPECT_TRUE(log.Get().empty());
    }
    // The archive is unmounted before its reader closes, so no path leads to a closed reader. The
    // scratch folder goes last, once the file is no longer open.
    redirect->UnmountArchive(reader.reader);
    reader->CloseFile();
    testsupport::RemoveTree(scratch);
}

TEST_F(GIDataFiles, WindowServesSmallReadsFromOnePage)
{
    gitest::CountingMemoryFileSystem counting("count:/");
    GetFileSystem()->Mount(&counting);
    // Three full pages and 100 bytes, 12388 in all, so the end of the file falls inside a page.
    std::vector<uint8_t> bytes(3 * 4096 + 100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    ASSERT_TRUE(gitest::PutFile("count:/f/data", bytes));
    FileAccessor file;
    ASSERT_TRUE(file.Open("count:/f/data", kFileOpenRead));
    {
        // The stream works on the accessor it is given, so it lives in an inner block that ends
        // before the file is closed.
        GIFileStream stream(&file);
        counting.m_ReadOffsets.clear();
        uint32_t word = 0;
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(stream.Read(&word, 4, 1), 1u);
        EXPECT_EQ(counting.m_ReadOffsets.size(), 1u); // ten reads in one page: one file read
        // Ten reads of four bytes end at 40, so the last word holds bytes 36 to 39, which are 252,
        // 3, 10 and 17 after the cast.
        uint8_t expected[4] = {uint8_t(36 * 7), uint8_t(37 * 7), uint8_t(38 * 7), uint8_t(39 * 7)};
        EXPECT_EQ(std::memcmp(&word, expected, 4), 0);

        // Four bytes at 4094 do not fit the page: straight from the file.
        counting.m_ReadOffsets.clear();
        EXPECT_TRUE(stream.Seek(4094));
        ASSERT_EQ(stream.Read(&word, 4, 1), 1u);
        ASSERT_EQ(counting.m_ReadOffsets.size(), 1u);
        EXPECT_EQ(counting.m_ReadOffsets[0], 4094u);
        // A read that goes around the window still has to move the stream's position, or the next
        // read would start in the wrong place.
        EXPECT_EQ(stream.Tell(), 4098);
        EXPECT_EQ(std::memcmp(&word, &bytes[4094], 4), 0);

        // A body larger than a page goes straight into its destination.
        std::vector<uint8_t> body(5000);
        counting.m_ReadOffsets.clear();
        // Runs from 4098 to 9098 and so crosses a page border at 8192, but still costs a single
        // file read.
        ASSERT_EQ(stream.Read(body.data(), 1, body.size()), body.size());
        EXPECT_EQ(counting.m_ReadOffsets.size(), 1u);
        EXPECT_EQ(std::memcmp(body.data(), &bytes[4098], body.size()), 0);

        // Past the end: whole elements only, the ok flag clears for good.
        EXPECT_TRUE(stream.Seek(int64_t(bytes.size()) - 2));
        // Two bytes are left for an element of four, so the count of whole elements is zero.
        EXPECT_EQ(stream.Read(&word, 4, 1), 0u);
        EXPECT_FALSE(stream.IsOk());
        EXPECT_TRUE(stream.Seek(0));
        EXPECT_EQ(stream.Read(&word, 4, 1), 1u);
        // Neither seeking back nor a good read restores the flag, so a caller can do a series of
        // reads and check IsOk once at the end.
        EXPECT_FALSE(stream.IsOk());
        EXPECT_FALSE(stream.IsEof());
    }
    file.Close();
    GetFileSystem()->Unmount(&counting);
}

TEST_F(GIDataFiles, WritesGoThroughTheWindow)
{
    FileAccessor file;
    ASSERT_TRUE(file.Open("mem:/w", kFileOpenReadWrite));
    // Larger than a page, so it cannot fit the window between the two small writes. The three have
    // to reach the file in the order they were made.
    std::vector<uint8_t> big(6000, 0x5a);
    {
        GIFileStream stream(&file);
        const uint32_t words[3] = {1, 2, 3};
        EXPECT_EQ(stream.Write(words, 4, 3), 3u);
        EXPECT_EQ(stream.Write(big.data(), 1, big.size()), big.size());
        EXPECT_EQ(stream.Write(words, 4, 1), 1u);
        // The last four bytes are small enough to be waiting in the window; flushing while the
        // file is open brings them into it.
        EXPECT_TRUE(stream.Flush());
        EXPECT_TRUE(stream.IsOk());
    }
    file.Close();
    FileAccessor back;
    ASSERT_TRUE(back.Open("mem:/w", kFileOpenRead));
    // The size shows that nothing was lost or written twice: 12 + 6000 + 4 is 6016.
    ASSERT_EQ(back.Size(), 12u + 6000u + 4u);
    GIFileStream stream(&back);
    uint32_t words[3] = {};
    ASSERT_EQ(stream.Read(words, 4, 3), 3u);
    EXPECT_EQ(words[2], 3u);
    std::vector<uint8_t> body(6000);
    ASSERT_EQ(stream.Read(body.data(), 1, body.size()), body.size());
    EXPECT_EQ(body, big);
    ASSERT_EQ(stream.Read(words, 4, 1), 1u);
    EXPECT_EQ(words[0], 1u);
    back.Close();
}
