#pragma once

// Set-up shared by the GI benchmarks: an engine with the kit's allocator,
// the memory file system and lightmap settings in their slot, GI files
// written into "mem:/", and a manager with the scene loaded whose
// worker-thread console lines stay out of the benchmark's JSON.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "tools/gi-data/GIDataWriter.h"

namespace gibench
{
inline void PutFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FileSystemEntry(path.substr(0, path.rfind('/')).c_str()).CreateDirectory();
    FileAccessor file;
    uint64_t written = 0;
    file.Open(path.c_str(), kFileOpenWrite);
    file.Write(bytes.size(), bytes.data(), &written);
    file.Close();
}

// The six files of a system's description in the folder.
inline void PutSystemFiles(const std::string& folder, const giwriter::SystemDescription& d)
{
    for (giwriter::Kind kind :
         {giwriter::Kind::kInputWorkspace, giwriter::Kind::kVisibility, giwriter::Kind::kClusterAlbedo,
          giwriter::Kind::kSystemCore, giwriter::Kind::kRgbx, giwriter::Kind::kRegionMap})
        PutFile(folder + "/" + giwriter::FileName(d.systemGuid, kind),
                giwriter::Lay(giwriter::ContentOf(d, kind)).bytes);
}

// System `n` (its GUID's first two bytes; probe set n) of side x side
// output texels: one input point, one cluster, a one-texel region map.
inline giwriter::SystemDescription Described(int32_t n, int32_t side)
{
    giwriter::SystemDescription d;
    for (int i = 0; i < 16; ++i)
    {
        d.systemGuid[i] = uint8_t(i == 0 ? n & 0xff : i == 1 ? n >> 8 : i);
        d.probeSetGuid[i] = uint8_t(i == 0 ? n : 0xa0 + i);
    }
    d.outputWidth = side;
    d.outputHeight = side;
    d.points = {0, 0, 0, 0, 1, 0};
    d.clusters = 1;
    d.regionWidth = 1;
    d.regionHeight = 1;
    d.regions = {1};
    d.rgbxWidth = 1;
    d.rgbxHeight = 1;
    d.rgbx = {1, 2, 3, 0};
    d.probes = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    d.visibilityBytes = 8;
    return d;
}

// The object model, the memory file system and the kit allocator; answers
// new lightmap settings (realtime GI on), not yet in their slot.
inline LightmapSettings* StartEngine()
{
    static Geo::AnsiAllocator allocator;
    Geo::SetMemoryAllocator(&allocator);
    InitializeObjectModel();
    CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        Object::Produce(&LightmapSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->GetGISettings().m_EnableRealtimeLightmaps = true;
    return settings;
}

// The settings put in their slot and a new manager with the folder's scene
// loaded and stepped once. The worker threads' console lines (some begin
// with spaces) stay out of the benchmark's JSON: stdout goes to /dev/null
// while the step has every worker run (and print).
inline EnlightenRuntimeManager* LoadScene(LightmapSettings* settings, const char* folder)
{
    SetManagerInContext(kLightmapSettingsSlot, settings);
    std::fflush(stdout);
    const int console = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    manager->LoadSceneGIData(CoreString(folder));
    manager->GetUpdateManager()->Update();
    manager->GetUpdateManager()->Flush();
    std::fflush(stdout);
    ::dup2(console, 1);
    ::close(null);
    ::close(console);
    return manager;
}
} // namespace gibench
