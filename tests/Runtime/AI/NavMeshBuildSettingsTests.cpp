/*
 * Checks how NavMeshBuildSettings validates a requested record and how it is stored as bytes.
 * Report runs the validator and hands back both the messages and the corrected record, so the
 * tests can look at either side of one call. The table test matches messages by fragments and in
 * order, while a separate test pins the corrected values exactly. The storage test uses the
 * 52-byte canonical form as its yardstick, for the written stream as well as for a record read
 * back from the opposite byte order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/AI/NavMeshBuildSettings.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "tests/Support/TransferBytes.h"

using orvex::NavMeshBuildSettings;

namespace
{
// The extents are half sizes from the centre, so an extentY of 2729 spans 5458 units of height.
AABB Bounds(float extentY = 100.0f)
{
    return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(100.0f, extentY, 100.0f));
}

// Validates twice, once collecting messages and once with a null report, and expects both
// effective records to match byte for byte. The messages are returned as std::string copies, so
// they outlive the temporary array; effective may be null when only the texts matter.
std::vector<std::string> Report(const NavMeshBuildSettings& requested, NavMeshBuildSettings* effective = nullptr,
                                const AABB& bounds = Bounds())
{
    dynamic_array<CoreString> report(kMemTempAlloc);
    NavMeshBuildSettings out;
    NavMeshBuildSettings::ValidationReport(out, &report, requested, bounds);
    // The effective record does not depend on whether messages are asked for.
    NavMeshBuildSettings silent;
    NavMeshBuildSettings::ValidationReport(silent, nullptr, requested, bounds);
    uint8_t a[52], b[52];
    out.WriteCanonicalBytes(a);
    silent.WriteCanonicalBytes(b);
    EXPECT_EQ(std::memcmp(a, b, 52), 0);
    if (effective != nullptr)
        *effective = out;
    std::vector<std::string> texts;
    for (const CoreString& message : report)
        texts.push_back(message.c_str());
    return texts;
}

// Each message's distinguishing words and the numbers filled into it.
struct ReportCase
{
    const char* name;
    void (*change)(NavMeshBuildSettings&);
    float extentY;
    // One inner list per expected message, in the order reported. Each fragment in a list must
    // occur somewhere in that message.
    std::vector<std::vector<std::string>> messages;
};

// The order of the parts is not checked, and an empty list matches any text.
bool Contains(const std::string& text, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts)
        if (text.find(part) == std::string::npos)
            return false;
    return true;
}
} // namespace

TEST(NavMeshBuildSettings, DefaultsAreTheRecordsOwnAndValidateWithoutMessages)
{
    NavMeshBuildSettings defaults;
    EXPECT_EQ(defaults.agentTypeID, 0);
    EXPECT_EQ(defaults.agentClimb, 0.4f);
    EXPECT_EQ(defaults.cellSize, 0.16666667f);
    EXPECT_EQ(defaults.tileSize, 256);
    NavMeshBuildSettings effective;
    // 5458 units of height stay just under the 5461.0 limit quoted by the tall scene case, so no
    // message is due.
    EXPECT_TRUE(Report(defaults, &effective, Bounds(2729.0f)).empty());
    // The automatic cell size comes from the radius, six cells across the diameter: 0.5 * 2 / 6 =
    // 0.1667.
    EXPECT_EQ(effective.cellSize, float(0.5 * 2 / 6));
    EXPECT_EQ(effective.agentRadius, 0.5f);
    EXPECT_EQ(effective.agentClimb, 0.4f);
    EXPECT_EQ(effective.tileSize, 256);
}

TEST(NavMeshBuildSettings, ValidationReportGivesEveryCorrectionInOrderWithItsNumbers)
{
    // The slope advice moves with the step height: 14.036 degrees at a climb clamped to 0, 26.565
    // at 0.1 and 51.340 at 0.4. The suggested step height moves with the slope instead, from 0.250
    // at the default to 0.833 at 70 degrees.
    const ReportCase cases[] = {
        {"small radius, automatic cell",
         [](NavMeshBuildSettings& s) { s.agentRadius = 0.01f; },
         100.0f,
         {{"The agent radius you've set is really small, this can slow down the build.\nIf you intended to allow the "
           "agent to move close to the borders and walls, please adjust voxel size in to ensure correct bake."}}},
        {"negative radius, manual cell",
         [](NavMeshBuildSettings& s)
         {
             s.agentRadius = -1.0f;
             // A manual cell size does not follow the radius, so the voxel ratio gets its own
             // message here, unlike in the automatic case above.
             s.manualCellSize = true;
         },
         100.0f,
         {{"The agent radius must be larger than 0."},
          {"voxels per agent radius is too small", "less than 0.0000 (2"}}},
        {"zero height",
         [](NavMeshBuildSettings& s) { s.agentHeight = 0.0f; },
         100.0f,
         {{"The agent height must be larger than zero."},
          {"Step height should be less than agent height.\nClamping step height to 0.0 internally when baking."},
          {"Step Height conflicts with Max Slope. This makes some slopes unwalkable.\nConsider decreasing Max Slope to "
           "< 14.036 degrees.\nOr, increase Step Height to > 0.250."}}},
        {"steep slope",
         [](NavMeshBuildSettings& s) { s.agentSlope = 70.0f; },
         100.0f,
         {{"The maximum slope should be set to less than 60.0 degrees to prevent NavMesh build artifacts on slopes."},
          {"< 51.340 degrees", "> 0.833."}}},
        {"negative slope",
         [](NavMeshBuildSettings& s) { s.agentSlope = -5.0f; },
         100.0f,
         {{"The agent max slope must be larger than zero."}}},
        {"low climb", [](NavMeshBuildSettings& s) { s.agentClimb = 0.1f; }, 100.0f, {{"< 26.565 degrees", "> 0.250."}}},
        {"manual tile size 8",
         [](NavMeshBuildSettings& s)
         {
             // Without this flag the requested tile size is replaced by 256 and its range is not
             // reported.
             s.manualTileSize = true;
             s.tileSize = 8;
         },
         100.0f,
         {{"Tile size must be in range 16 - 1024."}}},
        {"manual tile size 2000",
         [](NavMeshBuildSettings& s)
         {
             s.manualTileSize = true;
             s.tileSize = 2000;
         },
         100.0f,
         {{"Tile size must be in range 16 - 1024."}}},
        {"tiny manual cell",
         [](NavMeshBuildSettings& s)
         {
             s.manualCellSize = true;
             s.cellSize = 0.001f;
         },
         100.0f,
         {{"The voxel size must be larger than 0.0100."},
          {"per agent height is too high", "at least 0.0160."},
          {"per agent radius is too high", "closer to 0.0625 (8 voxels per radius)."},
          {"ratio between Agent size and voxel size is large", "larger than 0.019."}}},
        {"tall scene",
         [](NavMeshBuildSettings&) {},
         10000.0f,
         {{"vertical dimension of your Scene is too large. Try limiting the vertical size to less than 5461.0."}}},
    };
    for (const ReportCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshBuildSettings requested;
        c.change(requested);
        const std::vector<std::string> texts = Report(requested, nullptr, Bounds(c.extentY));
        // Must be fatal: the loop below indexes c.messages by the position in texts, so unequal
        // counts could read past its end.
        ASSERT_EQ(texts.size(), c.messages.size());
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(Contains(texts[i], c.messages[i])) << texts[i];
    }
}

TEST(NavMeshBuildSettings, ValidationCorrectsTheEffectiveRecord)
{
    NavMeshBuildSettings effective;
    NavMeshBuildSettings requested;
    requested.agentRadius = 0.01f;
    // The manual flag is off, so 9 is neither reported nor clamped to 16; the effective size
    // becomes 256.
    requested.tileSize = 9;
    Report(requested, &effective);
    EXPECT_EQ(effective.agentRadius, 0.05f);
    // Derived from the corrected radius 0.05, not the requested 0.01, and computed in double
    // before one rounding to float.
    EXPECT_EQ(effective.cellSize, float(double(0.05f) * 2.0 / 6.0));
    EXPECT_EQ(effective.tileSize, 256);

    // Starts from defaults again so the previous changes cannot affect this step.
    requested = NavMeshBuildSettings();
    requested.agentHeight = 0.0f;
    Report(requested, &effective);
    EXPECT_EQ(effective.agentHeight, 0.001f);
    // The climb ends just below the corrected height, about 0.00099988 against 0.001, which the
    // message prints as 0.0.
    EXPECT_EQ(effective.agentClimb, float(double(0.001f) - 1.1920928955078125e-7));

    requested = NavMeshBuildSettings();
    requested.manualTileSize = true;
    requested.tileSize = 2000;
    requested.agentSlope = 70.0f;
    Report(requested, &effective);
    EXPECT_EQ(effective.tileSize, 1024);
    // A steep slope only draws a warning and keeps its value, whereas the tile size is clamped
    // from 2000 to 1024.
    EXPECT_EQ(effective.agentSlope, 70.0f);
}

TEST(NavMeshBuildSettings, StoresFiftyTwoBytesWithEachFlagPaddedAndReadsSwapped)
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = 7;
    settings.manualCellSize = true;
    settings.cellSize = 0.25f;
    settings.accuratePlacement = true;
    const std::vector<uint8_t> bytes = transferbytes::Write(settings);
    ASSERT_EQ(bytes.size(), 52u);
    uint8_t canonical[52];
    settings.WriteCanonicalBytes(canonical);
    EXPECT_EQ(std::memcmp(bytes.data(), canonical, 52), 0);
    // The two flags set above store 1 in the first byte of their four-byte slots, at 32 and 48.
    // Offset 40 belongs to a flag left false.
    EXPECT_EQ(bytes[32], 1);
    EXPECT_EQ(bytes[33] | bytes[34] | bytes[35], 0);
    EXPECT_EQ(bytes[40], 0);
    EXPECT_EQ(bytes[48], 1);

    // The same record in the other byte order: every 4-byte field reversed,
    // the flags single bytes.
    std::vector<uint8_t> swapped = bytes;
    // On a little-endian host the id 7 turns from 07 00 00 00 into 00 00 00 07. Flag slots are
    // skipped because reversing one would move its 1 into the padding.
    for (size_t at = 0; at < 52; at += 4)
        if (at != 32 && at != 40 && at != 48)
            std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 4);
    NavMeshBuildSettings read;
    EXPECT_EQ(transferbytes::Read<BinaryStreamReaderSwapped>(read, swapped), 52u);
    uint8_t again[52];
    read.WriteCanonicalBytes(again);
    // Comparing canonical bytes covers the whole record without naming its fields.
    EXPECT_EQ(std::memcmp(again, canonical, 52), 0);
}
