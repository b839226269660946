#pragma once

// The player's data folders as the engine and scripts see them: the data
// folder, its "StreamingAssets" folder, and the per-application persistent
// data and temporary cache folders named after the company and product names.
// Company and product names come from game data, so every name variant is
// cleaned of path separators, and a candidate with an empty, "." or ".."
// component is never used. The cache folder is per user ($XDG_CACHE_HOME,
// else ~/.cache), created 0700, and refused when it is a symbolic link or
// owned by another user.
//
// Threading: main thread. The two platform folders are looked up once and
// kept (a failed lookup is asked again); the setters override them.
//
// Every variant turns '/' and '\' into '_'; when variant 3 is unusable the
// search and creation fail. The persistent folder base is $XDG_DATA_HOME (else
// ~/.local/share).

#include "Runtime/Core/Utilities/CoreString.h"

// Set by the player start-up until the player layer owns them.
void SetDataPath(const CoreString& path);
void SetCompanyAndProductName(const CoreString& company, const CoreString& product);
// Base folders; empty restores the platform default.
void SetLocalLowAppDataFolder(const CoreString& path);
void SetSystemTempFolder(const CoreString& path);

CoreString GetDataPath();
CoreString GetStreamingAssetsPath();
CoreString GetPersistentDataPath();
CoreString GetTemporaryCachePath();
CoreString GetCompanyProductCacheName();

// Platform folders: $XDG_DATA_HOME (else ~/.local/share) and the per-user
// cache folder; empty when no home is known. The shell's local-low folder
// (Platform/Windows/ShellStartupSteps.h) is the first.
CoreString GetLocalLowAppDataFolder();
CoreString GetSystemTempFolder();

// One name cleaned by variant 0..3 (see the data-folder notes); company tells
// which of the two names it is (variant 2 leaves the product alone, apart
// from path separators).
CoreString CleanCompanyProductName(const CoreString& name, int variant, bool company);
// Cleaned company + "/" + cleaned product; false when either cleaned name is
// empty, "." or "..".
bool CompanyProductNames(int variant, CoreString& out);
// The first existing base + "/" + names for variants 0..3; otherwise false
// with candidate set to the variant-3 form (empty when that is unusable).
bool FindExistingCompanyProductFolder(const CoreString& base, CoreString& candidate);
