// Stored event blocks as a crash, a quit or another program leaves them: the
// fuzzed folder name and "e", "s" and "g" files are loaded through a small
// read buffer; a block that loads is saved again and loads with equal
// events, header and tag.
//
// Input: the folder name, "e", "s" and "g", separated by zero bytes (a
// missing part is a missing file).

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/EventBlock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
std::string ScratchArchive()
{
    static const std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() / "orvex-service-blocks-").string();
        path += std::to_string(getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::vector<std::string> Parts(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back().push_back(char(data[i]));
    }
    return parts;
}

bool SameEvents(const EventBlock& a, const EventBlock& b)
{
    if (a.events.size() != b.events.size())
        return false;
    for (size_t i = 0; i < a.events.size(); ++i)
    {
        if (a.events[i]->flags != b.events[i]->flags ||
            std::string(a.events[i]->json.c_str(), a.events[i]->json.size()) !=
                std::string(b.events[i]->json.c_str(), b.events[i]->json.size()))
            return false;
    }
    return true;
}

std::string Text(const CoreString& text)
{
    return std::string(text.c_str(), text.size());
}
} // namespace

static void InitializeServiceBlocks()
{
    FuzzInitialize();
    if (!IsFileSystemCreated())
        CreateFileSystem();
}

FUZZ_INITIALIZER(InitializeServiceBlocks())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Parts(data, size);
    const std::string& name = parts[0];
    // Only names that can be one entry of the scratch folder are written; the
    // reader itself sees every name.
    const bool writable = !name.empty() && name.size() < 64 && name != "." && name != ".." &&
                          name.find('/') == std::string::npos;
    const std::string archive = ScratchArchive();
    const std::string folder = archive + "/" + name;
    if (writable)
    {
        std::filesystem::remove_all(folder);
        mkdir(folder.c_str(), 0700);
        const char* const files[] = {"e", "s", "g"};
        for (size_t i = 1; i < parts.size(); ++i)
            std::ofstream(folder + "/" + files[i - 1], std::ios::binary) << parts[i];
    }
    EventBlock block;
    block.baseFolder = archive.c_str();
    EventReadBuffer buffer(16, 4096);
    if (block.Load(name.c_str(), buffer))
    {
        FUZZ_CHECK(writable);
        FUZZ_CHECK(!block.refused);
        block.headerDirty = true;
        block.dirty = true;
        FUZZ_CHECK(block.Save());
        EventBlock again;
        again.baseFolder = archive.c_str();
        FUZZ_CHECK(again.Load(name.c_str(), buffer) || (block.events.empty() && block.header.empty()));
        FUZZ_CHECK(SameEvents(block, again));
        FUZZ_CHECK(Text(block.header) == Text(again.header));
        FUZZ_CHECK(block.tag.empty() || Text(block.tag) == Text(again.tag));
        FUZZ_CHECK(again.identifier == block.identifier);
    }
    if (writable)
        std::filesystem::remove_all(folder);
    return 0;
}

// The seeds: blocks the writer saves, read back from their folders.
void SeedServiceBlocks(const std::filesystem::path& fuzzFolder)
{
    if (!IsFileSystemCreated())
        CreateFileSystem();
    const std::string archive = ScratchArchive();
    struct Seed
    {
        const char* name;
        const char* header;
        const char* tag;
        std::vector<std::pair<uint32_t, std::string>> events;
    };
    const Seed seeds[] = {
        {"plain", "{\"sessionid\":1}", "", {{0, "{\"a\":1}"}, {3, "{\"b\":\"two\"}"}}},
        {"tagged", "{}", "2", {{1, "{\"long\":\"" + std::string(40, 'x') + "\"}"}, {0, ""}, {5, ""}}},
        {"odd-lines", "", "", {{0, "(a){}"}, {0, "(7)x"}, {2, "{}"}}},
    };
    for (const Seed& seed : seeds)
    {
        EventBlock block;
        block.baseFolder = archive.c_str();
        block.header = seed.header;
        block.tag = seed.tag;
        block.headerDirty = true;
        for (const auto& event : seed.events)
        {
            EventRecord* record = EventRecord::Create(event.second.data(), event.second.size(), event.first);
            block.AddEvent(record);
            record->Release();
        }
        if (!block.Save())
            continue;
        const std::string folder = archive + "/" + block.folderName.c_str();
        std::vector<uint8_t> input = FuzzBytes(block.folderName.c_str());
        for (const char* file : {"e", "s", "g"})
        {
            std::ifstream in(folder + "/" + file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            input.push_back(0);
            input.insert(input.end(), bytes.begin(), bytes.end());
        }
        FuzzSeed(fuzzFolder, "service_blocks", seed.name, input);
        std::filesystem::remove_all(folder);
    }
    // A line cut at the file's end and a name that is no block folder's.
    FuzzSeed(fuzzFolder, "service_blocks", "cut-line", FuzzBytes(std::string("12.0\0(3){\"a\":1}\n{\"b\"", 20)));
    FuzzSeed(fuzzFolder, "service_blocks", "bad-name", FuzzBytes(std::string("x.0\0{}\n", 7)));
}
FUZZ_SEEDS(SeedServiceBlocks)
