// Writes a texture (a Texture2D, or the class named) through the tools'
// serialized-file writer, or reads such a file back through the persistent
// object store and writes the texture again (texture_serialized_check.py
// compares the two files and walks the fields with the independent reader).
//
//   texture-serialized-probe write <out> [Cubemap|Texture2DArray|CubemapArray|Texture3D|RenderTexture|CustomRenderTexture]
//   texture-serialized-probe rewrite <in> <out>

#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Cameras/CustomRenderTexture.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
// Both modes end in the same step: one object goes to a SerializedFileWriter under id 1 and is
// written out. Write builds that object from fixed values, while Rewrite loads it back from a
// file, so a rewrite of a written file should carry the same settings and pixels. Control runs
// from main through the startup calls into one of the two and back through the matching cleanups.
// The result becomes the exit code: 0 for success, 1 for a failure, 2 for wrong arguments.
template<class T>
T* Produce()
{
    // The cast holds because the type passed in is T's own.
    return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// Every pixel byte i becomes i x 13 + 1.
void FillPattern(uint8_t* bytes, size_t size)
{
    // The cast keeps the low eight bits: byte 19 is 248, byte 20 is 261 and wraps to 5. As 13 is
    // odd, the values repeat only after 256 bytes, so shifted or swapped pixels show up.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 13 + 1);
}

// The probe's texture of the class: named "probe", RGBA32, patterned pixels.
Texture* MakeTexture(const char* className)
{
    // A reference to the shared capabilities, so the changes outlast this call. They come before
    // any InitTexture or setter below, and a rewrite run never makes them.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supports2DArrayTextures = caps.supportsCubemapArrayTextures = true;
    caps.maxTextureSize = caps.maxCubeMapSize = 4096;
    caps.maxTextureArraySlices = 2048;
    caps.npotSupport = 2;
    // Mips and sRGB writes hold only where the device renders into mips and
    // the project is in linear colour space.
    caps.supportsMipLevelRendering = true;
    SetActiveColorSpaceProvider([] { return 1; });
    const std::string name = className != nullptr ? className : "Texture2D";
    if (name == "Texture2D" || name == "Cubemap")
    {
        // Cubemap converts to Texture2D here, so both classes share the pixel access below.
        Texture2D* texture = name == "Cubemap" ? Produce<Cubemap>() : Produce<Texture2D>();
        // The cubemap has a single level per face. The 2D texture has the chain 8x4, 4x2, 2x1,
        // 1x1: 43 pixels, or 172 bytes.
        if (name == "Cubemap" ? !texture->InitTexture(4, 4, kTexFormatRGBA32, 0)
                              : !texture->InitTexture(8, 4, kTexFormatRGBA32, kTextureCreateMipMap))
            return nullptr;
        SharedTextureData& data = *texture->GetTextureData();
        // imageSize covers one image, so the product is needed to pattern them all; widening both
        // factors first keeps it from overflowing int.
        FillPattern(data.data.data(), size_t(data.imageSize) * size_t(data.imageCount));
        return texture;
    }
    if (name == "Texture2DArray")
    {
        Texture2DArray* texture = Produce<Texture2DArray>();
        if (!texture->InitTexture(4, 2, 3, kTexFormatRGBA32, true))
            return nullptr;
        // GetData gives a const pointer; the cast lets the pattern go straight into the texture's
        // own storage, with GetDataSize as the bound.
        FillPattern(const_cast<uint8_t*>(texture->GetData()), texture->GetDataSize());
        return texture;
    }
    if (name == "CubemapArray")
    {
        CubemapArray* texture = Produce<CubemapArray>();
        if (!texture->InitTexture(2, 2, 2, kTexFormatRGBA32, false))
            return nullptr;
        FillPattern(const_cast<uint8_t*>(texture->GetData()), texture->GetDataSize());
        return texture;
    }
    if (name == "CustomRenderTexture")
    {
        // A 32 x 16 texture drawn every 0.5 s with one wrapped, swapping
        // zone of pass 1 in pixel space, double-buffered, faces 0 and 2.
        CustomRenderTexture* texture = Produce<CustomRenderTexture>();
        texture->SetWidth(32);
        texture->SetHeight(16);
        texture->SetDepthFormat(0);
        texture->SetAutoGenerateMips(false);
        texture->SetInitSource(kCustomTextureInitMaterial);
        texture->SetInitColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        texture->SetUpdateMode(kCustomTextureEveryFrame);
        texture->SetInitializationMode(kCustomTextureOnce);
        texture->SetUpdateZoneSpace(kUpdateZonePixel);
        texture->CheckConsistency();
        dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
        zones.resize_initialized(1);
        // Before its rotation the zone spans x 0 to 4 and y 12 to 16, flush with two edges of the
        // 32 x 16 texture.
        zones[0].updateZoneCenter = Vector3f(2, 14, 0.5f);
        zones[0].updateZoneSize = Vector3f(4, 4, 1);
        zones[0].rotation = 0.25f;
        zones[0].passIndex = 1;
        zones[0].needSwap = true;
        texture->SetUpdateZones(zones);
        texture->SetUpdatePeriod(0.5f);
        texture->SetShaderPass(1);
        // 5 is binary 101: bits 0 and 2 select the faces.
        texture->SetCubemapFaceMask(5);
        texture->SetDoubleBuffered(true);
        texture->SetWrapUpdateZones(true);
        return texture;
    }
    if (name == "RenderTexture")
    {
        // No pixels: a 2D array target of 64 x 32 x 6 with mip maps and
        // sRGB, four samples, colour format 9 and depth format 1.
        RenderTexture* texture = Produce<RenderTexture>();
        texture->SetWidth(64);
        texture->SetHeight(32);
        texture->SetAntiAliasing(4);
        texture->SetDepthFormat(1);
        texture->SetColorFormat(9);
        texture->SetMipMap(true);
        texture->SetAutoGenerateMips(false);
        texture->SetSRGBReadWrite(true);
        texture->SetDimension(kTexDim2DArray);
        texture->SetVolumeDepth(6);
        return texture;
    }
    if (name == "Texture3D")
    {
        Texture3D* texture = Produce<Texture3D>();
        if (!texture->InitTexture(4, 2, 2, kTexFormatRGBA32, true))
            return nullptr;
        FillPattern(const_cast<uint8_t*>(texture->GetData()), texture->GetDataSize());
        return texture;
    }
    // Names match exactly, case included; any other name ends here and Write returns 1.
    return nullptr;
}

// Makes the texture, gives every class the same common settings, writes it and destroys it. A null
// className selects Texture2D.
int Write(const char* output, const char* className)
{
    Texture* texture = MakeTexture(className);
    if (texture == nullptr)
        return 1;
    texture->SetName("probe");
    texture->SetFilterMode(2);
    texture->SetAnisoLevel(3);
    texture->SetMipMapBias(0.5f);
    texture->SetWrapMode(1);
    texture->SetStoredColorSpace(1);
    SerializedFileWriter writer;
    // Rewrite looks the object up by this same id, so the two must change together.
    writer.AddObject(*texture, 1);
    // The outcome is kept so that the texture is destroyed whether or not the file was written.
    const bool written = writer.WriteToFile(output);
    DestroyAndFreeObject(texture);
    return written ? 0 : 1;
}

// Resolves path and id to an instance id, loads that object through the store and writes it again
// without changing any field.
int Rewrite(const char* input, const char* output)
{
    PlayerPersistentObjectStore* store = CreatePlayerPersistentObjectStore();
    const int32_t id = store->GetInstanceIDFromPathAndPathID(input, 1);
    Object* object = store->LoadObjectByInstanceID(id);
    // Stays 1 unless the write succeeds, so a missing object and one of another class both count
    // as failures.
    int result = 1;
    // The null test must come first. Testing against the base Texture lets one path serve every
    // class Write can make.
    if (object != nullptr && object->IsDerivedFrom(Texture::GetTypeStatic()))
    {
        SerializedFileWriter writer;
        writer.AddObject(*object, 1);
        result = writer.WriteToFile(output) ? 0 : 1;
    }
    else
        std::fprintf(stderr, "no texture at path id 1 of %s\n", input);
    // An object that is not a texture was loaded too and is also destroyed, before the store goes.
    if (object != nullptr)
        DestroyAndFreeObject(object);
    DestroyPlayerPersistentObjectStore();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    if (!InitializeObjectModel())
        return 1;
    // Remains 2 when neither command matches.
    int result = 2;
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "write") == 0)
        result = Write(argv[2], argc == 4 ? argv[3] : nullptr);
    else if (argc == 4 && std::strcmp(argv[1], "rewrite") == 0)
        result = Rewrite(argv[2], argv[3]);
    else
        std::fprintf(stderr, "usage: texture-serialized-probe write <out> [class] | rewrite <in> <out>\n");
    // A nonzero cleanup result overrides whatever the command returned, even a success.
    if (CleanupObjectModel() != 0)
        result = 1;
    // The services stop in the reverse of their starting order.
    CleanupAsyncReadManager();
    DestroyFileSystem();
    return result;
}
