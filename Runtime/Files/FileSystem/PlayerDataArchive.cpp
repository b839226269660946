/*
 * Forwards both calls to the process file system; when there is none, installing answers false and
 * removing does nothing. The archive path is the data folder joined with the fixed archive name.
 */
#include "Runtime/Files/FileSystem/PlayerDataArchive.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileSystem/FileSystem.h"

const char kPlayerDataArchiveName[] = "data.orvex3d";

bool InstallPlayerDataArchive(const char* dataFolder)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    CoreString archive = AppendPathComponent(CoreString(dataFolder, kMemFile), CoreString(kPlayerDataArchiveName));
    return fileSystem->InstallPlayerDataArchive(dataFolder, archive.c_str());
}

void RemovePlayerDataArchive()
{
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->RemovePlayerDataArchive();
}
