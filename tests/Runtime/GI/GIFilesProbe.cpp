// The GI data files from outside:
//
//   gi-files-probe <folder>     loads every file of <folder>/manifest.json
//                               (gi-data's) through the loaders over the
//                               real file system, not quiet, and prints one
//                               JSON line per file: kind, folder, the
//                               loader's answer, whether an object came
//                               back, its version and block lengths (the
//                               sizes for "vis", "ecm", "pos", "rgb"), the
//                               messages logged and the kit's reports
//   gi-files-probe threads <usage>...
//                               for each tier usage ("usage <n>" first),
//                               starts a worker group of the count 8
//                               processors get at that usage, runs one empty
//                               task per thread and stops it

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "tests/Runtime/GI/GILoadSupport.h"

namespace
{
std::vector<std::string> g_Logs;
std::vector<std::string> g_Reports;
Geo::AnsiAllocator g_Allocator;

bool Listen(LogType, const char* format, va_list args)
{
    char text[2048];
    std::vsnprintf(text, sizeof(text), format, args);
    g_Logs.push_back(text);
    return true;
}

void Report(int level, const char* text)
{
    g_Reports.push_back(std::to_string(level) + " " + text);
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

std::string List(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts)
        out += (out.empty() ? "" : ", ") + Quoted(text);
    return "[" + out + "]";
}

int Files(const std::string& folder)
{
    std::string text;
    if (FILE* in = std::fopen((folder + "/manifest.json").c_str(), "rb"))
    {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
            text.append(buffer, got);
        std::fclose(in);
    }
    rapidjson::Document manifest;
    manifest.Parse(text.c_str());
    if (manifest.HasParseError() || !manifest.IsObject() || !manifest.HasMember("files"))
    {
        std::fprintf(stderr, "error: no manifest in %s\n", folder.c_str());
        return 1;
    }
    CreateFileSystem();
    Geo::SetMemoryAllocator(&g_Allocator);
    Geo::SetReportHandler(&Report);
    AddLogListener(&Listen);
    for (const rapidjson::Value& entry : manifest["files"].GetArray())
    {
        const std::string kind = entry["kind"].GetString();
        const std::string sub = entry["folder"].GetString();
        const std::string name = entry["name"].GetString();
        const size_t slash = name.find('/');
        const Hash128 hash = Hash128FromString(name.substr(slash + 1, 32).c_str(), 32);
        g_Logs.clear();
        g_Reports.clear();
        const gitest::LoadOutcome outcome =
            gitest::LoadGIKind(kind, CoreString((folder + "/" + sub).c_str()), hash, false);
        std::string lengths;
        for (int64_t size : outcome.sizes)
            lengths += (lengths.empty() ? "" : ", ") + std::to_string(size);
        std::printf("{\"kind\": %s, \"folder\": %s, \"result\": %s, \"loaded\": %s, \"version\": %d, \"sizes\": [%s], "
                    "\"logs\": %s, \"reports\": %s}\n",
                    Quoted(kind).c_str(), Quoted(sub).c_str(), outcome.result ? "true" : "false",
                    outcome.loaded ? "true" : "false", outcome.version, lengths.c_str(), List(g_Logs).c_str(), List(g_Reports).c_str());
    }
    CleanupLogListeners();
    DestroyFileSystem();
    return 0;
}
// One group per usage, of the count 8 processors get at it: started (it
// prints its set-up line and each thread its own), given one empty task per
// thread, stopped.
int Threads(int count, char** usages)
{
    for (int i = 0; i < count; ++i)
    {
        const int32_t usage = std::atoi(usages[i]);
        std::printf("usage %d\n", usage);
        std::fflush(stdout);
        GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(GIWorkerThreadCountForUsage(8, usage));
        group->Start();
        std::vector<Enlighten::TaskRecord> tasks(size_t(group->GetNumThreads()));
        group->Execute(tasks.data());
        group->Release();
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    if (argc >= 3 && std::strcmp(argv[1], "threads") == 0)
        return Threads(argc - 2, argv + 2);
    if (argc == 2)
        return Files(argv[1]);
    std::fprintf(stderr, "usage: gi-files-probe <folder> | gi-files-probe threads <usage>...\n");
    return 2;
}
