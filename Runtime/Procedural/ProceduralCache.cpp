/*
 * Keeps the generated texture images of procedural materials on disk, one LZ4-compressed file per
 * output in a folder named after the material's hash. LoadFromCache reads what is there, drops
 * files that fail their checks and reports the outputs it got; SaveToCache takes that report and
 * writes the others. A file is a 20-byte little-endian header followed by the compressed data, and
 * the header is checked against the image size it describes before the data is unpacked. Both
 * directions also keep the entry's file list and use time in step with the caching manager.
 */
#include "Runtime/Procedural/ProceduralCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
constexpr int kLz4Format = 2;

uint16_t ReadU16(const uint8_t* bytes)
{
    // Low byte first: the bytes 0x00 0x02 read as 512.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t ReadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void WriteU32(uint8_t* bytes, uint32_t value)
{
    // Writes the low byte first whatever the machine's byte order, matching ReadU32: 0x01020304 is
    // stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool ReadExactly(FileAccessor& file, uint64_t offset, uint64_t size, void* buffer)
{
    uint64_t count = 0;
    // A short read counts as a failure, so a truncated file is never taken as whole.
    return file.ReadAt(offset, size, buffer, &count) && count == size;
}

// The 20 header bytes of the open file; false when it has fewer.
bool ReadHeader(FileAccessor& file, uint8_t (&header)[kProceduralCacheHeaderSize])
{
    return ReadExactly(file, 0, kProceduralCacheHeaderSize, header);
}

SubstanceOutputImage ImageOfHeader(const uint8_t* header)
{
    // The buffer starts out null, and the failure path of ReadCacheFileData relies on that when it
    // decides what to free. Bytes 4 to 10 hold width, height, pixel format, channel order and mip
    // count.
    SubstanceOutputImage image = {};
    image.level0Width = ReadU16(header + 4);
    image.level0Height = ReadU16(header + 6);
    image.pixelFormat = header[8];
    image.channelsOrder = header[9];
    image.mipmapCount = header[10];
    return image;
}

// Largest size that LZ4 data of this many bytes can take. 0 means that no answer could be had;
// since a compressed size of 0 is refused too, every header then fails its check.
size_t Lz4Bound(uint64_t size)
{
    Compressor* compressor = CreateCompressor(kLz4Format, kMemTempAlloc);
    if (compressor == nullptr)
        return 0;
    const size_t bound = size > SIZE_MAX ? 0 : compressor->GetMaxCompressedSize(static_cast<size_t>(size));
    DestroyCodec(compressor, kMemTempAlloc);
    return bound;
}

int64_t Now()
{
    // Whole seconds, so two loads within one second see the same time and the second need not
    // rewrite the entry info.
    return static_cast<int64_t>(std::time(nullptr));
}

void RemoveName(dynamic_array<CoreString>& files, const CoreString& name)
{
    // Removes the first match only, which is enough because SaveToCache never adds a name twice.
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] == name)
        {
            files.erase(files.begin() + i);
            return;
        }
}

bool HasName(const dynamic_array<CoreString>& files, const CoreString& name)
{
    return std::find(files.begin(), files.end(), name) != files.end();
}

bool IsCachedBehaviour(int32_t behaviour)
{
    return behaviour == kProceduralLoadingCache || behaviour == kProceduralLoadingDoNothingAndCache;
}
} // namespace

CoreString GetProceduralCacheFolderName(const Hash128& hash)
{
    // Room for 16 bytes of up to three digits and the terminator.
    char name[16 * 3 + 1];
    size_t at = 0;
    // Each byte is written in decimal without padding or separator: 0, 10, 255 become "010255".
    // Entries on disk are found by this name, so changing the form orphans them.
    for (uint8_t byte : hash.hashData.bytes)
        at += static_cast<size_t>(std::snprintf(name + at, sizeof(name) - at, "%d", static_cast<int>(byte)));
    return CoreString(name, at, kMemSubstance);
}

CoreString GetProceduralCacheFileName(uint32_t packageUID)
{
    char name[24];
    // UID 42 gives "42.cache". The longest name, with ten digits, takes 17 characters with its
    // terminator and fits.
    const int length = std::snprintf(name, sizeof(name), "%u.cache", packageUID);
    return CoreString(name, static_cast<size_t>(length), kMemSubstance);
}

int32_t GetProceduralCacheEngineFormat(uint32_t kitFormat)
{
    switch (kitFormat)
    {
    case kSubstancePixelRGBA8: return kTexFormatRGBA32;
    case kSubstancePixelDXT1: return kTexFormatDXT1;
    case 7: return 33;
    case 11: return 34;
    case kSubstancePixelDXT5: return kTexFormatDXT5;
    // An unknown format turns into image size 0 in GetProceduralCacheImageSize, and the header
    // checks then refuse the file.
    default: return -1;
    }
}

uint64_t GetProceduralCacheImageSize(const SubstanceOutputImage& image)
{
    const int32_t format = GetProceduralCacheEngineFormat(image.pixelFormat);
    if (format < 0)
        return 0;
    int32_t mips = image.mipmapCount;
    // A mip count of 0 stands for the full chain down to a side of 1. An image of 256 by 64 halves
    // its longer side 8 times, which gives 9 levels.
    if (mips == 0)
    {
        mips = 1;
        for (int32_t side = std::max<int32_t>(image.level0Width, image.level0Height); side > 1; side >>= 1)
            ++mips;
    }
    const int64_t size =
        CalculateMipChainSize(image.level0Width, image.level0Height, static_cast<TextureFormat>(format), mips);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool CheckCacheFileHeader(FileAccessor& file)
{
    uint8_t header[kProceduralCacheHeaderSize];
    if (!ReadHeader(file, header) || ReadU32(header) != kProceduralCacheSignature)
        return false;
    // Held in 64 bits so that adding the header size below cannot wrap around.
    const uint64_t compressed = ReadU32(header + 12);
    const uint64_t uncompressed = ReadU32(header + 16);
    // The file must end exactly where the header says: 1000 compressed bytes need a file of 1020.
    if (file.Size() != compressed + kProceduralCacheHeaderSize || compressed == 0 || uncompressed == 0)
        return false;
    const SubstanceOutputImage image = ImageOfHeader(header);
    // The dimensions, format and mip count must give the stored uncompressed size. One RGBA32
    // level of 256 by 256 has to say 262144.
    return GetProceduralCacheImageSize(image) == uncompressed && compressed <= Lz4Bound(uncompressed);
}

bool ReadCacheFileData(FileAccessor& file, SubstanceOutputImage& image)
{
    // Reset first, so a failed read leaves an empty image. Whatever buffer the caller had in it
    // must be freed before the call.
    image = SubstanceOutputImage();
    uint8_t header[kProceduralCacheHeaderSize];
    if (!ReadHeader(file, header))
        return false;
    SubstanceOutputImage read = ImageOfHeader(header);
    const uint32_t compressed = ReadU32(header + 12);
    const uint32_t uncompressed = ReadU32(header + 16);
    // The header decides every size: only what it promises is read.
    if (compressed == 0 || uncompressed == 0 || GetProceduralCacheImageSize(read) != uncompressed ||
        compressed > Lz4Bound(uncompressed))
        return false;
    void* source = ORVEX_MALLOC_ALIGNED_NULL(kMemTempAlloc, compressed, 16);
    if (source == nullptr)
        return false;
    bool valid = ReadExactly(file, kProceduralCacheHeaderSize, compressed, source);
    if (valid)
    {
        // Allocated only once the compressed bytes are in, so a truncated file does not cost the
        // larger buffer.
        read.buffer = ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, uncompressed, 16);
        valid = read.buffer != nullptr;
    }
    if (valid)
    {
        Decompressor* decompressor = CreateDecompressor(kLz4Format, kMemTempAlloc);
        size_t sourceSize = compressed;
        size_t produced = uncompressed;
        // Decompression has to yield exactly the promised size; a shorter result would leave the
        // end of the buffer unset.
        valid = decompressor != nullptr && decompressor->Decompress(source, &sourceSize, read.buffer, &produced) &&
                produced == uncompressed;
        if (decompressor != nullptr)
            DestroyCodec(decompressor, kMemTempAlloc);
    }
    ORVEX_FREE(kMemTempAlloc, source);
    if (!valid)
    {
        if (read.buffer != nullptr)
            ORVEX_FREE(kMemSubstance, read.buffer);
        return false;
    }
    // Handed over only on success. The caller then owns the buffer and frees it under
    // kMemSubstance.
    image = read;
    return true;
}

bool WriteCacheFileData(FileAccessor& file, const SubstanceOutputImage& image)
{
    const uint64_t uncompressed = GetProceduralCacheImageSize(image);
    const size_t bound = Lz4Bound(uncompressed);
    void* target = bound != 0 ? ORVEX_MALLOC_ALIGNED_NULL(kMemTempAlloc, bound, 16) : nullptr;
    if (target == nullptr)
    {
        ORVEX_REPORT(kLogModeError, 0, "Could not allocate %d bytes for cache data compression", static_cast<int>(bound));
        return false;
    }
    Compressor* compressor = CreateCompressor(kLz4Format, kMemTempAlloc);
    // Goes in as the room in target and comes back as the number of bytes used.
    size_t compressed = bound;
    const bool packed = compressor != nullptr && image.buffer != nullptr && uncompressed != 0 &&
                        compressor->Compress(image.buffer, static_cast<size_t>(uncompressed), target, &compressed);
    if (compressor != nullptr)
        DestroyCodec(compressor, kMemTempAlloc);
    if (!packed)
    {
        ORVEX_REPORT(kLogModeError, 0, "LZ4 compression failure during cache data compression");
        ORVEX_FREE(kMemTempAlloc, target);
        return false;
    }
    // Asked only now, because the real size is known after compression. Nothing has been written
    // to the file yet if there is no room.
    if (!GetCachingManager().EnsureSpaceFree(compressed + kProceduralCacheHeaderSize))
    {
        ORVEX_FREE(kMemTempAlloc, target);
        return false;
    }
    // Zeroed because byte 11 is not set below and would otherwise carry a stray value to disk.
    uint8_t header[kProceduralCacheHeaderSize] = {};
    WriteU32(header, kProceduralCacheSignature);
    header[4] = static_cast<uint8_t>(image.level0Width);
    header[5] = static_cast<uint8_t>(image.level0Width >> 8);
    header[6] = static_cast<uint8_t>(image.level0Height);
    header[7] = static_cast<uint8_t>(image.level0Height >> 8);
    header[8] = image.pixelFormat;
    header[9] = image.channelsOrder;
    header[10] = image.mipmapCount;
    WriteU32(header + 12, static_cast<uint32_t>(compressed));
    WriteU32(header + 16, static_cast<uint32_t>(uncompressed));
    uint64_t count = 0;
    // A failure from here on can leave a partial file behind; SaveToCache deletes it when it gets
    // false.
    bool written = compressed != 0 && file.Write(sizeof(header), header, &count) && count == sizeof(header);
    written = written && file.Write(compressed, target, &count) && count == compressed;
    if (!written)
        ORVEX_REPORT(kLogModeError, 0, "Error while writing compressed cache data");
    ORVEX_FREE(kMemTempAlloc, target);
    return written;
}

// ---------------------------------------------------------------------------
// The material's cache

CoreString ProceduralMaterialData::GetCacheFolder(bool create) const
{
    return GetCachingManager().GetCacheFolderPath(GetProceduralCacheFolderName(hash).c_str(), create);
}

// True when the entry lists files and every output's file passes the header check. No image data
// is unpacked, so damage inside the compressed part shows up only in LoadFromCache.
bool ProceduralMaterialData::IsCacheComplete() const
{
    const CoreString folder = GetCacheFolder(false);
    dynamic_array<CoreString> files(kMemSubstance);
    int64_t time = 0;
    if (folder.empty() || !CachingManager::ReadEntryInfo(folder.c_str(), files, time) || files.empty())
        return false;
    // Only fills the parameter: with checkOnly set, ReadCacheFile never touches the map.
    std::map<int32_t, SubstanceOutputImage> none;
    CoreString path;
    for (const ProceduralOutputRecord& output : outputs)
        if (!ReadCacheFile(path, none, folder, output, true))
            return false;
    return true;
}

bool ProceduralMaterialData::ReadCacheFile(CoreString& path, std::map<int32_t, SubstanceOutputImage>& images,
                                           const CoreString& folder, const ProceduralOutputRecord& output,
                                           bool checkOnly) const
{
    // Also a result: the caller uses the path to delete a file that failed.
    path = folder + "/" + GetProceduralCacheFileName(output.PackageUID());
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileOpenRead))
        return false;
    bool valid = CheckCacheFileHeader(file);
    if (valid && !checkOnly)
    {
        SubstanceOutputImage& image = images[output.texture];
        // Two outputs may name the same texture. ReadCacheFileData overwrites the image without
        // freeing it, so the earlier buffer has to go first.
        if (image.buffer != nullptr)
            ORVEX_FREE(kMemSubstance, image.buffer);
        valid = ReadCacheFileData(file, image);
        // Keeps the map free of entries without a buffer, which LoadFromCache would otherwise pass
        // on as images.
        if (!valid)
            images.erase(output.texture);
    }
    // Closed before returning, because the caller may delete the file next.
    file.Close();
    return valid;
}

// Appends to cached the package UID of each output it could read, and returns true only when none
// failed. After a partial load the images that were read are still used, and SaveToCache later
// skips them.
bool ProceduralMaterialData::LoadFromCache(std::vector<uint32_t>& cached)
{
    // Changed inputs mean that the stored images no longer show the material's present state.
    if (!IsCachedBehaviour(loadingBehavior) || (flags & kProceduralCachedInputChanged) != 0)
        return false;
    const CoreString folder = GetCacheFolder(false);
    dynamic_array<CoreString> files(kMemSubstance);
    int64_t time = 0;
    if (folder.empty() || !CachingManager::ReadEntryInfo(folder.c_str(), files, time) || files.empty())
        return false;
    bool result = true;
    std::map<int32_t, SubstanceOutputImage> images;
    CoreString path;
    for (const ProceduralOutputRecord& output : outputs)
    {
        // An output without a texture has nowhere to put an image and does not count as missing.
        if (output.texture == 0)
            continue;
        if (ReadCacheFile(path, images, folder, output, false))
        {
            cached.push_back(output.PackageUID());
            continue;
        }
        result = false;
        // A file that cannot be used leaves both the disk and the list, so SaveToCache can write
        // it anew.
        FileSystemEntry(path.c_str()).Delete(false);
        RemoveName(files, GetProceduralCacheFileName(output.PackageUID()));
    }
    // With a system present the buffers are passed on to it and must not be freed here; without
    // one nobody else would free them.
    if (SubstanceSystem* system = GetSubstanceSystem())
        for (const auto& entry : images)
            system->AddCurrentImage(entry.first, entry.second);
    else
        for (auto& entry : images)
            ORVEX_FREE(kMemSubstance, entry.second.buffer);
    CachingManager& manager = GetCachingManager();
    // No listed file is left, so the whole entry goes and the time updates below have nothing to
    // apply to.
    if (files.empty())
    {
        manager.DeleteCacheFolder(folder.c_str());
        return false;
    }
    // The entry's info is rewritten when its list lost a file or its use
    // time moved: the same bytes again would only cost a flush of the file.
    const int64_t now = Now();
    if (!result || now != time)
        CachingManager::WriteEntryInfo(folder.c_str(), files, now);
    manager.MarkEntryUsed(folder.c_str(), now);
    return result;
}

bool ProceduralMaterialData::WriteCacheFile(CoreString& path, const CoreString& folder,
                                            const ProceduralOutputRecord& output,
                                            const SubstanceOutputImage& image) const
{
    path = folder + "/" + GetProceduralCacheFileName(output.PackageUID());
    // For these two states a file that already exists is kept as it is. Returning true still gets
    // its name into the entry's list.
    if ((output.boundState == 3 || output.boundState == 4) && FileSystemEntry(path.c_str()).Exists())
        return true;
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileOpenWrite))
        return false;
    const bool written = WriteCacheFileData(file, image);
    file.Close();
    return written;
}

void ProceduralMaterialData::SaveToCache(const std::map<int32_t, SubstanceOutputImage>& images,
                                         const std::vector<uint32_t>& cached)
{
    // Written at most once per material data, and never with changed inputs, since the folder is
    // named by the hash and not by input values.
    if (!IsCachedBehaviour(loadingBehavior) || (flags & (kProceduralCacheWritten | kProceduralCachedInputChanged)) != 0)
        return;
    const CoreString folder = GetCacheFolder(true);
    if (folder.empty())
        return;
    dynamic_array<CoreString> files(kMemSubstance);
    int64_t time = 0;
    // The result may be ignored: for a new folder the list simply stays empty and is filled below.
    CachingManager::ReadEntryInfo(folder.c_str(), files, time);
    CoreString path;
    for (const auto& entry : images)
    {
        const ProceduralOutputRecord* output = nullptr;
        // Images are keyed by texture while files are named by package UID, so the output record
        // is needed to get from one to the other.
        for (const ProceduralOutputRecord& record : outputs)
            if (record.texture == entry.first)
            {
                output = &record;
                break;
            }
        // Skips textures that are not this material's and outputs that LoadFromCache just read
        // from disk.
        if (output == nullptr ||
            std::find(cached.begin(), cached.end(), output->PackageUID()) != cached.end())
            continue;
        const CoreString name = GetProceduralCacheFileName(output->PackageUID());
        if (WriteCacheFile(path, folder, *output, entry.second))
        {
            if (!HasName(files, name))
                files.push_back(name);
            continue;
        }
        // Clears away a partly written file and its name, so the list never promises an image that
        // was not stored.
        FileSystemEntry(path.c_str()).Delete(false);
        RemoveName(files, name);
    }
    CachingManager& manager = GetCachingManager();
    if (files.empty())
    {
        manager.DeleteCacheFolder(folder.c_str());
        return;
    }
    const int64_t now = Now();
    // Goes over the full list, including files kept from earlier, and reports each one's size on
    // disk with its header.
    for (const CoreString& name : files)
    {
        FileAccessor file;
        const CoreString each = folder + "/" + name;
        if (file.Open(each.c_str(), kFileOpenRead))
        {
            manager.AddToIndex(folder.c_str(), file.Size(), now);
            file.Close();
        }
    }
    // Follows the image files, because readers consult this list first and treat an entry with no
    // readable list as not cached.
    CachingManager::WriteEntryInfo(folder.c_str(), files, now);
    // Makes later calls return at the top instead of compressing the same images again.
    flags |= kProceduralCacheWritten;
}
