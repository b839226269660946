#pragma once

// The common part of the probes that write objects into serialized files for
// checks run from outside: the start-up they need and the reread of a file's
// first object through the player's serialized-file reader.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "tools/serialized/SerializedFileWriter.h"

// Core, file system, read manager and object model; false when the object
// model does not start.
inline bool StartFileProbe()
{
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    return InitializeObjectModel();
}

// The store of a probe writing one scene file: the written objects' instance
// ids map to their path ids in that one file (0 for any other object).
class ProbeSceneWriteStore final : public PersistentObjectStore
{
public:
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        fileID = 0;
        auto found = paths.find(instanceID);
        pathID = found != paths.end() ? found->second : 0;
    }
    std::map<int32_t, int64_t> paths;
};

// A probe's scene file in the making: the objects placed, in order, get path
// ids 1, 2, ... of the one file; Write writes them, puts the previous store
// back and destroys them (the destructor does the last two if Write never
// ran).
class ProbeSceneWriter
{
public:
    ProbeSceneWriter() : m_Previous(SetPersistentObjectStore(&m_Store)) {}
    ~ProbeSceneWriter() { Finish(); }
    ProbeSceneWriter(const ProbeSceneWriter&) = delete;
    ProbeSceneWriter& operator=(const ProbeSceneWriter&) = delete;

    void Place(Object* object)
    {
        m_Placed.push_back(object);
        m_Store.paths[object->GetInstanceID()] = int64_t(m_Placed.size());
    }
    // False when the file cannot be written.
    bool Write(const std::string& path)
    {
        SerializedFileWriter writer;
        for (size_t i = 0; i < m_Placed.size(); ++i)
            writer.AddObject(*m_Placed[i], int64_t(i) + 1);
        const bool written = writer.WriteToFile(path.c_str());
        Finish();
        return written;
    }

private:
    void Finish()
    {
        if (m_Finished)
            return;
        m_Finished = true;
        SetPersistentObjectStore(m_Previous);
        for (auto it = m_Placed.rbegin(); it != m_Placed.rend(); ++it)
            DestroyAndFreeObject(*it);
    }

    ProbeSceneWriteStore m_Store;
    PersistentObjectStore* m_Previous;
    std::vector<Object*> m_Placed;
    bool m_Finished = false;
};

// A new object of class T, registered and reset, for a probe to write.
template<class T>
T* ProduceProbeObject()
{
    T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    object->Reset();
    return object;
}

// Writes `object` as path id 1 of a new file.
inline bool WriteProbeObject(Object& object, const char* path)
{
    SerializedFileWriter writer;
    writer.AddObject(object, 1);
    return writer.WriteToFile(path);
}

// Reads path id 1 of `input` into `object` and writes it into `output`; false
// when the file does not open, the read had to convert, or the write fails.
inline bool RereadProbeObject(const char* input, const char* output, Object& object)
{
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    if (file->OpenForRead(input, nullptr, 7168, 2, 0) != kSerializedFileOpened)
    {
        std::fprintf(stderr, "error: %s: not readable\n", input);
        file->Release();
        return false;
    }
    bool converted = false;
    const TypeTree* stored = nullptr;
    ReadSerializedObject(*file, 1, false, false, &stored, &converted, object);
    file->Release();
    return WriteProbeObject(object, output) && !converted;
}

// The whole main of a probe of one object of class T: "write <out>" runs
// `write` (which makes, writes and destroys its object), "reread <in> <out>"
// rereads path id 1 into a new T and writes it again. 0 on success.
template<class T>
int RunSerializedFileProbe(int argc, char** argv, const char* name, bool (*write)(const char*))
{
    if (!StartFileProbe())
        return 1;
    bool ok = false;
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        ok = write(argv[2]);
    else if (argc == 4 && std::strcmp(argv[1], "reread") == 0)
    {
        Object* object = Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        ok = RereadProbeObject(argv[2], argv[3], *object);
        DestroyAndFreeObject(object);
    }
    else
        std::fprintf(stderr, "usage: %s write <out> | reread <in> <out>\n", name);
    return CleanupObjectModel() == 0 && ok ? 0 : 1;
}
