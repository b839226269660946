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

#include "Runtime/Meshes/Sprite.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
Sprite* NewSprite()
{
    return static_cast<Sprite*>(
        Object::Produce(&Sprite::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

bool WriteObject(Sprite& sprite, const char* path)
{
    const bool written = WriteProbeObject(sprite, path);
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
    Sprite* sprite = NewSprite();
    const bool ok = RereadProbeObject(input, output, *sprite);
    DestroyAndFreeObject(sprite);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartFileProbe())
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
