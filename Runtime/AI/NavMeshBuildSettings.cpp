/*
 * Serializes navigation mesh build settings, packs them into a fixed 52-byte form and back, and
 * checks them against the limits of a build. The check works on a copy of the request: some bad
 * values are corrected, others only produce a message, and the finished copy is handed out at the
 * end. Its steps depend on each other, since the corrected radius determines the automatic cell
 * size, and the cell size determines the voxel counts tested last.
 */
#include "Runtime/AI/NavMeshBuildSettings.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace orvex
{
namespace
{
// Degrees and radians through the single-precision pi.
constexpr double kPi = double(3.1415927f);
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
constexpr float kMinAgentRadius = 0.05f;
constexpr float kMinAgentHeight = 0.001f;
constexpr float kMaxSlope = 60.0f;
constexpr float kMinCellSize = 0.01f;
constexpr int32_t kMinTileSize = 16;
constexpr int32_t kMaxTileSize = 1024;

// A single-precision value truncated to an integer (saturated; NaN gives 0).
int64_t ToInteger(float value)
{
    // NaN is the one value that differs from itself. It and the out-of-range values are handled
    // before the cast, because converting them to an integer is undefined in C++.
    if (!(value == value))
        return 0;
    if (value >= 9.0e18f)
        return INT64_MAX;
    if (value <= -9.0e18f)
        return INT64_MIN;
    return int64_t(value);
}
// A quotient rounded to single precision, then floored or ceiled.
int64_t FloorOf(double value)
{
    return ToInteger(std::floor(float(value)));
}
// Rounding to float first absorbs tiny errors in the quotient: 3.00000001 becomes 3.0 and gives 3,
// where a ceiling taken in double would give 4.
int64_t CeilOf(double value)
{
    return ToInteger(std::ceil(float(value)));
}

void Append(dynamic_array<CoreString>* report, const CoreString& message)
{
    if (report != nullptr)
        report->push_back(message);
}
} // namespace

// The order of the calls is part of the serialized layout. Align follows the flags so that the
// next field, or whatever comes after the struct, starts on an aligned offset.
template<class TransferFunction>
void NavMeshBuildSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(agentTypeID, "agentTypeID");
    transfer.Transfer(agentRadius, "agentRadius");
    transfer.Transfer(agentHeight, "agentHeight");
    transfer.Transfer(agentSlope, "agentSlope");
    transfer.Transfer(agentClimb, "agentClimb");
    transfer.Transfer(ledgeDropHeight, "ledgeDropHeight");
    transfer.Transfer(maxJumpAcrossDistance, "maxJumpAcrossDistance");
    transfer.Transfer(minRegionArea, "minRegionArea");
    transfer.Transfer(manualCellSize, "manualCellSize");
    transfer.Align();
    transfer.Transfer(cellSize, "cellSize");
    transfer.Transfer(manualTileSize, "manualTileSize");
    transfer.Align();
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(accuratePlacement, "accuratePlacement");
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(NavMeshBuildSettings)

void NavMeshBuildSettings::WriteCanonicalBytes(uint8_t out[52]) const
{
    // Bytes 33 to 35, 41 to 43 and 49 to 51 are never written below. Clearing them first keeps
    // stray memory out of the result, so identical field values give identical bytes.
    std::memset(out, 0, 52);
    const float floats[7] = {agentRadius,     agentHeight,           agentSlope,   agentClimb,
                             ledgeDropHeight, maxJumpAcrossDistance, minRegionArea};
    std::memcpy(out, &agentTypeID, 4);
    std::memcpy(out + 4, floats, sizeof(floats));
    out[32] = manualCellSize ? 1 : 0;
    std::memcpy(out + 36, &cellSize, 4);
    out[40] = manualTileSize ? 1 : 0;
    std::memcpy(out + 44, &tileSize, 4);
    out[48] = accuratePlacement ? 1 : 0;
}

// Reads the offsets used by WriteCanonicalBytes, so the two must change together. Any nonzero flag
// byte counts as true, padding is ignored, and no range is checked.
NavMeshBuildSettings NavMeshBuildSettings::FromCanonicalBytes(const uint8_t in[52])
{
    NavMeshBuildSettings s;
    float floats[7];
    std::memcpy(&s.agentTypeID, in, 4);
    std::memcpy(floats, in + 4, sizeof(floats));
    s.agentRadius = floats[0];
    s.agentHeight = floats[1];
    s.agentSlope = floats[2];
    s.agentClimb = floats[3];
    s.ledgeDropHeight = floats[4];
    s.maxJumpAcrossDistance = floats[5];
    s.minRegionArea = floats[6];
    s.manualCellSize = in[32] != 0;
    std::memcpy(&s.cellSize, in + 36, 4);
    s.manualTileSize = in[40] != 0;
    std::memcpy(&s.tileSize, in + 44, 4);
    s.accuratePlacement = in[48] != 0;
    return s;
}

// Tests mostly read the request while corrections go into e. effective is assigned only at the
// very end, so it may be the same object as requested. A null report drops the messages but
// applies the same corrections.
void NavMeshBuildSettings::ValidationReport(NavMeshBuildSettings& effective, dynamic_array<CoreString>* report,
                                            const NavMeshBuildSettings& requested, const AABB& bounds)
{
    const NavMeshBuildSettings& s = requested;
    NavMeshBuildSettings e = s;

    bool radiusRaised = false;
    // The higher minimum applies only when the cell size is derived from the radius, where a
    // radius of 0 would give a cell size of 0. With a manual cell size only negative radii are
    // corrected.
    if (!s.manualCellSize && s.agentRadius < kMinAgentRadius)
    {
        e.agentRadius = kMinAgentRadius;
        radiusRaised = true;
        Append(report, "The agent radius you've set is really small, this can slow down the build.\nIf you intended "
                       "to allow the agent to move close to the borders and walls, please adjust voxel size in to "
                       "ensure correct bake.");
    }
    else if (s.manualCellSize && s.agentRadius < 0.0f)
    {
        e.agentRadius = 0.0f;
        Append(report, "The agent radius must be larger than 0.");
    }

    if (s.agentHeight < kMinAgentHeight)
    {
        e.agentHeight = kMinAgentHeight;
        Append(report, "The agent height must be larger than zero.");
    }

    if (s.agentSlope < 0.0f)
    {
        e.agentSlope = 0.0f;
        Append(report, "The agent max slope must be larger than zero.");
    }
    // Only a warning: a slope of 70 is reported but stays 70 in the result.
    if (e.agentSlope > kMaxSlope)
        Append(report, FormatString("The maximum slope should be set to less than %.1f degrees to prevent NavMesh "
                                    "build artifacts on slopes.",
                                    double(kMaxSlope)));

    // Compared with the corrected height, so this has to come after the height check. A climb of
    // 1.5 with a height of 1 becomes just under 1, about 0.9999999.
    if (s.agentClimb >= e.agentHeight)
    {
        Append(report, FormatString("Step height should be less than agent height.\nClamping step height to %.1f "
                                    "internally when baking.",
                                    double(e.agentHeight)));
        e.agentClimb = float(double(e.agentHeight) - 1.0 / 8388608.0);
    }

    bool voxelChecks = true;
    if (s.manualCellSize)
    {
        e.cellSize = s.cellSize;
        if (e.cellSize < kMinCellSize)
        {
            e.cellSize = kMinCellSize;
            Append(report, FormatString("The voxel size must be larger than %.4f.", double(kMinCellSize)));
        }
        const float ratio = e.cellSize > 0.0f ? float(double(e.agentRadius) / double(e.cellSize)) : 0.0f;
        // A voxel is half as high as it is wide. A height of 2 with a cell size of 0.01 makes 400
        // voxels, and the suggested size is 2 / 250 * 2 = 0.016.
        if (FloorOf(double(e.agentHeight) / (double(e.cellSize) * 0.5)) > 250)
            Append(report, FormatString("The number of voxels per agent height is too high. This will reduce the "
                                        "accuracy of the navmesh. Consider using voxel size of at least %.4f.",
                                        double(float(double(e.agentHeight) / 250.0 * 2.0))));
        // Between 1 and 8 cells per radius pass silently. Radius 0.5 with cell size 0.05 gives 10,
        // and the message suggests 0.0625.
        if (ratio < 1.0f)
            Append(report, FormatString("The number of voxels per agent radius is too small. The agent may not avoid "
                                        "walls and ledges properly. Consider using a voxel size less than %.4f (2 "
                                        "voxels per agent radius).",
                                        double(float(double(e.agentRadius) * 0.5))));
        else if (ratio > 8.0f)
            Append(report, FormatString("The number of voxels per agent radius is too high. It can cause excessive "
                                        "build times. Consider using voxel size closer to %.4f (8 voxels per radius).",
                                        double(float(double(e.agentRadius) * 0.125))));
    }
    else
    {
        // Three cells per radius: 0.5 gives about 0.167. If the radius was raised, the voxel
        // checks are skipped, since the cell size no longer reflects the requested radius.
        e.cellSize = float(double(e.agentRadius) * 2.0 / 6.0);
        voxelChecks = !radiusRaised;
    }

    if (s.manualTileSize)
    {
        e.tileSize = s.tileSize;
        // Out-of-range sizes go to the nearer limit: 8 becomes 16 and 4000 becomes 1024.
        if (e.tileSize < kMinTileSize || e.tileSize > kMaxTileSize)
        {
            e.tileSize = e.tileSize < kMinTileSize ? kMinTileSize : kMaxTileSize;
            Append(report, FormatString("Tile size must be in range %d - %d.", kMinTileSize, kMaxTileSize));
        }
    }
    else
        e.tileSize = 256;

    if (voxelChecks)
    {
        const float h = float(double(e.cellSize) * 0.5);
        const int64_t climb = CeilOf(double(e.agentClimb) / double(h));
        const float rise = float(std::tan(double(e.agentSlope) * kDegToRad));
        const int64_t riseVoxels = CeilOf(double(rise) * double(e.cellSize) * 2.0 / double(h));
        // Compares the climb with the rise of the slope over two cells, both in voxels. With cell
        // size 1/6, climb 0.2 makes 3 voxels and a 45 degree slope needs 4, so the message
        // proposes a slope below 36.870 or a step above 0.250. The step uses riseVoxels - 1
        // because anything above that many voxels rounds up to riseVoxels.
        if (climb < riseVoxels)
            Append(report, FormatString("Step Height conflicts with Max Slope. This makes some slopes "
                                        "unwalkable.\nConsider decreasing Max Slope to < %.3f degrees.\nOr, increase "
                                        "Step Height to > %.3f.",
                                        double(float(std::atan(double(climb) * double(h) / (double(e.cellSize) * 2.0)) *
                                                     kRadToDeg)),
                                        double(float(double(riseVoxels - 1) * double(h)))));
        if (CeilOf((double(e.agentClimb) + double(e.agentHeight)) / double(h)) > 255)
            Append(report, FormatString("The NavMesh may not be generated properly as the ratio between Agent size and "
                                        "voxel size is large. Try setting voxel size to larger than %.3f.",
                                        double(float((double(s.agentClimb) + double(s.agentHeight)) / 255.0 * 2.0))));
        // m_Extent is half the size of the bounds, hence the doubling. With cell size 1/6 a voxel
        // is about 0.083 high, and the limit in the message comes to 5461.
        if (CeilOf(double(bounds.m_Extent.y) * 2.0 / double(h)) >= 65535)
            Append(report, FormatString("The NavMesh may not be generated properly as the vertical dimension of your "
                                        "Scene is too large. Try limiting the vertical size to less than %.1f.",
                                        std::floor(double(float(double(h) * 65535.0)))));
    }
    effective = e;
}
} // namespace orvex
