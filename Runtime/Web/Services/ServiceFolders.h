#pragma once

// A service's folders on disk: the service folder
// "<base>/Orvex/<application identifier>/<type name>" and its archive folder
// "<service folder>/ArchivedEvents", where the event blocks are stored. The
// base is the persistent data folder, or the temporary cache folder when that
// is empty; with both empty the service folder begins with "/Orvex/".

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

enum ServiceResetFlags : uint32_t
{
    kServiceResetArchive = 1, // delete the stored event blocks
    kServiceResetFolder = 2,  // delete the whole service folder
};

// Whether a name from game data can be one path component: not empty, not
// "." or "..", and no "/", "\" or control byte. Reset flags delete the
// service folder recursively, so nothing else may be named.
bool IsSafeServicePathComponent(const char* name);

struct ServiceFolders
{
    CoreString service;
    CoreString archive;
};

// Builds both folder paths; false (with an error naming the identifier) when
// the application identifier or the type name is not one safe component.
bool MakeServiceFolders(const CoreString& persistentPath, const CoreString& cachePath, const char* applicationId,
                        const char* typeName, ServiceFolders& folders);

// Applies the reset flags (the service folder first, then the archive) and
// makes the archive folder with its parents when missing.
bool PrepareServiceFolders(const ServiceFolders& folders, uint32_t resetFlags);
