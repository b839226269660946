// The "mem:" file system as a small op-code interpreter, checked against a
// plain model: a map from each file's key (its name lowered, trailing
// separators dropped) to its bytes and to how many readers and writers hold
// it. Each input runs on a fresh file system. Every op is one byte followed by
// its operands; names come from a small set in several spellings (case,
// doubled separator after the root, trailing separators), so different
// spellings of one file meet.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/MemoryFileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
struct ModelFile
{
    std::string bytes;
    int readers = 0;
    bool writer = false;
};

struct Held
{
    std::unique_ptr<FileAccessor> file;
    std::string key;
    bool writer = false;
};

const char* const kNames[] = {"a", "b", "cd", "e.txt"};
const char* const kRoots[] = {"mem:/", "mem://"};
const char* const kTails[] = {"", "/", "//"};

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

class Interpreter
{
public:
    explicit Interpreter(FuzzInput& input) : m_Input(input) {}

    void Run(MemoryFileSystem* memory)
    {
        m_Memory = memory;
        for (int steps = 0; steps < 64 && !m_Input.Empty(); ++steps)
            Step();
        for (Held& held : m_Held)
            if (held.file)
                FUZZ_CHECK(held.file->Close());
    }

private:
    // A spelling of one of the names; `key` gets the model's key.
    std::string TakePath(std::string& key)
    {
        const uint8_t pick = m_Input.Take<uint8_t>();
        std::string name = kNames[pick % 4];
        if (pick & 4)
            name[0] = char(name[0] - 'a' + 'A');
        key = Lower(name);
        return std::string(kRoots[(pick >> 3) & 1]) + name + kTails[((pick >> 4) & 3) % 3];
    }

    bool Busy(const std::string& key)
    {
        auto it = m_Files.find(key);
        return it != m_Files.end() && (it->second.readers > 0 || it->second.writer);
    }

    std::string ReadAll(const std::string& path, bool& opened)
    {
        FileAccessor file;
        opened = file.Open(path.c_str(), kFileOpenRead);
        if (!opened)
            return std::string();
        std::string text(size_t(file.Size()), '\0');
        uint64_t count = 0;
        FUZZ_CHECK(file.Read(text.size(), text.data(), &count));
        FUZZ_CHECK(count == text.size());
        FUZZ_CHECK(file.Close());
        return text;
    }

    void Step()
    {
        std::string key, otherKey;
        const uint8_t op = m_Input.Take<uint8_t>() % 11;
        const std::string path = TakePath(key);
        switch (op)
        {
        case 0: // write the whole file
        {
            if (Busy(key))
                return;
            const std::vector<uint8_t> bytes = m_Input.TakeBytes(m_Input.Take<uint8_t>() % 64);
            FileAccessor file;
            FUZZ_CHECK(file.Open(path.c_str(), kFileOpenWrite));
            uint64_t count = 0;
            FUZZ_CHECK(file.Write(bytes.size(), bytes.data(), &count) && count == bytes.size());
            FUZZ_CHECK(file.Close());
            m_Files[key].bytes.assign(bytes.begin(), bytes.end());
            break;
        }
        case 1: // read it back
        {
            if (Busy(key))
                return;
            bool opened = false;
            const std::string text = ReadAll(path, opened);
            FUZZ_CHECK(opened == (m_Files.count(key) != 0));
            if (opened)
                FUZZ_CHECK(text == m_Files[key].bytes);
            break;
        }
        case 2: // seek inside, then write
        {
            if (Busy(key) || m_Files.count(key) == 0)
                return;
            std::string& model = m_Files[key].bytes;
            const size_t offset = model.empty() ? 0 : m_Input.Take<uint8_t>() % (model.size() + 1);
            const std::vector<uint8_t> bytes = m_Input.TakeBytes(m_Input.Take<uint8_t>() % 32);
            FileAccessor file;
            FUZZ_CHECK(file.Open(path.c_str(), kFileOpenReadWrite));
            FUZZ_CHECK(file.Seek(int64_t(offset), kFileSeekBegin));
            FUZZ_CHECK(file.Position() == offset);
            uint64_t count = 0;
            FUZZ_CHECK(file.Write(bytes.size(), bytes.data(), &count) && count == bytes.size());
            FUZZ_CHECK(file.Close());
            if (model.size() < offset + bytes.size())
                model.resize(offset + bytes.size(), '\0');
            std::copy(bytes.begin(), bytes.end(), model.begin() + long(offset));
            break;
        }
        case 3: // set the size: cut, or grow with zeros
        {
            if (Busy(key) || m_Files.count(key) == 0)
                return;
            const size_t newSize = m_Input.Take<uint8_t>() % 96;
            FileAccessor file;
            FUZZ_CHECK(file.Open(path.c_str(), kFileOpenReadWrite));
            FUZZ_CHECK(file.SetSize(newSize));
            FUZZ_CHECK(file.Size() == newSize);
            FUZZ_CHECK(file.Close());
            m_Files[key].bytes.resize(newSize, '\0');
            break;
        }
        case 4: // create an empty file
        {
            FileSystemEntry entry(path.c_str());
            const bool existed = m_Files.count(key) != 0;
            FUZZ_CHECK(entry.CreateFile() == !existed);
            m_Files[key];
            break;
        }
        case 5: // delete
        {
            if (Busy(key))
                return;
            FileSystemEntry entry(path.c_str());
            FUZZ_CHECK(entry.Delete(false) == (m_Files.count(key) != 0));
            m_Files.erase(key);
            break;
        }
        case 6: // move onto another name (replacing a file there)
        {
            const std::string to = TakePath(otherKey);
            if (Busy(key) || Busy(otherKey))
                return;
            FileSystemEntry source(path.c_str()), destination(to.c_str());
            const bool expected = m_Files.count(key) != 0 && key != otherKey;
            FUZZ_CHECK(source.MoveWithinHandler(destination) == expected);
            if (expected)
            {
                m_Files[otherKey].bytes = m_Files[key].bytes;
                m_Files.erase(key);
            }
            break;
        }
        case 7: // list every file
        {
            dynamic_array<FileListEntry> listing;
            FUZZ_CHECK(GetFileSystem()->Enumerate("mem:/", listing, true, 0));
            std::map<std::string, int> seen;
            for (const FileListEntry& e : listing)
            {
                std::string listed = Lower(e.path);
                FUZZ_CHECK(listed.compare(0, 5, "mem:/") == 0);
                listed.erase(0, 5);
                FUZZ_CHECK(!e.isDirectory);
                ++seen[listed];
            }
            FUZZ_CHECK(seen.size() == m_Files.size() && listing.size() == m_Files.size());
            for (const auto& [name, file] : m_Files)
                FUZZ_CHECK(seen.count(name) == 1);
            break;
        }
        case 8: // open a reader or a writer and hold it
        {
            const bool writer = m_Input.Take<uint8_t>() & 1;
            Held& slot = m_Held[m_Input.Take<uint8_t>() % 3];
            if (slot.file || (writer && m_Files.count(key) == 0))
                return;
            ModelFile* model = m_Files.count(key) ? &m_Files[key] : nullptr;
            // Readers are refused while a writer holds the file; one writer at a time.
            const bool expected = model != nullptr && !model->writer;
            auto file = std::make_unique<FileAccessor>();
            FUZZ_CHECK(file->Open(path.c_str(), writer ? kFileOpenReadWrite : kFileOpenRead) == expected);
            if (!expected)
                return;
            if (writer)
                model->writer = true;
            else
                ++model->readers;
            slot.file = std::move(file);
            slot.key = key;
            slot.writer = writer;
            break;
        }
        case 9: // close a held file
        {
            Held& slot = m_Held[m_Input.Take<uint8_t>() % 3];
            if (!slot.file)
                return;
            FUZZ_CHECK(slot.file->Close());
            slot.file.reset();
            ModelFile& model = m_Files[slot.key];
            if (slot.writer)
                model.writer = false;
            else
                --model.readers;
            break;
        }
        default: // lock state and handler choice
        {
            FileSystemEntry entry(path.c_str());
            FUZZ_CHECK(entry.Exists() == (m_Files.count(key) != 0));
            if (m_Files.count(key))
                FUZZ_CHECK(entry.IsLocked() == m_Files[key].writer);
            FUZZ_CHECK(GetFileSystem()->FindHandler(path.c_str()) == m_Memory);
            // A local path that only contains the root's text is not a memory path.
            const std::string local = "/tmp/notes-" + path;
            FUZZ_CHECK(GetFileSystem()->FindHandler(local.c_str()) != m_Memory);
            break;
        }
        }
    }

    FuzzInput& m_Input;
    MemoryFileSystem* m_Memory = nullptr;
    std::map<std::string, ModelFile> m_Files;
    Held m_Held[3];
};
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    CreateFileSystem();
    MemoryFileSystem* memory = GetFileSystem()->AcquireMemoryFileSystem();
    Interpreter(input).Run(memory);
    GetFileSystem()->ReleaseMemoryFileSystem();
    DestroyFileSystem();
    return 0;
}

// The seeds (SeedSupport.h).
void SeedMemoryFileSystem(const std::filesystem::path& folder)
{
    // Op byte, path pick, operands (see the input's layout above).
    FuzzSeed(
        folder, "memory_file_system", "write-read-move-list",
        {0, 0, 5, 'h', 'e', 'l', 'l', 'o', 1, 4, 2, 0, 1, 2, 'X', 'Y', 3, 0, 8, 7, 0, 6, 0, 1, 1, 1, 7, 0, 5, 1, 7, 0});
    FuzzSeed(folder, "memory_file_system", "hold-readers-then-writer",
             {0, 2, 3, 'a', 'b', 'c', 8, 2, 0, 0, 8, 2, 0, 1, 9, 0, 0, 9, 0, 1, 8, 2, 1, 2, 9, 0, 2, 1, 2, 4, 3, 4, 3});
}
FUZZ_SEEDS(SeedMemoryFileSystem)
