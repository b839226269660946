/*
 * Builds small GI data files in memory, intact or with one chosen damage, and stores them on disk.
 * ContentOf turns a system description into a FileContent, Lay serialises that into bytes while
 * applying the damage, and FileName with WriteFile settles where the result goes. DamagesOf lists
 * the damage and block pairs that can be handed to Lay one at a time. LayoutOf steers all three
 * steps: a block count above zero selects the record path, and the remaining kinds are laid out by
 * separate branches. Nothing is remembered between calls, so equal input gives equal bytes.
 */
#include "tools/gi-data/GIDataWriter.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace giwriter
{
namespace
{
const uint32_t kTag = 0xAD105174u;
// Still positive as a signed 32-bit number, so a test for negative lengths does not catch it; only
// a comparison with the bytes that are left does.
const int32_t kOversized = 0x7ffffff0;

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + count);
}
template<class T>
void Put(std::vector<uint8_t>& out, T value)
{
    // The value is copied in the host's byte order, so the little-endian format depends on running
    // on a little-endian machine.
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    PutBytes(out, bytes, sizeof(T));
}
// A recognisable filler: the block's bytes (index, position).
std::vector<uint8_t> Filler(int32_t index, size_t count)
{
    // Values wrap at 256: block 1 starts 37, 38, 39, and index 9 starts at 333 - 256 = 77.
    // Different starts make a mixed-up block visible.
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(index * 37 + i);
    return bytes;
}
bool IsRecordKind(Kind kind)
{
    return LayoutOf(kind).blockCount > 0;
}
} // namespace

const char* KindWord(Kind kind)
{
    switch (kind)
    {
        case Kind::kInputWorkspace: return "iws";
        case Kind::kVisibility: return "vis";
        case Kind::kClusterAlbedo: return "caw";
        case Kind::kSystemCore: return "rsc";
        case Kind::kRgbx: return "rgb";
        case Kind::kRegionMap: return "ecm";
        case Kind::kProbeSetCore: return "rpc";
        case Kind::kProbePositions: return "pos";
    }
    return "";
}

RecordLayout LayoutOf(Kind kind)
{
    switch (kind)
    {
        case Kind::kInputWorkspace: return {16, 16, 4};
        case Kind::kSystemCore: return {37, 48, 4};
        case Kind::kProbeSetCore: return {40, 192, 5};
        case Kind::kClusterAlbedo: return {12, 16, 2};
        // The zero block count is what IsRecordKind, DamagesOf and ContentOf use to tell these
        // kinds from the records.
        default: return {0, 0, 0};
    }
}

const char* DamageName(Damage damage)
{
    switch (damage)
    {
        case Damage::kNone: return "none";
        case Damage::kWrongTag: return "wrong-tag";
        case Damage::kWrongVersion: return "wrong-version";
        case Damage::kTruncated: return "truncated";
        case Damage::kNegativeLength: return "negative-length";
        case Damage::kOversizedLength: return "oversized-length";
        case Damage::kZeroLengthBlock: return "zero-length-block";
    }
    return "";
}

WrittenFile Lay(const FileContent& content, Damage damage, int32_t damagedBlock)
{
    WrittenFile file;
    std::vector<uint8_t>& out = file.bytes;
    size_t cut = 0; // truncation: the size kept
    if (IsRecordKind(content.kind))
    {
        const RecordLayout layout = LayoutOf(content.kind);
        // Flipping one bit gives 0xAC105174. The tag and version damages ignore damagedBlock,
        // since they belong to the whole file.
        file.tag = damage == Damage::kWrongTag ? kTag ^ 0x01000000u : kTag;
        file.version = damage == Damage::kWrongVersion ? layout.version - 1 : layout.version;
        Put<uint32_t>(out, file.tag);
        Put<int32_t>(out, file.version);
        std::vector<uint8_t> header = content.header;
        // Pads or cuts the header to the fixed size, so the first block starts at 8 + headerBytes
        // whatever the caller supplied, at 56 for the system core.
        header.resize(size_t(layout.headerBytes), 0);
        PutBytes(out, header.data(), header.size());
        for (int32_t i = 0; i < int32_t(content.blocks.size()); ++i)
        {
            const Block& block = content.blocks[size_t(i)];
            const bool damaged = i == damagedBlock;
            int64_t length = int64_t(block.bytes.size());
            bool writeBytes = true;
            // These three damages drop the block's bytes as well as changing its length, so the
            // next block's words follow directly after the false length.
            if (damaged && damage == Damage::kZeroLengthBlock)
                length = 0, writeBytes = false;
            else if (damaged && damage == Damage::kNegativeLength)
                length = -1, writeBytes = false;
            else if (damaged && damage == Damage::kOversizedLength)
                length = kOversized, writeBytes = false;
            Put<uint16_t>(out, block.firstWord);
            Put<uint16_t>(out, block.secondWord);
            Put<int32_t>(out, int32_t(length));
            file.blockLengths.push_back(length);
            // Taken after the block's 8 bytes of words and length are out, so those survive and
            // half the data goes: a 16-byte block keeps 8. Later blocks are still appended here
            // and fall away in the resize at the end.
            if (damaged && damage == Damage::kTruncated)
                cut = out.size() + block.bytes.size() / 2;
            if (writeBytes)
                PutBytes(out, block.bytes.data(), block.bytes.size());
        }
    }
    else if (content.kind == Kind::kVisibility)
    {
        // Unlike a record block, the body stays in place behind a negative or oversized length;
        // only the zero length drops it.
        uint32_t length = uint32_t(content.body.size());
        if (damage == Damage::kNegativeLength)
            length = 0xffffffffu;
        else if (damage == Damage::kOversizedLength)
            length = uint32_t(kOversized);
        else if (damage == Damage::kZeroLengthBlock)
            length = 0;
        Put<uint32_t>(out, length);
        // The length is unsigned here, so the negative damage is recorded as 4294967295, where a
        // record block records -1.
        file.blockLengths.push_back(length);
        if (damage == Damage::kTruncated)
            cut = 4 + content.body.size() / 2;
        if (damage != Damage::kZeroLengthBlock)
            PutBytes(out, content.body.data(), content.body.size());
    }
    else if (content.kind == Kind::kRegionMap || content.kind == Kind::kProbePositions)
    {
        // For positions the width variable carries the count, and height is never written.
        int32_t width = content.kind == Kind::kRegionMap ? content.width : content.count;
        int32_t height = content.height;
        if (damage == Damage::kNegativeLength)
            (content.kind == Kind::kRegionMap ? height : width) = -1;
        else if (damage == Damage::kOversizedLength)
        {
            // For the map: a product whose bytes pass 2^32.
            width = content.kind == Kind::kRegionMap ? 0x10000 : kOversized;
            // 65536 x 65536 values of 4 bytes are 2^34 bytes, a size that wraps to 0 in 32-bit
            // arithmetic. Both factors are positive, so a sign check alone does not stop them.
            height = 0x10000;
        }
        else if (damage == Damage::kZeroLengthBlock)
            width = 0;
        Put<int32_t>(out, width);
        if (content.kind == Kind::kRegionMap)
            Put<int32_t>(out, height);
        // These kinds store no byte length, so the body's real size is recorded, even when the
        // dimensions above were changed.
        file.blockLengths.push_back(int64_t(content.body.size()));
        if (damage == Damage::kTruncated)
            cut = out.size() + content.body.size() / 2;
        PutBytes(out, content.body.data(), content.body.size());
    }
    else if (content.kind == Kind::kRgbx)
    {
        std::vector<uint8_t> body;
        Put<int32_t>(body, content.width);
        Put<int32_t>(body, content.height);
        PutBytes(body, content.body.data(), content.body.size());
        // Covers the two dimensions too: a 2 x 2 image with 16 bytes of texels gives 24.
        uint32_t bodyLength = uint32_t(body.size());
        if (damage == Damage::kOversizedLength)
            bodyLength = uint32_t(kOversized);
        else if (damage == Damage::kNegativeLength)
            bodyLength = 0xffffffffu;
        else if (damage == Damage::kZeroLengthBlock)
            bodyLength = 0, body.clear();
        PutBytes(out, damage == Damage::kWrongTag ? "RTEY" : "RTEX", 4);
        // Counts the chunk's name and length field (8 bytes) plus the bytes really written, so it
        // stays true when bodyLength is false. The 2 x 2 image gives 32, in a file of 40 bytes.
        Put<uint32_t>(out, uint32_t(8 + body.size()));
        PutBytes(out, "BODY", 4);
        Put<uint32_t>(out, bodyLength);
        file.blockLengths.push_back(int64_t(bodyLength));
        if (damage == Damage::kTruncated)
            cut = out.size() + body.size() / 2;
        PutBytes(out, body.data(), body.size());
    }
    // A cut of 0 means no place was chosen, as when damagedBlock is out of range. An empty body
    // puts the cut at the end of the file, which is then left whole.
    if (damage == Damage::kTruncated && cut > 0 && cut < out.size())
        out.resize(cut);
    return file;
}

std::vector<std::pair<Damage, int32_t>> DamagesOf(Kind kind)
{
    // Tag and version come once, the other four once per block: the system core gets 2 + 4 x 4 =
    // 18 entries, the texture 1 + 4 = 5, the visibility file 4. kNone is not listed, so the intact
    // file has to be laid separately.
    std::vector<std::pair<Damage, int32_t>> damages;
    const int32_t blocks = LayoutOf(kind).blockCount;
    if (blocks > 0 || kind == Kind::kRgbx)
        damages.push_back({Damage::kWrongTag, 0});
    if (blocks > 0)
        damages.push_back({Damage::kWrongVersion, 0});
    for (Damage damage : {Damage::kTruncated, Damage::kNegativeLength, Damage::kOversizedLength,
                          Damage::kZeroLengthBlock})
        for (int32_t block = 0; block < (blocks > 0 ? blocks : 1); ++block)
            damages.push_back({damage, block});
    return damages;
}

FileContent ContentOf(const SystemDescription& d, Kind kind)
{
    FileContent content;
    content.kind = kind;
    const RecordLayout layout = LayoutOf(kind);
    if (layout.blockCount > 0)
    {
        const uint8_t* guid = kind == Kind::kProbeSetCore ? d.probeSetGuid : d.systemGuid;
        content.header.assign(size_t(layout.headerBytes), 0);
        // The cluster albedo header stays all zero, and its platform word below is 0 as well.
        if (kind != Kind::kClusterAlbedo)
            std::memcpy(content.header.data(), guid, 16);
        for (int32_t i = 0; i < layout.blockCount; ++i)
        {
            Block block;
            block.firstWord = uint16_t(0x100 + i);
            // Sizes grow by 8 (8, 16, 24 and so on), so no two blocks of a record have the same
            // length.
            block.bytes = Filler(i, size_t(8 * (i + 1)));
            content.blocks.push_back(block);
        }
        content.blocks[0].secondWord = uint16_t(kind == Kind::kClusterAlbedo ? 0 : d.platform);
    }
    std::vector<uint8_t> first;
    switch (kind)
    {
        case Kind::kSystemCore:
            // Bytes 0 to 15 hold the GUID, so the dimensions go right behind it. The 48-byte
            // header has room; the 16-byte ones would not.
            std::memcpy(content.header.data() + 16, &d.outputWidth, 4);
            std::memcpy(content.header.data() + 20, &d.outputHeight, 4);
            break;
        case Kind::kProbeSetCore:
        {
            const int32_t probes = int32_t(d.probes.size() / 4);
            std::memcpy(content.header.data() + 16, &probes, 4);
            break;
        }
        case Kind::kInputWorkspace:
            Put<int32_t>(first, int32_t(d.points.size() / 6));
            for (float value : d.points)
                Put<float>(first, value);
            // Replaces only the filler bytes; the block's two words set above remain.
            content.blocks[0].bytes = first;
            break;
        case Kind::kClusterAlbedo:
            Put<int32_t>(first, d.clusters);
            content.blocks[0].bytes = first;
            break;
        // The count must not be negative, because the cast to size_t would turn it into a huge
        // size.
        case Kind::kVisibility: content.body = Filler(9, size_t(d.visibilityBytes)); break;
        case Kind::kRegionMap:
            content.width = d.regionWidth;
            content.height = d.regionHeight;
            for (uint32_t value : d.regions)
                Put<uint32_t>(content.body, value);
            break;
        case Kind::kRgbx:
            content.width = d.rgbxWidth;
            content.height = d.rgbxHeight;
            content.body = d.rgbx;
            break;
        case Kind::kProbePositions:
            content.count = int32_t(d.probes.size() / 4);
            for (float value : d.probes)
                Put<float>(content.body, value);
            break;
    }
    return content;
}

std::string FileName(const uint8_t hash[16], Kind kind, const char* platformSuffix)
{
    // 32 digits and the terminator. Each snprintf ends its pair with a zero that the next pair
    // overwrites, and the last one lands in hex[32].
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", unsigned(hash[i]));
    std::string name = std::string(hex, 2) + "/" + hex + "." + KindWord(kind);
    if (kind == Kind::kInputWorkspace || kind == Kind::kSystemCore || kind == Kind::kProbeSetCore)
        name += std::string(".") + platformSuffix;
    return name;
}

bool WriteFile(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The folders are made from the outside in: "a/b/c.vis" makes "a", then "a/b". The search
    // starts at 1 to skip the root slash. mkdir's result is not looked at, since an existing
    // folder also fails; a folder that is really absent shows when fopen fails.
    const std::string path = folder + "/" + name;
    // Every folder on the way.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so the file is closed even after a short write, and its own result
    // counts because buffered bytes may only fail at that point.
    return std::fclose(file) == 0 && ok;
}
} // namespace giwriter
