/*
 * Locates the version resource inside a PE image and answers queries on its tree of keys and
 * values. GetFileVersionInfoSizeA and GetFileVersionInfoA each read the file anew through
 * ReadImage, and the second fills a block the caller owns: a 4-byte resource length, the resource,
 * then room for UTF-8 text. VerQueryValueA works on that block alone, walking nodes with ReadNode
 * and FindChild, and hands out pointers into it, so they last only as long as the block. Offsets
 * from the file are checked against the image or node size before they are used.
 */
#include "Kits/Win32/Win32Version.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/Utf8.h"

namespace win32
{
namespace
{
// Version blocks of larger files are not looked for.
constexpr size_t kMaximumImageSize = 256u * 1024 * 1024;
constexpr uint32_t kResourceTypeVersion = 16;

// Assembles the value byte by byte in little-endian order, so p needs no alignment. The caller has
// already checked that the bytes exist.
uint16_t Load16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Load32(const uint8_t* p)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
    // a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Rounds up to a multiple of 4, counted from the start of the resource and not from a memory
// address: 38 becomes 40, 40 stays.
size_t Align4(size_t offset)
{
    return (offset + 3) & ~size_t(3);
}

// One node of the version tree: its key, value and children, all inside
// [begin, end) of the resource.
struct VersionNode
{
    // All positions are offsets from the start of the resource. childrenBegin can lie past end
    // through alignment, which means no children.
    size_t keyBegin;
    size_t valueBegin;
    size_t valueBytes;
    bool text;
    size_t childrenBegin;
    size_t end;
};

// Parses the node at offset at, which must fit below limit. The 6-byte header holds the total
// length, the value length and the type, each 16 bits. For the root key VS_VERSION_INFO the 15
// units start at 6, the terminator is at 36, and the value begins at Align4(38) = 40.
bool ReadNode(const uint8_t* resource, size_t at, size_t limit, VersionNode& node)
{
    if (at + 6 > limit)
        return false;
    const size_t length = Load16(resource + at);
    if (length < 6 || at + length > limit)
        return false;
    node.end = at + length;
    const size_t valueLength = Load16(resource + at + 2);
    node.text = Load16(resource + at + 4) == 1;
    node.keyBegin = at + 6;
    size_t key = node.keyBegin;
    while (key + 2 <= node.end && Load16(resource + key) != 0)
        key += 2;
    // Refuses a key without a terminator inside the node; KeyEquals relies on that zero to stop.
    if (key + 2 > node.end)
        return false;
    node.valueBegin = Align4(key + 2);
    if (node.valueBegin > node.end)
        node.valueBegin = node.end;
    // Text values count their length in UTF-16 units, others in bytes. Either is cut to what the
    // node really holds.
    node.valueBytes = node.text ? valueLength * 2 : valueLength;
    if (node.valueBytes > node.end - node.valueBegin)
        node.valueBytes = node.end - node.valueBegin;
    node.childrenBegin = Align4(node.valueBegin + node.valueBytes);
    return true;
}

// Ignores case for ASCII letters only. The final zero test makes a key that is merely a prefix of
// the stored one fail.
bool KeyEquals(const uint8_t* resource, const VersionNode& node, const std::string& key)
{
    size_t at = node.keyBegin;
    for (char c : key)
    {
        const uint16_t unit = Load16(resource + at);
        const auto lower = [](uint32_t u) { return u >= 'A' && u <= 'Z' ? u + 32 : u; };
        if (unit == 0 || lower(unit) != lower(static_cast<unsigned char>(c)))
            return false;
        at += 2;
    }
    return Load16(resource + at) == 0;
}

bool FindChild(const uint8_t* resource, const VersionNode& parent, const std::string& key, VersionNode& child)
{
    size_t at = parent.childrenBegin;
    while (at < parent.end)
    {
        if (!ReadNode(resource, at, parent.end, child))
            return false;
        if (KeyEquals(resource, child, key))
            return true;
        // A node is at least 6 bytes long, so the walk always advances and ends.
        at = Align4(child.end);
    }
    return false;
}

// UTF-16 units (up to a zero unit) as UTF-8 with a terminator, through the
// core's lenient converter (an unpaired surrogate becomes U+FFFD: at most 3
// bytes a unit).
size_t WriteUtf8(const uint8_t* units, size_t count, char* out)
{
    dynamic_array<UTF16> text(kMemTempAlloc);
    for (size_t i = 0; i < count && Load16(units + 2 * i) != 0; ++i)
        text.push_back(Load16(units + 2 * i));
    CoreString utf8;
    if (!text.empty())
        UTF16ToCoreString(text.data(), static_cast<uint32_t>(text.size()), utf8);
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return utf8.size();
}

// The file offset of a relative virtual address, through the section table.
bool RvaToOffset(const uint8_t* image, size_t size, size_t sections, size_t count, uint32_t rva, size_t& offset)
{
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* section = image + sections + 40 * i;
        const uint32_t virtualSize = Load32(section + 8);
        const uint32_t address = Load32(section + 12);
        const uint32_t rawSize = Load32(section + 16);
        const uint32_t rawOffset = Load32(section + 20);
        // Takes the larger of the two sizes as the section's extent. With address 0x3000 and raw
        // offset 0x1200, rva 0x3010 gives offset 0x1210.
        const uint32_t span = virtualSize > rawSize ? virtualSize : rawSize;
        if (rva >= address && rva - address < span)
        {
            offset = size_t(rawOffset) + (rva - address);
            return offset < size;
        }
    }
    return false;
}
} // namespace

// Sets offset and length only once the whole walk has succeeded up to the final length test.
bool FindVersionResource(const uint8_t* image, size_t size, size_t& offset, size_t& length)
{
    if (image == nullptr || size < 0x40 || image[0] != 'M' || image[1] != 'Z')
        return false;
    const size_t header = Load32(image + 0x3C);
    // 24 bytes are the 4-byte signature and the 20-byte file header. Comparing by subtraction,
    // after header > size, cannot wrap.
    if (header > size || size - header < 24 || std::memcmp(image + header, "PE\0\0", 4) != 0)
        return false;
    const size_t sectionCount = Load16(image + header + 6);
    const size_t optionalSize = Load16(image + header + 20);
    const size_t optional = header + 24;
    if (optionalSize > size - optional || optionalSize < 2)
        return false;
    const uint16_t magic = Load16(image + optional);
    // The directories start at 112 in a 64-bit image (0x20b) and at 96 in a 32-bit one (0x10b),
    // with their count in the 4 bytes before. The resource directory is the third, so at least 3
    // are needed.
    const size_t directories = optional + (magic == 0x20b ? 112 : 96);
    const size_t directoryCountAt = optional + (magic == 0x20b ? 108 : 92);
    if ((magic != 0x10b && magic != 0x20b) || directoryCountAt + 4 > optional + optionalSize)
        return false;
    if (Load32(image + directoryCountAt) < 3 || directories + 3 * 8 > optional + optionalSize)
        return false;
    const uint32_t resourceRva = Load32(image + directories + 2 * 8);
    const size_t sections = optional + optionalSize;
    if (sectionCount > (size - sections) / 40)
        return false;
    size_t root = 0;
    if (resourceRva == 0 || !RvaToOffset(image, size, sections, sectionCount, resourceRva, root))
        return false;

    // Three levels: the type 16, then the first name, then the first language.
    size_t directory = root;
    for (int level = 0; level < 3; ++level)
    {
        if (directory + 16 > size)
            return false;
        const size_t named = Load16(image + directory + 12);
        const size_t ids = Load16(image + directory + 14);
        const size_t entries = directory + 16;
        if (named + ids > (size - entries) / 8)
            return false;
        size_t chosen = SIZE_MAX;
        for (size_t i = 0; i < named + ids && chosen == SIZE_MAX; ++i)
        {
            const uint32_t name = Load32(image + entries + 8 * i);
            // Named entries come before numbered ones, so at the top level only entries from index
            // named on can match the type.
            if (level > 0 || (i >= named && name == kResourceTypeVersion))
                chosen = i;
        }
        if (chosen == SIZE_MAX)
            return false;
        const uint32_t target = Load32(image + entries + 8 * chosen + 4);
        const bool isDirectory = (target & 0x80000000u) != 0;
        // Entry targets are relative to the resource root, and the high bit marks a subdirectory.
        // The first two levels must lead to directories, the third to a data entry.
        const size_t next = root + (target & 0x7FFFFFFFu);
        if (next >= size || isDirectory != (level < 2))
            return false;
        directory = next;
    }
    if (directory + 8 > size)
        return false;
    size_t data = 0;
    const uint32_t dataSize = Load32(image + directory + 4);
    // The data entry holds an image-relative address, unlike the targets above, so it goes through
    // the section table again. On success data < size, so size - data cannot wrap.
    if (!RvaToOffset(image, size, sections, sectionCount, Load32(image + directory), data) || dataSize > size - data)
        return false;
    offset = data;
    length = dataSize;
    return length >= 6;
}

uint32_t GetVersionBlockSize(size_t resourceLength)
{
    // For a resource of 100 bytes: 4 + 100 + 150 + 8 = 262. A UTF-16 unit of 2 bytes needs at most
    // 3 in UTF-8, hence the 3/2; the last 8 leave room for a terminator at the very end.
    return static_cast<uint32_t>(4 + resourceLength + resourceLength * 3 / 2 + 8);
}

// data must have room for GetVersionBlockSize(length) bytes, as all of them are cleared first.
void MakeVersionBlock(const uint8_t* resource, size_t length, void* data)
{
    uint8_t* block = static_cast<uint8_t*>(data);
    std::memset(block, 0, GetVersionBlockSize(length));
    const uint32_t stored = static_cast<uint32_t>(length);
    std::memcpy(block, &stored, 4);
    std::memcpy(block + 4, resource, length);
}

namespace
{
bool ReadImage(const char* path, PathString& bytes, size_t& offset, size_t& length)
{
    // Only regular files of a bounded size are read at all: a pipe or a device
    // would block or never end, a huge file would be read whole first.
    PosixDisk::EntryInfo info;
    if (path == nullptr || PosixDisk::Query(path, PosixDisk::kFollowLinks, &info) != 0 || !info.isRegularFile ||
        info.size > kMaximumImageSize)
        return false;
    // The size is tested again because the file may have grown since the query.
    if (!ReadFileToString(bytes, PathString(path)) || bytes.size() > kMaximumImageSize)
        return false;
    return FindVersionResource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), offset, length);
}
} // namespace

uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle)
{
    if (handle != nullptr)
        *handle = 0;
    PathString bytes;
    size_t offset = 0;
    size_t length = 0;
    return ReadImage(path, bytes, offset, length) ? GetVersionBlockSize(length) : 0;
}

bool GetFileVersionInfoA(const char* path, uint32_t, uint32_t size, void* data)
{
    PathString bytes;
    size_t offset = 0;
    size_t length = 0;
    // A buffer that is too small fails before anything is written.
    if (data == nullptr || !ReadImage(path, bytes, offset, length) || size < GetVersionBlockSize(length))
        return false;
    MakeVersionBlock(reinterpret_cast<const uint8_t*>(bytes.data()) + offset, length, data);
    return true;
}

// Writes into the block when it returns a string, so the block must be writable. On failure buffer
// and length stay untouched.
bool VerQueryValueA(void* block, const char* subBlock, void** buffer, uint32_t* length)
{
    if (block == nullptr || subBlock == nullptr || buffer == nullptr)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(block);
    uint32_t resourceLength = 0;
    std::memcpy(&resourceLength, bytes, 4);
    const uint8_t* resource = bytes + 4;
    VersionNode node;
    if (!ReadNode(resource, 0, resourceLength, node) || !KeyEquals(resource, node, "VS_VERSION_INFO"))
        return false;

    // Repeated, leading and trailing backslashes yield no parts, so "\" gives an empty path and
    // selects the root's fixed information.
    std::vector<std::string> path;
    for (const char* c = subBlock; *c != '\0';)
    {
        while (*c == '\\')
            ++c;
        const char* end = c;
        while (*end != '\0' && *end != '\\')
            ++end;
        if (end != c)
            path.emplace_back(c, end);
        c = end;
    }
    if (path.empty())
    {
        if (node.valueBytes < sizeof(FixedFileInfo) || Load32(resource + node.valueBegin) != kFixedFileInfoSignature)
            return false;
        *buffer = bytes + 4 + node.valueBegin;
        if (length != nullptr)
            *length = sizeof(FixedFileInfo);
        return true;
    }
    for (const std::string& key : path)
    {
        VersionNode child;
        if (!FindChild(resource, node, key, child))
            return false;
        node = child;
    }
    // Only text three levels down, such as \StringFileInfo\040904b0\ProductName, is converted;
    // other values are returned in place with their length in bytes.
    if (node.text && path.size() == 3)
    {
        // The 8-bit copy lives in the room behind the resource, at 3/2 of the
        // text's position: at most 3 bytes per unit before the last (the
        // stored terminator) keeps it clear of the next text's copy.
        char* out = reinterpret_cast<char*>(bytes + 4 + resourceLength + node.valueBegin * 3 / 2);
        // A text of 5 units at 40 has its copy at 60 and takes at most 4 * 3 + 1 = 13 bytes,
        // ending at 73; a text following at 50 or later is copied to 75 or beyond.
        const size_t units = node.valueBytes / 2;
        const uint32_t written =
            static_cast<uint32_t>(WriteUtf8(resource + node.valueBegin, units > 0 ? units - 1 : 0, out));
        *buffer = out;
        if (length != nullptr)
            *length = written;
        return true;
    }
    *buffer = bytes + 4 + node.valueBegin;
    if (length != nullptr)
        *length = static_cast<uint32_t>(node.valueBytes);
    return true;
}
} // namespace win32
