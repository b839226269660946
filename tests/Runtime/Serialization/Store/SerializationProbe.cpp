// Developer probe over whole-object serialization, checked from outside:
//   serialization-probe dump-blob <file>        type tree stored in the blob form
//   serialization-probe dump-recursive <file>   type tree stored in the recursive form
//   serialization-probe dump-gameobject         the tree built for a live GameObject
//   serialization-probe roundtrip <first> <second>
//       writes a GameObject's data to <first>, reads it into a fresh
//       GameObject and writes that one's data to <second>
// Tree dumps print one line per node in stored order.

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"

namespace
{
// Walks the nodes by index, not by parent and child, so nesting shows up only in the level number
// that starts each line.
void DumpTree(const TypeTree& tree)
{
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = node.GetNode();
        std::printf("%u %s %s size=%d index=%d array=%u version=%d meta=0x%x\n", record.m_Level, node.GetTypeName(),
                    node.GetFieldName(), record.m_ByteSize, record.m_Index, record.m_IsArray, record.m_Version,
                    record.m_MetaFlag);
    }
}

// Appends the file to `out` in chunks of up to 4096 bytes and fails when the file cannot be
// opened. An empty file gives true and leaves `out` as it was.
bool ReadFile(const char* path, std::vector<uint8_t>& out)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[4096];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        out.insert(out.end(), chunk, chunk + count);
    std::fclose(file);
    return true;
}

bool WriteFile(const char* path, const dynamic_array<uint8_t>& data)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    // A short write is remembered, not returned at once, so that the file is still closed.
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // The close comes first in the condition, so it runs even after a short write. Its result
    // counts because buffered bytes may reach the disk only here.
    return std::fclose(file) == 0 && ok;
}

// Gives the exit code: 0 after a dump, 1 when the file cannot be read or its bytes are refused as
// a tree. Nothing is printed to stdout for a refused tree.
int DumpStored(const char* path, bool blob)
{
    std::vector<uint8_t> data;
    if (!ReadFile(path, data))
    {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    TypeTree tree;
    const uint8_t* cursor = data.data();
    bool read = blob ? tree.ReadBlob(cursor, data.data() + data.size(), false)
                     : tree.ReadNodeRecursive(cursor, data.data() + data.size(), 9);
    if (!read)
    {
        std::fprintf(stderr, "%s: not a valid type tree\n", path);
        return 1;
    }
    DumpTree(tree);
    return 0;
}

GameObject* NewGameObject()
{
    return static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// Runs the two commands that need live objects. The object model has to be up before the first
// GameObject is produced, and both objects are destroyed before it is cleaned up.
int RunWithObjects(int argc, char** argv)
{
    if (!InitializeObjectModel())
        return 1;

    int result = 0;
    GameObject* source = NewGameObject();
    source->SetName("Probe Hero");
    source->SetLayer(5);
    source->SetTag(3);
    // The command name is compared just for the dump; `main` lets through nothing else but a
    // roundtrip with four arguments.
    if (std::strcmp(argv[1], "dump-gameobject") == 0)
    {
        TypeTree tree;
        GenerateTypeTreeForObject(*source, tree, 0);
        DumpTree(tree);
    }
    else if (argc == 4)
    {
        dynamic_array<uint8_t> first(kMemTempAlloc);
        WriteObjectToMemory(first, *source, 0);
        // The copy gets no name, layer or tag here, so whatever of them appears in the second file
        // came through the first one's bytes.
        GameObject* copy = NewGameObject();
        ReadObjectFromMemory(*copy, first, 0);
        dynamic_array<uint8_t> second(kMemTempAlloc);
        WriteObjectToMemory(second, *copy, 0);
        if (!WriteFile(argv[2], first) || !WriteFile(argv[3], second))
            result = 1;
        DestroyAndFreeObject(copy);
    }
    else
    {
        result = 2;
    }
    DestroyAndFreeObject(source);
    // A cleanup that reports anything but 0 turns the exit code into 1, even after a successful
    // command.
    if (CleanupObjectModel() != 0)
        result = 1;
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    if (argc == 3 && std::strcmp(argv[1], "dump-blob") == 0)
        return DumpStored(argv[2], true);
    if (argc == 3 && std::strcmp(argv[1], "dump-recursive") == 0)
        return DumpStored(argv[2], false);
    // The argument count is matched along with the name, so `roundtrip` with one path falls
    // through to the usage text and exit code 2.
    if ((argc == 2 && std::strcmp(argv[1], "dump-gameobject") == 0) ||
        (argc == 4 && std::strcmp(argv[1], "roundtrip") == 0))
        return RunWithObjects(argc, argv);
    std::fprintf(stderr, "usage: serialization-probe dump-blob|dump-recursive <file> | dump-gameobject | roundtrip "
                         "<first> <second>\n");
    return 2;
}
