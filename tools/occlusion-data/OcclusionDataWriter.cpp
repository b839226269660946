/*
 * Serialises an occlusion scene description into one contiguous binary block and can describe the
 * same layout as JSON in a manifest string. WriteOcclusionData drives the work: a BlockBuilder
 * starts with a zeroed header, arrays are appended on 16-byte boundaries with their offsets
 * patched into the header, and Finish pads the block and stores its length. Cluster and tile
 * portals add to one shared GateArrays, so the gate arrays are written only after both.
 * WriteOcclusionGameData and WriteBoxRooms build their own descriptions, a single cube and a grid
 * of rooms joined by doors, and send them down the same path.
 */
#include "tools/occlusion-data/OcclusionDataWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The header as this writer lays it out (byte offsets).
enum : uint32_t
{
    // Fields filled by Begin hold offsets from the start of the block. Arrays start behind the
    // header, so a stored offset is never 0, and a field left at 0 means that its array was not
    // written.
    kMagicVersion = 0x00,
    kTotalLength = 0x08,
    kSizeThreshold = 0x0C,
    kFlags = 0x10,
    kBoundsMin = 0x14,
    kBoundsMax = 0x20,
    kTileNodeCount = 0x2C,
    kTileCodes = 0x30,
    kTileSplits = 0x3C,
    kObjectCount = 0x40,
    kObjectBoxes = 0x44,
    kObjectDistances = 0x48,
    kNoUserIds = 0x4C,
    kUserIds = 0x50,
    kRunWidths = 0x54,
    kObjectRuns = 0x58,
    kObjectRunCount = 0x5C,
    kPortalCount = 0x68,
    kPortalUserIds = 0x6C,
    kGateGeometry = 0x70,
    kGateIndices = 0x78,
    kClusterCount = 0x7C,
    kClusterRecords = 0x80,
    kClusterPortals = 0x84,
    kFirstCells = 0x88,
    kNodeTableCount = 0x90,
    kPathCodeWidth = 0x94,
    kPathCodes = 0x98,
    kLodDistances = 0x9C,
    kTileTable = 0xA0,
    kLightRecords = 0x13C,
    kLightData = 0x140,
    kLightTable = 0x144,
    kCodesPerCell = 0x148,
    kHeaderBytes = 0x14C,
};

// A tile record as this writer lays it out (byte offsets; its own offsets
// count from the record).
enum : uint32_t
{
    // The record's first 0x18 bytes, ahead of this field, take the tile's box as six floats,
    // minimum corner then maximum.
    kTileCellTree = 0x18,
    kTileCellCodes = 0x1C,
    kTileLeafTable = 0x20,
    kTileCellCount = 0x34,
    kTileCellRecords = 0x38,
    kTilePortals = 0x3C,
    kTilePlaneNodes = 0x40,
    kTilePlanes = 0x48,
    kTileRecordBytes = 0x4C,
};

// Six faces of 256 direction cells, 1536 in all. A cell's index is face * 256 + its position
// within the face.
constexpr uint32_t kDirectionCells = 6 * 256;

// Grows the block at its end, while words already laid down can still be patched by offset. Values
// go in with the host's byte order.
class BlockBuilder
{
public:
    BlockBuilder() : m_Bytes(kHeaderBytes, 0) {}

    // Overwrites four bytes that already exist and never grows the block, so at + 4 must not
    // exceed the current size.
    void Word(uint32_t at, uint32_t value) { std::memcpy(m_Bytes.data() + at, &value, 4); }
    void Float(uint32_t at, float value) { std::memcpy(m_Bytes.data() + at, &value, 4); }
    // Starts an array on a 16-byte boundary, its offset stored at `field`.
    uint32_t Begin(uint32_t field)
    {
        // Padding has to come first, since the offset to store is the one behind it. The first
        // array lands at 336, the 332 header bytes rounded up.
        const uint32_t at = Align();
        Word(field, at);
        return at;
    }
    // Pads to a 16-byte boundary; answers the offset there.
    uint32_t Align()
    {
        // Adding 15 and clearing the low four bits rounds up: 332 becomes 336, while 336 stays as
        // it is.
        m_Bytes.resize((m_Bytes.size() + 15) & ~size_t(15), 0);
        return uint32_t(m_Bytes.size());
    }
    void AppendWords(const std::vector<uint32_t>& words)
    {
        for (uint32_t word : words)
            Append(word);
    }
    void Append(uint32_t value) { AppendBytes(&value, 4); }
    void AppendFloat(float value) { AppendBytes(&value, 4); }
    void AppendBytes(const void* bytes, size_t count)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        m_Bytes.insert(m_Bytes.end(), p, p + count);
    }
    // Call this once all arrays are in: the stored length includes the final padding and isn't
    // updated by later appends.
    std::vector<uint8_t> Finish()
    {
        m_Bytes.resize((m_Bytes.size() + 15) & ~size_t(15), 0);
        Word(kTotalLength, uint32_t(m_Bytes.size()));
        return m_Bytes;
    }

private:
    std::vector<uint8_t> m_Bytes;
};

// The gate lists and gate boxes of gated portals, written after the
// portals that name them.
struct GateArrays
{
    std::vector<int32_t> gates;
    // Portals refer to this list in points of three floats, so whatever is added must come in
    // multiples of three.
    std::vector<float> geometry;
};

// Writes five-word cluster records (first portal, portal count, three zeros), then the four-word
// portal records in the same cluster order, which is what makes the running first index valid.
// Gates and geometry of gated portals are only collected here; WriteGateArrays puts them into the
// block.
void WriteClusters(const OcclusionSceneDescription& d, BlockBuilder& block, GateArrays& arrays)
{
    block.Word(kClusterCount, uint32_t(d.clusters.size()));
    if (d.clusters.empty())
        return;
    block.Begin(kClusterRecords);
    uint32_t first = 0;
    for (const OcclusionSceneDescription::Cluster& cluster : d.clusters)
    {
        block.Append(first);
        block.Append(uint32_t(cluster.portals.size()));
        for (int i = 0; i < 3; ++i)
            block.Append(0);
        first += uint32_t(cluster.portals.size());
    }
    std::vector<int32_t>& gates = arrays.gates;
    std::vector<float>& geometry = arrays.geometry;
    // With no portals at all the header field stays 0 instead of pointing at an empty array.
    if (first != 0)
        block.Begin(kClusterPortals);
    for (const OcclusionSceneDescription::Cluster& cluster : d.clusters)
        for (const OcclusionSceneDescription::ClusterPortal& portal : cluster.portals)
        {
            // The first word has the target in bits 0 to 25, bit 27 for a gated portal, bit 28 for
            // an outside one and the axis from bit 30. The mask drops the high bits of a target of
            // 2^26 or more.
            uint32_t w0 = (portal.target & ((1u << 26) - 1)) | (portal.axis << 30);
            w0 |= portal.outside ? 1u << 28 : 0u;
            if (!portal.gated)
            {
                block.Append(w0);
                for (uint32_t word : portal.words)
                    block.Append(word);
                continue;
            }
            block.Append(w0 | (1u << 27));
            block.Append(uint32_t(portal.words[0]));
            // Start index in the upper 20 bits, count in the lower 12, so a count above 4095 would
            // run into the start. Both starts must be read before the inserts below move the ends.
            // One gate added when five are already stored gives (5 << 12) | 1.
            block.Append((uint32_t(gates.size()) << 12) | uint32_t(portal.gates.size()));
            block.Append((uint32_t(geometry.size() / 3) << 12) | uint32_t(portal.geometry.size() / 3));
            gates.insert(gates.end(), portal.gates.begin(), portal.gates.end());
            geometry.insert(geometry.end(), portal.geometry.begin(), portal.geometry.end());
        }
}

// Must run after WriteClusters and WriteTileGrid, because the start indices they put in their
// portal words refer to the combined lists. An empty list leaves its header field at 0.
void WriteGateArrays(const GateArrays& arrays, BlockBuilder& block)
{
    if (!arrays.gates.empty())
    {
        block.Begin(kGateIndices);
        for (int32_t gate : arrays.gates)
            block.Append(uint32_t(gate));
    }
    if (!arrays.geometry.empty())
    {
        block.Begin(kGateGeometry);
        for (float value : arrays.geometry)
            block.AppendFloat(value);
    }
}

// Packs one bit per direction cell and object, the objects of a cell side by side: with 3 objects,
// object 1 in cell 2 is bit 2 * 3 + 1 = 7. A cell past the end of an object's lightPasses counts
// as not passing.
void WriteLightBits(const OcclusionSceneDescription& d, BlockBuilder& block)
{
    const uint64_t count = d.objects.size();
    std::vector<uint32_t> bits(size_t((kDirectionCells * count + 31) / 32), 0u);
    for (uint64_t object = 0; object < count; ++object)
        for (uint32_t cell = 0; cell < kDirectionCells; ++cell)
        {
            const std::vector<uint8_t>& passes = d.objects[size_t(object)].lightPasses;
            if (cell < passes.size() && passes[cell] != 0)
            {
                const uint64_t bit = cell * count + object;
                bits[size_t(bit / 32)] |= 1u << (bit % 32);
            }
        }
    block.Begin(kLightData);
    for (uint32_t word : bits)
        block.Append(word);
}

// One code slot per (object, face) and direction cell: the cell's codes
// come one after another, codes per cell = objects x 6, code base = object
// x 6 + face; each face's distinct limits make its table part.
void WriteLightCodes(const OcclusionSceneDescription& d, BlockBuilder& block)
{
    // Codes are four bits wide, so none straddles two words. With 2 objects there are 12 slots;
    // object 1, face 2 has code base 8, and its code for position 3 starts at bit 4 * (3 * 12 + 8)
    // = 176, which is bit 16 of word 5.
    const uint32_t slots = uint32_t(d.objects.size()) * 6;
    std::vector<uint16_t> table;
    std::vector<uint32_t> codes(size_t((256ull * slots * 4 + 31) / 32), 0u);
    // An object's record is six pairs of code base and table base, one pair a face, followed by
    // its reference point and a zero word.
    block.Begin(kLightRecords);
    for (size_t object = 0; object < d.objects.size(); ++object)
    {
        const OcclusionSceneDescription::StaticObject& o = d.objects[object];
        for (uint32_t face = 0; face < 6; ++face)
        {
            const uint32_t codeBase = uint32_t(object) * 6 + face;
            const uint32_t tableBase = uint32_t(table.size());
            std::vector<uint16_t> values;
            for (uint32_t position = 0; position < 256; ++position)
            {
                const uint32_t cell = face * 256 + position;
                // A direction cell past the end of lightLimits takes 0x7F7F, the value that also
                // fills unused table entries.
                const uint16_t limit = cell < o.lightLimits.size() ? o.lightLimits[cell] : uint16_t(0x7F7F);
                auto found = std::find(values.begin(), values.end(), limit);
                if (found == values.end())
                    found = values.insert(values.end(), limit);
                // The code is the limit's place among the face's distinct limits, in order of
                // first appearance. Four bits reach 15, so any limit found after that place shares
                // code 15 and the sixteenth table entry.
                const uint32_t code = uint32_t(std::min<size_t>(size_t(found - values.begin()), 15));
                const uint64_t bit = 4ull * (uint64_t(position) * slots + codeBase);
                codes[size_t(bit / 32)] |= code << (bit % 32);
            }
            // Each face takes exactly 16 entries, cut or filled up, so tableBase, counted in
            // 16-bit entries, comes out as codeBase * 16.
            values.resize(std::min<size_t>(values.size(), 16));
            values.resize(16, 0x7F7F);
            table.insert(table.end(), values.begin(), values.end());
            block.Append(codeBase);
            block.Append(tableBase);
        }
        for (float value : o.referencePoint)
            block.AppendFloat(value);
        block.Append(0);
    }
    block.Word(kCodesPerCell, slots);
    // The codes go under the same header field as the bits of WriteLightBits; the flags word tells
    // which of the two forms is present.
    block.Begin(kLightData);
    for (uint32_t word : codes)
        block.Append(word);
    block.Begin(kLightTable);
    block.AppendBytes(table.data(), table.size() * 2);
}
// Bits set LSB first into a word stream.
class BitStream
{
public:
    // Only one bits are written, and they are ORed in: a zero neither clears what is there nor
    // grows the vector, so writing a place twice merges both values. Bits of value above width are
    // dropped, and width must not exceed 32.
    void Put(uint64_t bit, uint32_t width, uint32_t value)
    {
        for (uint32_t b = 0; b < width; ++b)
            if (((value >> b) & 1) != 0)
            {
                const uint64_t at = bit + b;
                if (words.size() <= at / 32)
                    words.resize(size_t(at / 32 + 1), 0u);
                words[size_t(at / 32)] |= 1u << (at % 32);
            }
    }
    // Fixes the length up front. Without it a stream that ends in zero bits would come out short,
    // because Put grows the vector only for set bits.
    void Reserve(uint64_t bits) { words.resize(size_t((bits + 31) / 32), 0u); }
    std::vector<uint32_t> words;
};

// Finds the smallest width that holds value, from 1 up to 31: 0 gives 1, 3 gives 2, 4 gives 3. The
// upper bound keeps a width within the five bits it gets when packed into a word.
uint32_t BitsFor(uint64_t value)
{
    uint32_t bits = 1;
    while (bits < 31 && (uint64_t(1) << bits) <= value)
        ++bits;
    return bits;
}

// The codes of a complete binary tree of `levels` levels below its root
// (inner nodes split x, y, z by level): the inner nodes come first.
std::vector<uint32_t> CompleteTreeCodes(uint32_t levels)
{
    // Nodes are numbered breadth first, with the children of i at 2i + 1 and 2i + 2. Code 3 marks
    // a leaf and 0 to 2 the split axis, so two levels give the 7 codes 0, 1, 1, 3, 3, 3, 3.
    const uint64_t nodes = (uint64_t(2) << levels) - 1, inner = (uint64_t(1) << levels) - 1;
    std::vector<uint8_t> codes(size_t(nodes), 3);
    for (uint64_t i = 0; i < inner; ++i)
    {
        uint32_t level = 0;
        // Level n ends just before index 2^(n+1) - 1, so node 2 is still on level 1 and node 3 is
        // the first on level 2.
        while ((uint64_t(2) << level) - 1 <= i)
            ++level;
        codes[size_t(i)] = uint8_t(level % 3);
    }
    return WriteTreeCodes(codes);
}

// JSON numbers of a float list, shortest form that reads back exactly.
void AppendJsonFloats(std::string& out, const float* values, size_t count)
{
    out += '[';
    for (size_t i = 0; i < count; ++i)
    {
        // Nine significant digits restore any finite float exactly, and 32 characters have room
        // for the separator, sign, digits and exponent.
        char text[32];
        std::snprintf(text, sizeof(text), "%s%.9g", i == 0 ? "" : ", ", double(values[i]));
        out += text;
    }
    out += ']';
}

// A cell of a tile grid: its tile's node and index, its quantised and
// world boxes.
struct GridCell
{
    // node is the index in the tile tree, tile the position among the nodes that have tiles, and
    // cell the index within the tile. The global index, tile * cells per tile + cell, is also the
    // position in the vector that MakeGridCells returns.
    uint32_t node;
    uint32_t tile;
    uint32_t cell;
    // Minimum x, y, z, then maximum x, y, z, each running from 0 to 65535 across the tile box.
    uint32_t q[6];
    float box[6];
};

// Quantised in a tile, the minimum rounded down and the maximum up.
uint32_t Quantise(float value, float lo, float hi, bool up)
{
    // A range without extent gives 0 instead of a division by zero.
    const double t = hi > lo ? (double(value) - lo) / (double(hi) - lo) * 65535.0 : 0.0;
    // The tolerance of 1e-6 steps keeps rounding error from pushing a value that lies on a step to
    // the next one. Halfway through the range t is 32767.5, so a minimum becomes 32767 and a
    // maximum 32768, and the quantised span still covers the original.
    const double q = up ? std::ceil(t - 1e-6) : std::floor(t + 1e-6);
    return uint32_t(std::clamp(q, 0.0, 65535.0));
}

// The portals of each grid cell (four words each), those into its own tile
// first: one between every two cells that share a face (none across a
// wall, but for its door), and outside portals on the data bounds.
std::vector<std::vector<std::array<uint32_t, 4>>> GridPortals(const OcclusionSceneDescription& d,
                                                              const std::vector<GridCell>& cells,
                                                              const std::vector<float>& boxes, GateArrays& gates)
{
    // The result is indexed like cells. Each cell is tested against every other one, so the work
    // grows with the square of their number, and a pair that shares an open face yields one portal
    // from each side.
    const OcclusionSceneDescription::TileGrid& g = d.tiles;
    std::vector<std::vector<std::array<uint32_t, 4>>> portals(cells.size());
    // Still one list per cell, all empty, so WriteTileGrid can index the result without a special
    // case.
    if (!g.portals)
        return portals;
    const auto quantise = [&](const GridCell& in, int32_t axis, float value, bool up) {
        // Coordinates are relative to the tile of the cell the portal leaves, not the tile it
        // enters.
        const float* tile = &boxes[size_t(in.node) * 6];
        return Quantise(value, tile[axis], tile[3 + axis], up);
    };
    // The opening's rectangle words on the two other axes.
    const auto rectangle = [&](const GridCell& in, int32_t a, const float lo[3], const float hi[3], uint32_t words[2]) {
        for (int32_t i = 0; i < 2; ++i)
        {
            // The words cover axis a + 1 and then a + 2, modulo 3, so a portal on y gives z first
            // and x second. The minimum is in the high half, the maximum in the low half.
            const int32_t k = (a + 1 + i) % 3;
            words[i] = (quantise(in, k, lo[k], false) << 16) | quantise(in, k, hi[k], true);
        }
    };
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const GridCell& from = cells[i];
        std::vector<std::array<uint32_t, 4>> internal, other;
        for (size_t j = 0; j < cells.size(); ++j)
            for (int32_t a = 0; a < 3 && j != i; ++a)
            {
                const GridCell& to = cells[j];
                // high means that the neighbour lies on this cell's maximum side. The comparison
                // is exact, so only planes with identical float values count as shared.
                const bool high = from.box[3 + a] == to.box[a];
                if (!high && from.box[a] != to.box[3 + a])
                    continue;
                float lo[3], hi[3];
                bool overlap = true;
                for (int32_t k = 0; k < 3; ++k)
                {
                    lo[k] = std::max(from.box[k], to.box[k]);
                    hi[k] = std::min(from.box[3 + k], to.box[3 + k]);
                    // The strict comparison leaves out cells that meet only along an edge or at a
                    // corner, where the overlap has no width on one of the other axes.
                    overlap &= k == a || lo[k] < hi[k];
                }
                if (!overlap)
                    continue;
                const float plane = high ? from.box[3 + a] : from.box[a];
                int32_t gate = -1;
                if (g.walledCells)
                {
                    // Rooms: only a door between the two opens their wall.
                    const auto door = std::find_if(g.doors.begin(), g.doors.end(), [&](const auto& e) {
                        return (e.from == i && e.to == j) || (e.from == j && e.to == i);
                    });
                    if (door == g.doors.end())
                        continue;
                    // The opening is the middle half of the shared face: an overlap from 0 to 4
                    // becomes 1 to 3. AddRoomClusters uses the same proportions, so cell portals
                    // and cluster portals describe the same door.
                    for (int32_t k = 0; k < 3; ++k)
                        if (k != a)
                        {
                            const float quarter = 0.25f * (hi[k] - lo[k]);
                            lo[k] += quarter;
                            hi[k] -= quarter;
                        }
                    gate = door->gate;
                }
                else if (g.wallAxis == a && plane == g.wallPosition)
                {
                    // Only the door opens the wall.
                    for (int32_t k = 0; k < 3; ++k)
                        if (k != a)
                        {
                            lo[k] = std::max(lo[k], g.doorMin[k]);
                            hi[k] = std::min(hi[k], g.doorMax[k]);
                            overlap &= lo[k] < hi[k];
                        }
                    // Cells whose shared face the door box doesn't reach get no portal between
                    // them.
                    if (!overlap)
                        continue;
                    gate = g.doorGate;
                }
                // Gate 0 is a valid index; a negative one leaves the portal ungated.
                const bool gated = gate >= 0;
                std::array<uint32_t, 4> p{};
                // Target node in the low bits, bit 29 for the maximum side, the axis in bits 30
                // and 31. The next word pairs the plane, in its low half, with the target's index
                // inside its own tile.
                p[0] = to.node | (high ? 1u << 29 : 0u) | (uint32_t(a) << 30);
                p[1] = quantise(from, a, plane, false) | (to.cell << 16);
                uint32_t words[2];
                rectangle(from, a, lo, hi, words);
                p[2] = words[0];
                p[3] = words[1];
                if (gated)
                {
                    p[0] |= 1u << 27;
                    // A gated portal trades its two rectangle words for start-and-count words: one
                    // gate, and two points that are opposite corners of the opening. The starts
                    // are read before the arrays grow.
                    p[2] = (uint32_t(gates.gates.size()) << 12) | 1u;
                    p[3] = (uint32_t(gates.geometry.size() / 3) << 12) | 2u;
                    gates.gates.push_back(gate);
                    lo[a] = hi[a] = plane;
                    gates.geometry.insert(gates.geometry.end(), lo, lo + 3);
                    gates.geometry.insert(gates.geometry.end(), hi, hi + 3);
                }
                (to.node == from.node ? internal : other).push_back(p);
            }
        for (int32_t a = 0; a < 3; ++a)
            for (bool high : {false, true})
            {
                // Two faces per axis, the odd one on the maximum side, so 5 is the upper z face.
                // Shifted by 29, the number fills the same bits as the side and axis of a portal
                // between cells.
                const uint32_t face = uint32_t(2 * a) + (high ? 1u : 0u);
                const float plane = high ? from.box[3 + a] : from.box[a];
                // Needs both the face's bit in outsideFaces and a cell plane exactly equal to the
                // data bound.
                if ((g.outsideFaces >> face & 1) == 0 || plane != (high ? d.boundsMax[a] : d.boundsMin[a]))
                    continue;
                std::array<uint32_t, 4> p{};
                p[0] = (1u << 28) | (face << 29);
                p[1] = quantise(from, a, plane, false);
                float lo[3], hi[3];
                std::copy(from.box, from.box + 3, lo);
                std::copy(from.box + 3, from.box + 6, hi);
                uint32_t words[2];
                rectangle(from, a, lo, hi, words);
                p[2] = words[0];
                p[3] = words[1];
                other.push_back(p);
            }
        // Sorting into two lists and joining them here puts the portals within the tile first.
        // Gate starts are absolute, so the new order doesn't disturb them.
        portals[i] = internal;
        portals[i].insert(portals[i].end(), other.begin(), other.end());
    }
    return portals;
}

// The tile tree's node boxes: each inner node halves its box on its
// level's axis (x, y, z by turns) at `splits`.
void NodeBoxes(const OcclusionSceneDescription& d, std::vector<float>& boxes, std::vector<float>& splits)
{
    // boxes gets six floats a node and splits one, which stays 0 for a leaf. Parents have lower
    // indices than their children, so a box is complete by the time it is halved.
    const uint32_t levels = d.tiles.depth;
    const uint32_t nodes = (2u << levels) - 1, inner = (1u << levels) - 1;
    boxes.assign(size_t(nodes) * 6, 0.0f);
    for (int k = 0; k < 3; ++k)
    {
        boxes[size_t(k)] = d.boundsMin[k];
        boxes[size_t(3 + k)] = d.boundsMax[k];
    }
    splits.assign(nodes, 0.0f);
    for (uint32_t i = 0; i < inner; ++i)
    {
        uint32_t level = 0;
        while ((2u << level) - 1 <= i)
            ++level;
        const uint32_t axis = level % 3;
        const float* box = &boxes[size_t(i) * 6];
        splits[i] = 0.5f * (box[axis] + box[3 + axis]);
        for (uint32_t child : {2 * i + 1, 2 * i + 2})
        {
            // The child copies its parent's box and gives up one half: the low child, 2i + 1, ends
            // at the split and the high child starts there. With x from 0 to 8, node 1 gets 0 to 4
            // and node 2 gets 4 to 8.
            float* to = &boxes[size_t(child) * 6];
            std::copy(box, box + 6, to);
            (child == 2 * i + 1 ? to[3 + axis] : to[axis]) = splits[i];
        }
    }
}

// Every cell of the grid in global order with its boxes: its leaf of the
// cell tree (and its half in z behind a plane), quantised in the tile.
std::vector<GridCell> MakeGridCells(const OcclusionSceneDescription& d, const std::vector<float>& boxes)
{
    const uint32_t levels = d.tiles.depth;
    const uint32_t nodes = (2u << levels) - 1, inner = (1u << levels) - 1;
    const uint32_t cellsPerTile = (1u << d.tiles.cellDepth) * (d.tiles.planeSplit ? 2 : 1);
    // With coarseTiles the inner nodes carry tiles too; otherwise only the leaves do, and they
    // start at index inner.
    const uint32_t firstTileNode = d.tiles.coarseTiles ? 0 : inner;
    const uint32_t tiles = nodes - firstTileNode, cells = tiles * cellsPerTile;
    std::vector<GridCell> gridCells(cells);
    for (uint32_t t = 0; t < tiles; ++t)
        for (uint32_t c = 0; c < cellsPerTile; ++c)
        {
            GridCell& cell = gridCells[size_t(t) * cellsPerTile + c];
            cell.node = firstTileNode + t;
            cell.tile = t;
            cell.cell = c;
            uint32_t* q = cell.q;
            const uint32_t init[6] = {0, 0, 0, 65535, 65535, 65535};
            std::copy(init, init + 6, q);
            // Leaves follow the 2^cellDepth - 1 inner nodes. With a plane split, cells 2j and 2j +
            // 1 share leaf j, and the odd one is the upper half in z.
            const uint32_t leaf = ((1u << d.tiles.cellDepth) - 1) + (d.tiles.planeSplit ? c / 2 : c);
            if (d.tiles.planeSplit)
                (c % 2 == 1 ? q[2] : q[5]) = 32767;
            // Parent links give the path from leaf to root, so it is replayed backwards below; an
            // odd index is a low child. Leaf 5 of a two-level tree collects 1, 0 and is replayed
            // as high in x, low in y: x from 32767 to 65535, y from 0 to 32767.
            std::vector<uint32_t> steps;
            for (uint32_t at = leaf; at != 0; at = (at - 1) / 2)
                steps.push_back(at % 2);
            for (size_t level = 0; level < steps.size(); ++level)
            {
                const uint32_t axis = uint32_t(level % 3);
                const uint32_t middle = (q[axis] + q[3 + axis]) / 2;
                (steps[steps.size() - 1 - level] == 1 ? q[3 + axis] : q[axis]) = middle;
            }
            const float* tileBox = &boxes[size_t(cell.node) * 6];
            for (int k = 0; k < 6; ++k)
            {
                // The world box is computed back from the quantised numbers, so it carries their
                // rounding: 32767 / 65535 is slightly less than one half.
                const float f = float(q[k]) * (1.0f / 65535.0f);
                cell.box[k] = (1.0f - f) * tileBox[k % 3] + f * tileBox[3 + k % 3];
            }
        }
    return gridCells;
}

// Writes the tile tree, its tables per node, the object runs and a record with its parts for each
// tile, adding matching JSON if a manifest is given. The order of MakeGridCells is the global cell
// numbering that runs, portal lists and cluster indices share. WriteOcclusionData calls this only
// for a depth other than 0.
void WriteTileGrid(const OcclusionSceneDescription& d, BlockBuilder& block, std::string* manifest, GateArrays& gates)
{
    const uint32_t levels = d.tiles.depth;
    const uint32_t nodes = (2u << levels) - 1, inner = (1u << levels) - 1;
    const uint32_t leavesPerTile = 1u << d.tiles.cellDepth;
    const uint32_t cellsPerTile = leavesPerTile * (d.tiles.planeSplit ? 2 : 1);
    // The nodes with tiles, in node order.
    const uint32_t firstTileNode = d.tiles.coarseTiles ? 0 : inner;
    const uint32_t tiles = nodes - firstTileNode, cells = tiles * cellsPerTile;
    const uint32_t objects = uint32_t(d.objects.size());
    block.Word(kTileNodeCount, nodes << 5);
    block.Begin(kTileCodes);
    block.AppendWords(CompleteTreeCodes(levels));

    std::vector<float> boxes, splits;
    NodeBoxes(d, boxes, splits);
    block.Begin(kTileSplits);
    for (float split : splits)
        block.AppendFloat(split);
    block.Begin(kLodDistances);
    for (uint32_t i = 0; i < nodes; ++i)
        block.AppendFloat(d.tiles.lodDistance);

    // Path codes: a marker bit, then from the root 1 for a low child.
    const uint32_t width = levels + 1;
    BitStream paths;
    paths.Reserve(uint64_t(nodes) * width);
    for (uint32_t i = 0; i < nodes; ++i)
    {
        std::vector<uint32_t> steps;
        for (uint32_t at = i; at != 0; at = (at - 1) / 2)
            steps.push_back(at % 2 == 1 ? 1u : 0u);
        // Codes are aligned to their last bit: a node s steps below the root has its marker at
        // place width - 1 - s, and the steps fill the rest. With depth 2 the width is 3; node 5 is
        // reached by high, low, so bits 15 to 17 read 1, 0, 1, while the root's read 0, 0, 1.
        const uint64_t start = uint64_t(i) * width;
        const uint32_t marker = width - 1 - uint32_t(steps.size());
        paths.Put(start + marker, 1, 1);
        for (size_t s = 0; s < steps.size(); ++s)
            paths.Put(start + marker + 1 + s, 1, steps[steps.size() - 1 - s]);
    }
    block.Word(kNodeTableCount, nodes);
    block.Word(kPathCodeWidth, width);
    block.Begin(kPathCodes);
    block.AppendWords(paths.words);
    block.Begin(kFirstCells);
    // One entry more than there are nodes, so node i owns the cells from entry i up to entry i +
    // 1, and a node without a tile gets an empty range. Depth 1 with two cells a tile, on the
    // leaves only, gives 0, 0, 2, 4.
    for (uint32_t i = 0; i <= nodes; ++i)
        block.Append(i <= firstTileNode ? 0u : (i - firstTileNode) * cellsPerTile);

    // One object run a cell, the objects in order.
    const uint32_t indexWidth = BitsFor(objects);
    // No run is longer than objects / cells + 1, the quotient plus one for an uneven split, so
    // this width always fits the count.
    const uint32_t runWidth = BitsFor(objects / (cells != 0 ? cells : 1) + 1);
    BitStream runs;
    runs.Reserve(uint64_t(cells) * (indexWidth + runWidth));
    for (uint32_t c = 0; c < cells; ++c)
    {
        // The 64-bit products spread the objects evenly and without gaps, each end being the next
        // start: 5 objects over 2 cells give 0 to 2 and 2 to 5. The cell records and the manifest
        // repeat this formula, so a change here must be made there too.
        const uint32_t first = uint32_t(uint64_t(objects) * c / cells);
        const uint32_t end = uint32_t(uint64_t(objects) * (c + 1) / cells);
        runs.Put(uint64_t(c) * (indexWidth + runWidth), indexWidth, first);
        runs.Put(uint64_t(c) * (indexWidth + runWidth) + indexWidth, runWidth, end - first);
    }
    block.Word(kRunWidths, indexWidth | (runWidth << 5));
    block.Word(kObjectRunCount, cells);
    block.Begin(kObjectRuns);
    block.AppendWords(runs.words);

    // The tiles: each record, then its cell tree, leaf table and cells.
    const std::vector<uint32_t> cellCodes = CompleteTreeCodes(d.tiles.cellDepth);
    // Entries: cell indices, or the top bit and a plane tree's root.
    const uint32_t leafWidth = std::min(31u, std::max(d.tiles.leafWidth, BitsFor(cellsPerTile) + 1));
    const std::vector<GridCell> gridCells = MakeGridCells(d, boxes);
    const std::vector<std::vector<std::array<uint32_t, 4>>> portals = GridPortals(d, gridCells, boxes, gates);

    // Each node's record offset from the start of the block; a node without a tile keeps 0.
    std::vector<uint32_t> table(nodes, 0u);
    if (manifest != nullptr)
        *manifest += "\"tiles\": [";
    for (uint32_t t = 0; t < tiles; ++t)
    {
        const uint32_t node = firstTileNode + t;
        if (manifest != nullptr)
        {
            *manifest += t == 0 ? "\n" : ",\n";
            *manifest += "  {\"node\": " + std::to_string(node) + ", \"box\": ";
            AppendJsonFloats(*manifest, &boxes[size_t(node) * 6], 6);
            *manifest += ", \"cells\": [";
        }
        const uint32_t record = block.Align();
        table[node] = record;
        // The offsets of the record's parts start as 0 and are patched at the end of the loop,
        // when the parts have been appended and their places are known.
        std::vector<uint32_t> words(kTileRecordBytes / 4, 0u);
        for (int k = 0; k < 6; ++k)
            std::memcpy(&words[size_t(k)], &boxes[size_t(node) * 6 + size_t(k)], 4);
        // Node count from bit 5 up, width of a leaf table entry in the low five bits. The cell
        // count below leaves bit 16 to say whether cells name clusters.
        words[kTileCellTree / 4] = (((2u << d.tiles.cellDepth) - 1) << 5) | leafWidth;
        words[kTileCellCount / 4] = cellsPerTile | (d.tiles.cellClusters ? 1u << 16 : 0u);
        block.AppendWords(words);
        const uint32_t codes = block.Align();
        block.AppendWords(cellCodes);
        const uint32_t leaves = block.Align();
        BitStream leafTable;
        leafTable.Reserve(uint64_t(leavesPerTile) * leafWidth);
        // leafWidth has one bit more than a cell index needs, which keeps the top bit free as a
        // marker. With 4 leaves split into 8 cells and no larger width asked for, it is 5, and
        // leaf 3 is stored as 16 + 3 = 19.
        for (uint32_t j = 0; j < leavesPerTile; ++j)
            leafTable.Put(uint64_t(j) * leafWidth, leafWidth, d.tiles.planeSplit ? (1u << (leafWidth - 1)) | j : j);
        block.AppendWords(leafTable.words);
        uint32_t planeNodes = 0, planes = 0;
        if (d.tiles.planeSplit)
        {
            // Plane j: z >= the middle of the tile box in z (the leaves split
            // x and y only below three levels).
            const float middle = 0.5f * (boxes[size_t(node) * 6 + 2] + boxes[size_t(node) * 6 + 5]);
            planeNodes = block.Align();
            // Node j names plane j in its low bits. The second word has the cell on the positive
            // side, 2j + 1, in the high half and the one on the negative side, 2j, in the low
            // half, matching the halves that MakeGridCells assigns.
            for (uint32_t j = 0; j < leavesPerTile; ++j)
                block.AppendWords({j | (1u << 30) | (1u << 31), ((2 * j + 1) << 16) | (2 * j)});
            planes = block.Align();
            for (uint32_t j = 0; j < leavesPerTile; ++j)
            {
                block.AppendFloat(0.0f);
                block.AppendFloat(0.0f);
                block.AppendFloat(1.0f);
                block.AppendFloat(-middle);
            }
        }
        const uint32_t cellRecords = block.Align();
        uint32_t firstPortal = 0;
        for (uint32_t c = 0; c < cellsPerTile; ++c)
        {
            const uint32_t global = t * cellsPerTile + c;
            const uint32_t count =
                uint32_t(uint64_t(objects) * (global + 1) / cells - uint64_t(objects) * global / cells);
            const uint32_t* q = gridCells[global].q;
            const uint32_t portalCount = uint32_t(portals[global].size());
            // First portal counted within this tile, portal count, global cell, object count,
            // cluster or 0xFFFFFFFF for none, a zero, then the quantised box in three pairs. The
            // global cell index doubles as the cluster index, which relies on clusters being in
            // cell order, as AddRoomClusters makes them.
            block.AppendWords({portalCount != 0 ? firstPortal : 0, portalCount, global, count,
                               d.tiles.cellClusters ? global : 0xFFFFFFFFu, 0,
                               (q[0] << 16) | q[1], (q[2] << 16) | q[3], (q[4] << 16) | q[5]});
            firstPortal += portalCount;
            if (manifest != nullptr)
            {
                // The world box the quantised one stands for.
                const float* world = gridCells[global].box;
                const uint32_t first = uint32_t(uint64_t(objects) * global / cells);
                *manifest += (c == 0 ? "\n    {\"cell\": " : ",\n    {\"cell\": ") + std::to_string(c) +
                             ", \"global\": " + std::to_string(global) + ", \"objects\": [" +
                             std::to_string(first) + ", " + std::to_string(first + count) + "], \"box\": ";
                AppendJsonFloats(*manifest, world, 6);
                *manifest += '}';
            }
        }
        if (manifest != nullptr)
        {
            *manifest += "], \"planeTrees\": [";
            if (d.tiles.planeSplit)
                for (uint32_t j = 0; j < leavesPerTile; ++j)
                {
                    const float plane[4] = {0.0f, 0.0f, 1.0f,
                                            -0.5f * (boxes[size_t(node) * 6 + 2] + boxes[size_t(node) * 6 + 5])};
                    *manifest += (j == 0 ? "\n    {\"leaf\": " : ",\n    {\"leaf\": ") + std::to_string(j) +
                                 ", \"plane\": ";
                    AppendJsonFloats(*manifest, plane, 4);
                    *manifest += ", \"negative\": " + std::to_string(2 * j) +
                                 ", \"positive\": " + std::to_string(2 * j + 1) + '}';
                }
            *manifest += "]}";
        }
        if (firstPortal != 0)
        {
            // Portals are appended in cell order, the order in which firstPortal was summed, so
            // the start in each cell record leads to its own portals.
            const uint32_t portalRecords = block.Align();
            for (uint32_t c = 0; c < cellsPerTile; ++c)
                for (const std::array<uint32_t, 4>& p : portals[t * cellsPerTile + c])
                    block.AppendWords({p[0], p[1], p[2], p[3]});
            block.Word(record + kTilePortals, portalRecords - record);
        }
        block.Word(record + kTileCellCodes, codes - record);
        block.Word(record + kTileLeafTable, leaves - record);
        block.Word(record + kTileCellRecords, cellRecords - record);
        if (d.tiles.planeSplit)
        {
            block.Word(record + kTilePlaneNodes, planeNodes - record);
            block.Word(record + kTilePlanes, planes - record);
        }
    }
    // Comes last because the record offsets are complete only once all tiles are in the block.
    block.Begin(kTileTable);
    block.AppendWords(table);
    if (manifest != nullptr)
        *manifest += "]";
}
} // namespace

// Packs two bits a node and adds running counts of inner nodes at three scales, so a reader can
// count those before a node without scanning from the start: 32-bit totals every 65536 nodes,
// 16-bit counts every 256 and 8-bit counts every 16. A tree of fewer than 16 nodes gets codes
// alone. For 600 nodes there are 38 words of codes, none of totals, 1 of 16-bit and 9 of 8-bit
// counts.
std::vector<uint32_t> WriteTreeCodes(const std::vector<uint8_t>& codes)
{
    const uint64_t nodes = codes.size();
    BitStream stream;
    stream.Reserve(nodes * 2);
    // inner[n]: the inner nodes among the first n.
    std::vector<uint64_t> inner(size_t(nodes) + 1, 0);
    for (uint64_t i = 0; i < nodes; ++i)
    {
        stream.Put(i * 2, 2, codes[size_t(i)]);
        inner[size_t(i) + 1] = inner[size_t(i)] + (codes[size_t(i)] != 3 ? 1 : 0);
    }
    std::vector<uint32_t> words = stream.words;
    for (uint64_t k = 0; k < nodes / 65536; ++k)
        words.push_back(uint32_t(inner[size_t((k + 1) * 65536)]));
    BitStream level2, level3;
    // A boundary that falls on one of the next larger scale has no entry of its own, hence the
    // subtractions. The reserved sizes round up to whole words.
    const uint64_t entries2 = nodes / 256 - nodes / 65536, entries3 = nodes / 16 - nodes / 256;
    level2.Reserve(((entries2 + 1) / 2) * 32);
    level3.Reserve(((entries3 + 3) / 4) * 32);
    // The slot number closes the gaps left by multiples of 256: blocks 1 to 255 take slots 0 to
    // 254, and block 257 takes 255. Counts start from the last 65536 boundary and reach at most
    // 255 * 256 = 65280, which fits 16 bits.
    for (uint64_t block = 1; block <= nodes / 256; ++block)
        if (block % 256 != 0)
            level2.Put((block - block / 256 - 1) * 16, 16,
                       uint32_t(inner[size_t(block * 256)] - inner[size_t(block / 256 * 65536)]));
    // The same scheme one scale down: at most 15 * 16 = 240 inner nodes since the last 256
    // boundary, so 8 bits are enough.
    for (uint64_t group = 1; group <= nodes / 16; ++group)
        if (group % 16 != 0)
            level3.Put((group - group / 16 - 1) * 8, 8,
                       uint32_t(inner[size_t(group * 16)] - inner[size_t(group / 16 * 256)]));
    words.insert(words.end(), level2.words.begin(), level2.words.end());
    words.insert(words.end(), level3.words.begin(), level3.words.end());
    return words;
}

// Returns the block and, if manifest isn't null, replaces its text. The JSON is built in pieces:
// it is opened here, WriteTileGrid appends the tiles, and the closing brace follows after that
// call, so the order of these steps matters.
std::vector<uint8_t> WriteOcclusionData(const OcclusionSceneDescription& d, std::string* manifest)
{
    if (manifest != nullptr)
    {
        *manifest = "{\"bounds\": ";
        float bounds[6];
        std::copy(d.boundsMin, d.boundsMin + 3, bounds);
        std::copy(d.boundsMax, d.boundsMax + 3, bounds + 3);
        AppendJsonFloats(*manifest, bounds, 6);
        *manifest += ", \"objects\": " + std::to_string(d.objects.size()) + ", \"objectBoxes\": [";
        for (size_t i = 0; i < d.objects.size(); ++i)
        {
            float box[6];
            std::copy(d.objects[i].boxMin, d.objects[i].boxMin + 3, box);
            std::copy(d.objects[i].boxMax, d.objects[i].boxMax + 3, box + 3);
            *manifest += i == 0 ? "" : ", ";
            AppendJsonFloats(*manifest, box, 6);
        }
        *manifest += "], ";
        const OcclusionSceneDescription::TileGrid& g = d.tiles;
        if (g.portals)
        {
            *manifest += "\"outsideFaces\": " + std::to_string(g.outsideFaces) + ", ";
            // A negative wallAxis means that the grid has no wall, and the manifest then leaves
            // the entry out.
            if (g.wallAxis >= 0)
            {
                float door[6];
                std::copy(g.doorMin, g.doorMin + 3, door);
                std::copy(g.doorMax, g.doorMax + 3, door + 3);
                *manifest += "\"wall\": {\"axis\": " + std::to_string(g.wallAxis) + ", \"position\": ";
                AppendJsonFloats(*manifest, &g.wallPosition, 1);
                *manifest += ", \"door\": ";
                AppendJsonFloats(*manifest, door, 6);
                *manifest += ", \"gate\": " + std::to_string(g.doorGate) + "}, ";
            }
            if (g.walledCells)
            {
                *manifest += "\"doors\": [";
                for (size_t i = 0; i < g.doors.size(); ++i)
                    *manifest += (i == 0 ? "{\"cells\": [" : ", {\"cells\": [") + std::to_string(g.doors[i].from) +
                                 ", " + std::to_string(g.doors[i].to) + "], \"gate\": " +
                                 std::to_string(g.doors[i].gate) + "}";
                *manifest += "], ";
            }
        }
    }
    BlockBuilder block;
    block.Word(kMagicVersion, (d.magic << 16) | (d.version & 0xFFFF));
    block.Float(kSizeThreshold, d.baseSizeThreshold);
    for (int k = 0; k < 3; ++k)
    {
        block.Float(kBoundsMin + 4 * k, d.boundsMin[k]);
        block.Float(kBoundsMax + 4 * k, d.boundsMax[k]);
    }
    // Flag 2 stands for the bits of WriteLightBits and flag 1 for the codes of WriteLightCodes;
    // the same flags pick the writer further down. Without objects neither is set and no light
    // data is written.
    uint32_t flags = 0;
    if (!d.objects.empty() && d.lightForm == OcclusionSceneDescription::kLightBits)
        flags |= 2;
    if (!d.objects.empty() && d.lightForm == OcclusionSceneDescription::kLightCodes)
        flags |= 1;
    block.Word(kFlags, flags);

    block.Word(kObjectCount, uint32_t(d.objects.size()));
    if (!d.objects.empty())
    {
        block.Begin(kObjectBoxes);
        for (const OcclusionSceneDescription::StaticObject& o : d.objects)
        {
            for (float value : o.boxMin)
                block.AppendFloat(value);
            for (float value : o.boxMax)
                block.AppendFloat(value);
        }
        if (d.distanceRecords)
        {
            // Each record closes its two vectors with a squared distance: rangeMin and
            // nearestSquared, then rangeMax and farthestSquared.
            block.Begin(kObjectDistances);
            for (const OcclusionSceneDescription::StaticObject& o : d.objects)
            {
                for (float value : o.rangeMin)
                    block.AppendFloat(value);
                block.AppendFloat(o.nearestSquared);
                for (float value : o.rangeMax)
                    block.AppendFloat(value);
                block.AppendFloat(o.farthestSquared);
            }
        }
    }
    if (!d.userIds)
        block.Word(kNoUserIds, 1);
    else if (!d.objects.empty())
    {
        block.Begin(kUserIds);
        for (const OcclusionSceneDescription::StaticObject& o : d.objects)
            block.Append(uint32_t(o.userId));
    }

    block.Word(kPortalCount, uint32_t(d.portalUserIds.size()));
    if (!d.portalUserIds.empty())
    {
        block.Begin(kPortalUserIds);
        for (int32_t id : d.portalUserIds)
            block.Append(uint32_t(id));
    }
    GateArrays gates;
    WriteClusters(d, block, gates);
    if (d.tiles.depth != 0)
        WriteTileGrid(d, block, manifest, gates);
    WriteGateArrays(gates, block);
    if (manifest != nullptr)
        *manifest += d.tiles.depth != 0 ? "}\n" : "\"tiles\": []}\n";
    if ((flags & 2) != 0)
        WriteLightBits(d, block);
    else if ((flags & 1) != 0)
        WriteLightCodes(d, block);

    std::vector<uint8_t> bytes = block.Finish();
    // Reverses each 4-byte word, header included. It has to be the last step, since patching and
    // appending work in host order, and the padded size leaves no bytes over.
    if (d.otherByteOrder)
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            std::reverse(bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + 4));
    return bytes;
}

// Builds one small fixed scene by name: a unit cube centred on the origin and a single portal user
// id. The swapped variant differs from v18 only in byte order. A null or unknown name gives an
// empty vector, which callers have to tell from a block.
std::vector<uint8_t> WriteOcclusionGameData(const char* variant)
{
    const std::string name = variant != nullptr ? variant : "";
    if (name != "v18" && name != "v18-swapped" && name != "v17")
        return {};
    OcclusionSceneDescription d;
    d.version = name == "v17" ? 17 : 18;
    d.otherByteOrder = name == "v18-swapped";
    OcclusionSceneDescription::StaticObject cube;
    for (int k = 0; k < 3; ++k)
    {
        cube.boxMin[k] = -0.5f;
        cube.boxMax[k] = 0.5f;
    }
    cube.userId = 0;
    d.objects.push_back(cube);
    d.portalUserIds.push_back(1);
    return WriteOcclusionData(d);
}

namespace
{
// A cluster per room and, for every door, a cluster portal each way: the
// door's rectangle (the middle half of the face the rooms share), ungated,
// or with the door's gate bit and its opening as a square of four corners.
void AddRoomClusters(OcclusionSceneDescription& d, const std::vector<GridCell>& rooms)
{
    // Cluster i belongs to room i, so a door's room numbers serve directly as cluster indices and
    // portal targets. Clusters already in the description are discarded.
    d.clusters.assign(rooms.size(), {});
    for (const OcclusionSceneDescription::TileGrid::Door& door : d.tiles.doors)
    {
        // A door that names a room outside the grid is left out.
        if (door.from >= rooms.size() || door.to >= rooms.size())
            continue;
        const float* a = rooms[door.from].box;
        const float* b = rooms[door.to].box;
        // The tolerance grows with the coordinate, about 0.001 at 9, whereas GridPortals compares
        // the same planes exactly.
        const auto touches = [](float x, float y) { return std::fabs(x - y) <= 1e-4f * (1.0f + std::fabs(x)); };
        // If faces touch on several axes the last one wins; rooms that touch on none get no
        // portal.
        int32_t axis = -1;
        for (int32_t k = 0; k < 3; ++k)
            if (touches(a[3 + k], b[k]) || touches(b[3 + k], a[k]))
                axis = k;
        if (axis < 0)
            continue;
        const float plane = touches(a[3 + axis], b[axis]) ? b[axis] : a[axis];
        float lo[3], hi[3];
        for (int32_t k = 0; k < 3; ++k)
        {
            const float from = std::max(a[k], b[k]), to = std::min(a[3 + k], b[3 + k]);
            lo[k] = k == axis ? plane : from + 0.25f * (to - from);
            hi[k] = k == axis ? plane : to - 0.25f * (to - from);
        }
        const int32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
        OcclusionSceneDescription::ClusterPortal portal;
        portal.axis = uint32_t(axis);
        if (door.gate < 0)
        {
            // Cluster portals are quantised in the bounds of the whole data, not in a tile's box
            // as the grid's portals are.
            portal.words[0] = Quantise(plane, d.boundsMin[axis], d.boundsMax[axis], false);
            portal.words[1] = (Quantise(lo[u], d.boundsMin[u], d.boundsMax[u], false) << 16) |
                              Quantise(hi[u], d.boundsMin[u], d.boundsMax[u], true);
            portal.words[2] = (Quantise(lo[v], d.boundsMin[v], d.boundsMax[v], false) << 16) |
                              Quantise(hi[v], d.boundsMin[v], d.boundsMax[v], true);
        }
        else
        {
            portal.gated = true;
            portal.gates = {door.gate};
            float centre[3], normal[3] = {0, 0, 0};
            for (int32_t k = 0; k < 3; ++k)
                centre[k] = 0.5f * (lo[k] + hi[k]);
            normal[axis] = 1.0f;
            const float du = 0.5f * (hi[u] - lo[u]), dv = 0.5f * (hi[v] - lo[v]);
            // Centre, normal, plane distance, then the radii of the circles inside and around the
            // opening: 4 by 3 gives du = 2, dv = 1.5 and radii 1.5 and 2.5. With the four corners
            // below this makes 21 floats, the whole number of points that WriteClusters counts on.
            portal.geometry = {centre[0], centre[1], centre[2], normal[0], normal[1], normal[2], -plane,
                               std::min(du, dv), std::sqrt(du * du + dv * dv)};
            // The corners go round the rectangle, so neighbours in the list share an edge.
            const float corners[4][2] = {{lo[u], lo[v]}, {hi[u], lo[v]}, {hi[u], hi[v]}, {lo[u], hi[v]}};
            for (const auto& corner : corners)
            {
                float p[3];
                p[axis] = plane;
                p[u] = corner[0];
                p[v] = corner[1];
                portal.geometry.insert(portal.geometry.end(), p, p + 3);
            }
        }
        // push_back stores a copy, so the same portal can be given the other target for the way
        // back.
        portal.target = door.to;
        d.clusters[door.from].portals.push_back(portal);
        portal.target = door.from;
        d.clusters[door.to].portals.push_back(portal);
    }
}
} // namespace

// Makes one room of each grid cell, puts objectsPerRoom boxes in it and writes the scene. The grid
// is copied and its portals, walledCells and wallAxis are overridden, so rooms open onto each
// other only through doors. A door's gate is an index into portalUserIds.
std::vector<uint8_t> WriteBoxRooms(const OcclusionSceneDescription::TileGrid& grid, uint32_t objectsPerRoom,
                                   std::string* manifest)
{
    OcclusionSceneDescription d;
    d.tiles = grid;
    d.tiles.portals = true;
    d.tiles.walledCells = true;
    d.tiles.wallAxis = -1;
    std::vector<float> boxes, splits;
    // WriteTileGrid later derives its cells from the same description, so the room boxes found
    // here agree with the ones it writes.
    NodeBoxes(d, boxes, splits);
    // Objects are added room by room in equal numbers, which is what makes the even split in
    // WriteTileGrid hand each cell its own room's objects: with 2 a room, cell 3 gets 6 and 7.
    for (const GridCell& room : MakeGridCells(d, boxes))
    {
        const float* b = room.box;
        // Used as half an edge, so each object is a cube a fifth as wide as the room's shortest
        // side.
        const float size = 0.1f * std::min({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
        for (uint32_t k = 0; k < objectsPerRoom; ++k)
        {
            OcclusionSceneDescription::StaticObject object;
            for (int32_t a = 0; a < 3; ++a)
            {
                float centre = 0.5f * (b[a] + b[3 + a]);
                // In z the objects are spaced out with a gap at either end: three of them sit at
                // 1/4, 1/2 and 3/4 of the height.
                if (a == 2)
                    centre = b[2] + (b[5] - b[2]) * (float(k) + 1.0f) / (float(objectsPerRoom) + 1.0f);
                object.boxMin[a] = centre - size;
                object.boxMax[a] = centre + size;
            }
            object.userId = int32_t(d.objects.size());
            d.objects.push_back(object);
        }
    }
    // Grows the list until the highest gate has an entry; ungated doors add nothing. The ids are
    // then 100 plus the index, so gate 2 gets 102.
    for (const OcclusionSceneDescription::TileGrid::Door& door : grid.doors)
        if (door.gate >= 0 && uint32_t(door.gate) >= d.portalUserIds.size())
            d.portalUserIds.resize(size_t(door.gate) + 1, 0);
    for (size_t i = 0; i < d.portalUserIds.size(); ++i)
        d.portalUserIds[i] = int32_t(100 + i);
    if (grid.cellClusters)
        AddRoomClusters(d, MakeGridCells(d, boxes));
    return WriteOcclusionData(d, manifest);
}
