// renderer-file-probe: the stored forms of the renderer-side classes in
// serialized files, for the check run from outside (renderer_file_check.py):
//   renderer-file-probe <kind> write <out>
//       a file of one sample object of the kind (sorting-group)
//   renderer-file-probe <kind> reread <in> <out>
//       reads the file's object through the player's serialized-file reader
//       and writes that object into a new file
// Exit status 0 on success.

#include <cstdio>
#include <cstring>

#include "Runtime/Renderers/SortingGroup.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
Object* NewObject(const char* kind)
{
    const RuntimeTypeRecord* type = std::strcmp(kind, "sorting-group") == 0 ? &SortingGroup::GetTypeStatic() : nullptr;
    return type != nullptr ? Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked) : nullptr;
}

void FillSample(Object& object)
{
    if (object.IsDerivedFrom(SortingGroup::GetTypeStatic()))
    {
        SortingGroup& group = static_cast<SortingGroup&>(object);
        group.SetEnabled(false);
        group.SetSortingOrder(-300);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartFileProbe())
        return 1;
    bool ok = false;
    Object* object = argc >= 4 ? NewObject(argv[1]) : nullptr;
    if (object != nullptr && argc == 4 && std::strcmp(argv[2], "write") == 0)
    {
        FillSample(*object);
        ok = WriteProbeObject(*object, argv[3]);
    }
    else if (object != nullptr && argc == 5 && std::strcmp(argv[2], "reread") == 0)
        ok = RereadProbeObject(argv[3], argv[4], *object);
    else
        std::fprintf(stderr, "usage: renderer-file-probe sorting-group write|reread ...\n");
    if (object != nullptr)
        DestroyAndFreeObject(object);
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
