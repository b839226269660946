#pragma once

// The GI data file writer of tests, fuzz seeds and the gi-data tool (the
// player only reads these files). It lays the bytes out by itself, sharing
// nothing with the runtime's readers or the kit's records:
//   kit records ("iws", "rsc", "rpc", "caw"): tag 0xAD105174 (u32), version
//     (i32), the kind's header bytes, then per block: two u16 words, the
//     length (i32) and the bytes;
//   "vis": length (u32) and the bytes; "ecm": width, height (i32) and the
//   u32 values; "pos": count (i32) and 16-byte records; "rgb": "RTEX", the
//   u32 length of the rest, then chunks ("BODY": width, height, texels).
// Numbers are little-endian. A damage makes the variants the readers must
// refuse or survive.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace giwriter
{
enum class Kind
{
    kInputWorkspace, // "iws"
    kVisibility,     // "vis"
    kClusterAlbedo,  // "caw"
    kSystemCore,     // "rsc"
    kRgbx,           // "rgb"
    kRegionMap,      // "ecm"
    kProbeSetCore,   // "rpc"
    kProbePositions, // "pos"
};

const char* KindWord(Kind kind);
// The record layout of a kit kind: version, header bytes, block count
// (0 blocks for the other kinds).
struct RecordLayout
{
    int32_t version;
    int32_t headerBytes;
    int32_t blockCount;
};
RecordLayout LayoutOf(Kind kind);

enum class Damage
{
    kNone,
    kWrongTag,
    kWrongVersion,     // the version less one
    kTruncated,        // cut in the middle of block n's bytes (or of the body)
    kNegativeLength,   // block n's length (or the count) -1
    kOversizedLength,  // block n's length (or the count) 0x7ffffff0
    kZeroLengthBlock,  // block n written with length 0 and no bytes
};
const char* DamageName(Damage damage);

struct Block
{
    uint16_t firstWord = 0;
    uint16_t secondWord = 0;
    std::vector<uint8_t> bytes;
};

// What one file holds before it is laid out.
struct FileContent
{
    Kind kind = Kind::kVisibility;
    std::vector<uint8_t> header;  // kit kinds: headerBytes bytes
    std::vector<Block> blocks;    // kit kinds
    std::vector<uint8_t> body;    // "vis" bytes, "ecm" values, "pos" records, "rgb" texels
    int32_t width = 0;            // "ecm", "rgb"
    int32_t height = 0;
    int32_t count = 0;            // "pos"
};

// The laid-out file and what the manifest tells of it.
struct WrittenFile
{
    std::vector<uint8_t> bytes;
    uint32_t tag = 0;
    int32_t version = 0;
    std::vector<int64_t> blockLengths; // as written (damaged ones too)
};

WrittenFile Lay(const FileContent& content, Damage damage = Damage::kNone, int32_t damagedBlock = 0);

// The damages that apply to a kind, each with the block it is made in (0
// for the kinds without blocks).
std::vector<std::pair<Damage, int32_t>> DamagesOf(Kind kind);

// The description of a system and a probe set.
struct SystemDescription
{
    uint8_t systemGuid[16] = {};
    uint8_t probeSetGuid[16] = {};
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t platform = 1;
    std::vector<float> points;    // six floats per input point (position, normal)
    int32_t clusters = 0;
    int32_t regionWidth = 0;
    int32_t regionHeight = 0;
    std::vector<uint32_t> regions;
    int32_t rgbxWidth = 0;
    int32_t rgbxHeight = 0;
    std::vector<uint8_t> rgbx;    // four bytes per texel
    std::vector<float> probes;    // four floats per probe
    int32_t visibilityBytes = 0;
};

// The content of each kind for the description (the GUID in the records'
// headers, the platform code in the second word of their first block).
FileContent ContentOf(const SystemDescription& description, Kind kind);

// The file name of a hash: "<2 digits>/<32 digits>.<kind>[.<platform>]".
std::string FileName(const uint8_t hash[16], Kind kind, const char* platformSuffix = "sse");

// Writes bytes at folder/name, making every folder on the way; false on error.
bool WriteFile(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes);
} // namespace giwriter
