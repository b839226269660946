// The streamed-texture path: a resource file read whole (ResourceImage) and
// a Texture2D whose pixels stay in that file uploaded through the
// asynchronous upload of its streamed data, with the player's engine
// (PlayerFuzzSupport.h: its asynchronous read and upload managers, the null
// graphics device). The first byte picks the reader of the stored texture
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order), the next two (little-endian) the length of the
// stored texture that follows; the rest is the resource file "texture.resS"
// of the data folder "mem:/fuzz". Properties: the resource image holds the
// file's bytes; a texture streamed from that file (any other stream path is
// left alone) queues its upload, and once the texture is destroyed (which waits
// for it) the upload is done.

#include <cstring>
#include <vector>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Serialization/SerializedFile/ResourceImage.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "fuzz/PlayerFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// The stream names the file inside the data folder, as the player's do.
const char* const kDataFolder = "mem:/fuzz";
const char* const kStreamName = "texture.resS";
const char* const kResourcePath = "mem:/fuzz/texture.resS";
TypeTree* s_TextureTree = nullptr;

void Setup()
{
    fuzzplayer::Initialize();
    SetDataPath(CoreString(kDataFolder));
    s_TextureTree = fuzzobjects::MakeClassTypeTree<Texture2D>();
}
} // namespace

FUZZ_INITIALIZER(Setup())

FUZZ_PLAYER_LEAK_SUPPRESSIONS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const uint16_t storedLength = input.Take<uint16_t>();
    std::vector<uint8_t> stored;
    for (uint16_t i = 0; i < storedLength && !input.Empty(); ++i)
        stored.push_back(input.Take<uint8_t>());
    const std::vector<uint8_t> file = input.TakeRest();
    if (!fuzzplayer::WriteFile(kResourcePath, file.data(), file.size()))
        return 0;
    {
        ResourceImage image(kResourcePath);
        FUZZ_CHECK(image.GetSize() == file.size());
        FUZZ_CHECK(file.empty() || std::memcmp(image.GetData(), file.data(), file.size()) == 0);
    }

    // Destroying the texture waits for its upload in flight.
    AsyncUploadHandle handle;
    {
        fuzzobjects::TypedObjectHolder<Texture2D> texture;
        fuzzobjects::ReadByMode(*texture.object, *s_TextureTree, stored, mode);
        if (texture.object->GetStreamData().path == kStreamName)
        {
            texture.object->UploadTexture(false);
            handle = texture.object->GetUploadHandle();
        }
    }
    FUZZ_CHECK(GetAsyncUploadManager()->IsUploadDone(handle));
    // As the store does when it unloads the file the texture came from.
    CloseCachedFileForPath(CoreString(kResourcePath));
    GetFileSystem()->DeletePath(kResourcePath, false);
    return 0;
}

namespace
{
// streamed_texture: mode byte, the stored texture's length (two bytes,
// little-endian), a stored Texture2D whose pixels stay in "texture.resS" of
// the data folder at an offset, then that file: an RGBA32 texture
// and a mipmapped DXT1 one whose files hold their pixels, and one whose file
// is cut short.
std::vector<uint8_t> StreamedTextureInput(int32_t side, TextureFormat format, uint32_t flags, uint32_t offset,
                                          size_t fileSize)
{
    fuzzobjects::TypedObjectHolder<Texture2D> texture;
    texture.object->InitTexture(side, side, format, flags | kTextureCreateNative);
    StreamingInfo& stream = texture.object->GetStreamData();
    stream.path = CoreString("texture.resS");
    stream.offset = offset;
    stream.size = texture.object->GetCompleteImageSize();
    const std::vector<uint8_t> stored = fuzzobjects::Write(*texture.object);
    std::vector<uint8_t> input = {uint8_t(stored.size() & 0xFF), uint8_t(stored.size() >> 8)};
    input.insert(input.end(), stored.begin(), stored.end());
    for (size_t i = 0; i < fileSize; ++i)
        input.push_back(uint8_t(i * 13 + 5));
    return input;
}
} // namespace

void SeedStreamedTexture(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "streamed_texture", "rgba32-binary",
             FuzzWith(0, StreamedTextureInput(16, kTexFormatRGBA32, 0, 0, 16 * 16 * 4)));
    FuzzSeed(folder, "streamed_texture", "dxt1-mips-at-offset-converting",
             FuzzWith(1, StreamedTextureInput(16, kTexFormatDXT1, kTextureCreateMipMap, 64, 64 + 256)));
    FuzzSeed(folder, "streamed_texture", "rgba32-file-cut-short",
             FuzzWith(0, StreamedTextureInput(16, kTexFormatRGBA32, 0, 0, 100)));
}
FUZZ_SEEDS(SeedStreamedTexture)
