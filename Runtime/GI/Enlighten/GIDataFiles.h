#pragma once

// The GI data files of a scene: one file per kind and per system or probe
// set, named "<first two digits>/<32 hex digits of the hash>.<extension>".
// The platform kinds ("iws", "rsc", "rpc") add the solver platform suffix
// to their extension.
//
// The four kit records ("iws", "rsc", "rpc", "caw") share one layout: the
// format tag 0xAD105174, the version, the kind's fixed header bytes, then
// its data blocks ({two 16-bit words, signed 32-bit length, the bytes}).
// "vis" is a 32-bit length and its bytes; "ecm" a GITexelRegionMap; "pos"
// ProbeSetPositions; "rgb" the kit's RGBX texture stream.
//
// Every loader opens, reads and closes its file in one call. A missing file
// answers false (with "Failed opening GI file: '%s'.\n" unless quiet); an
// unreadable one null, and false with "Failed reading from: '%s'.\n" unless
// quiet (a quiet load answers true with null). Readers report through the
// kit's report channel (level 16). Every length, count or size is checked,
// in 64 bits, against the bytes left in the file before memory is taken for
// it; nothing a failed load allocated survives it.

#include <cstdint>

#include "Kits/Enlighten/include/EnlightenRecords.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Hash128.h"

class FileAccessor;
class GIFileStream;
class ProbeSetPositions;
struct GITexelRegionMap;
namespace Geo
{
class GeoRGBXTexture;
}

// 0 "ref", 1 and -1 "sse", 5 "neo", anything else "nil".
const char* GetSolverPlatformName(int platform);
CoreString BuildGIFileName(const Hash128& hash, const CoreString& extension);
// folder + "/" + name, made absolute unless the folder is.
CoreString ResolveGIFilePath(const CoreString& folder, const CoreString& name);
// Opens the file for reading; an "archive:/" folder is searched once more in
// "Lightmaps" two levels up.
bool OpenGIFile(FileAccessor& file, const CoreString& folder, const CoreString& name, bool quiet);

// The kit records' readers (flags pick the optional blocks).
Enlighten::InputWorkspace* ReadInputWorkspace(GIFileStream& stream, uint32_t flags);
Enlighten::RadSystemCore* ReadRadSystemCore(GIFileStream& stream, uint32_t flags);
Enlighten::RadProbeSetCore* ReadRadProbeSetCore(GIFileStream& stream, uint32_t flags);
Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(GIFileStream& stream);
// One block into its record: false (nothing allocated) for a failed read, a
// negative length or one the file cannot hold, or memory that cannot be had.
bool ReadGIDataBlock(Enlighten::DataBlock& block, GIFileStream& stream);
// Reads a block header and moves past its bytes (a negative length moves
// back; the next read decides).
void SkipGIDataBlock(GIFileStream& stream);
// The "vis" buffer (kit memory, alignment 16), null when unreadable.
void* ReadVisibilityData(GIFileStream& stream);

bool LoadInputWorkspaceFile(Enlighten::InputWorkspace** out, const CoreString& folder, const Hash128& hash,
                            int platform, bool quiet);
bool LoadRadSystemCoreFile(Enlighten::RadSystemCore** out, const CoreString& folder, const Hash128& hash,
                           int platform, bool quiet);
bool LoadRadProbeSetCoreFile(Enlighten::RadProbeSetCore** out, const CoreString& folder, const Hash128& hash,
                             int platform, bool quiet);
bool LoadVisibilityDataFile(void** out, const CoreString& folder, const Hash128& hash, bool quiet);
bool LoadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData** out, const CoreString& folder,
                                    const Hash128& hash, bool quiet);
bool LoadRGBXTextureFile(Geo::GeoRGBXTexture** out, const CoreString& folder, const Hash128& hash, bool quiet);
bool LoadTexelRegionMapFile(GITexelRegionMap** out, const CoreString& folder, const Hash128& hash, bool quiet);
bool LoadProbeSetPositionsFile(ProbeSetPositions** out, const CoreString& folder, const Hash128& hash, bool quiet);

// Each frees every block's data, then the record, and clears the holder.
void FreeInputWorkspace(Enlighten::InputWorkspace** holder);
void FreeRadSystemCore(Enlighten::RadSystemCore** holder);
void FreeRadProbeSetCore(Enlighten::RadProbeSetCore** holder);
void FreeClusterAlbedoWorkspaceMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData** holder);
void FreeVisibilityData(void** holder);
