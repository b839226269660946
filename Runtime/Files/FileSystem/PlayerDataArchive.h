#pragma once

// The player data archive: a game may ship its data folder packed into
// "data.orvex3d" inside it. Start-up calls InstallPlayerDataArchive once,
// right after engine initialisation; from then on a path in the data folder
// is served by the archive when it holds a node of that name, else by the
// disk (FileSystem::InstallPlayerDataArchive). Without the archive nothing
// changes and the console says so.

extern const char kPlayerDataArchiveName[]; // "data.orvex3d"

// Installs "<dataFolder>/data.orvex3d" in the process file system; false
// when it is missing or cannot be mounted.
bool InstallPlayerDataArchive(const char* dataFolder);
// Undoes it: the local handler is the default again.
void RemovePlayerDataArchive();
