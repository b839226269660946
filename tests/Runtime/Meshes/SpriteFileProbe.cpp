// sprite-file-probe: the Sprite's stored form in serialized files, for the
// check run from outside (sprite_file_check.py):
//   sprite-file-probe write <out>
//       a file of one sample sprite (a rectangle mesh, border, pivot,
//       extrude, the polygon flag, packing settings)
//   sprite-file-probe reread <in> <out>
//       reads the file's sprite through the player's serialized-file reader
//       and writes that object into a new file
// Exit status 0 on success.

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
Sprite* NewSprite()
{
    return static_cast<Sprite*>(
        Object::Produce(&Sprite::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

bool WriteObject(Sprite& sprite, const char* path)
{
    SerializedFileWriter writer;
    writer.AddObject(sprite, 1);
    const bool written = writer.WriteToFile(path);
    DestroyAndFreeObject(&sprite);
    return written;
}

bool WriteFile(const char* path)
{
    Sprite* sprite = NewSprite();
    sprite->SetName("Probe");
    sprite->CreateFromTexture(nullptr, Rectf(2, 4, 20, 10), Vector2f(0.25f, 0.5f), 10.0f, 3, 0, Vector4f(1, 2, 3, 4),
                              -1.0f, true, nullptr);
    sprite->GetRenderData().GenerateRectMesh(sprite->GetRect(), sprite->GetOffset(), 10.0f);
    sprite->GetRenderData().settingsRaw = SpriteRenderData::kSettingTightMesh | 1u;
    return WriteObject(*sprite, path);
}

bool Reread(const char* input, const char* output)
{
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    if (file->OpenForRead(input, nullptr, 7168, 2, 0) != kSerializedFileOpened)
    {
        std::fprintf(stderr, "error: %s: not readable\n", input);
        file->Release();
        return false;
    }
    Sprite* sprite = NewSprite();
    bool converted = false;
    const TypeTree* stored = nullptr;
    ReadSerializedObject(*file, 1, false, false, &stored, &converted, *sprite);
    file->Release();
    return WriteObject(*sprite, output) && !converted;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    if (!InitializeObjectModel())
        return 1;
    bool ok = false;
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        ok = WriteFile(argv[2]);
    else if (argc == 4 && std::strcmp(argv[1], "reread") == 0)
        ok = Reread(argv[2], argv[3]);
    else
        std::fprintf(stderr, "usage: sprite-file-probe write|reread ...\n");
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
