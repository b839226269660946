// Writes a Texture2D through the tools' serialized-file writer, or reads such
// a file back through the persistent object store and writes the texture
// again (texture_serialized_check.py compares the two files and walks the
// fields with the independent reader).
//
//   texture-serialized-probe write <out>
//   texture-serialized-probe rewrite <in> <out>

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Textures/Texture2D.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
int Write(const char* output)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->SetName("probe");
    if (!texture->InitTexture(8, 4, kTexFormatRGBA32, kTextureCreateMipMap))
        return 1;
    SharedTextureData& data = *texture->GetTextureData();
    for (uint32_t i = 0; i < data.imageSize; ++i)
        data.data[i] = uint8_t(i * 13 + 1);
    texture->SetFilterMode(2);
    texture->SetAnisoLevel(3);
    texture->SetMipMapBias(0.5f);
    texture->SetWrapMode(1);
    texture->SetStoredColorSpace(1);
    SerializedFileWriter writer;
    writer.AddObject(*texture, 1);
    const bool written = writer.WriteToFile(output);
    DestroyAndFreeObject(texture);
    return written ? 0 : 1;
}

int Rewrite(const char* input, const char* output)
{
    PlayerPersistentObjectStore* store = CreatePlayerPersistentObjectStore();
    const int32_t id = store->GetInstanceIDFromPathAndPathID(input, 1);
    Object* object = store->LoadObjectByInstanceID(id);
    int result = 1;
    if (object != nullptr && object->IsDerivedFrom(Texture2D::GetTypeStatic()))
    {
        SerializedFileWriter writer;
        writer.AddObject(*object, 1);
        result = writer.WriteToFile(output) ? 0 : 1;
    }
    else
        std::fprintf(stderr, "no Texture2D at path id 1 of %s\n", input);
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
    int result = 2;
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        result = Write(argv[2]);
    else if (argc == 4 && std::strcmp(argv[1], "rewrite") == 0)
        result = Rewrite(argv[2], argv[3]);
    else
        std::fprintf(stderr, "usage: texture-serialized-probe write <out> | rewrite <in> <out>\n");
    if (CleanupObjectModel() != 0)
        result = 1;
    CleanupAsyncReadManager();
    DestroyFileSystem();
    return result;
}
