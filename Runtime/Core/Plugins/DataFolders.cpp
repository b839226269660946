#include "Runtime/Core/Plugins/DataFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace
{
// Names and folders handed in by the player start-up; empty until set.
struct DataFolderSettings
{
    CoreString dataPath;
    CoreString company;
    CoreString product;
    CoreString localLowOverride;
    CoreString tempOverride;
    // The platform folders once found; empty until then (a failed lookup
    // asks again next time).
    CoreString localLowCache;
    CoreString tempCache;
};

DataFolderSettings& Settings()
{
    static DataFolderSettings settings;
    return settings;
}

bool IsPlainCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           (c >= '\t' && c <= '\r');
}

bool IsReservedCharacter(unsigned char c)
{
    switch (c)
    {
    case 0:
    case '"':
    case '%':
    case '*':
    case '.':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

bool IsUsableComponent(const CoreString& name)
{
    return !name.empty() && !(name == ".") && !(name == "..");
}

CoreString HomeFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return CoreString(value);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return CoreString();
    return CoreString(home) + "/" + fallback;
}

// A folder the current user owns, not reached through a symbolic link.
bool IsPrivateFolder(const CoreString& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

CoreString FindOrCreateFolder(const CoreString& base, bool privateFolder)
{
    if (base.empty())
        return CoreString();
    CoreString candidate;
    if (FindExistingCompanyProductFolder(base, candidate))
        return !privateFolder || IsPrivateFolder(candidate) ? candidate : CoreString();
    if (candidate.empty() || !CreateDirectoryRecursive(candidate))
        return CoreString();
    if (privateFolder)
    {
        if (!IsPrivateFolder(candidate))
            return CoreString();
        chmod(candidate.c_str(), 0700);
    }
    return candidate;
}
} // namespace

void SetDataPath(const CoreString& path)
{
    Settings().dataPath = path;
}

void SetCompanyAndProductName(const CoreString& company, const CoreString& product)
{
    Settings().company = company;
    Settings().product = product;
}

void SetLocalLowAppDataFolder(const CoreString& path)
{
    Settings().localLowOverride = path;
}

void SetSystemTempFolder(const CoreString& path)
{
    Settings().tempOverride = path;
}

CoreString GetLocalLowAppDataFolder()
{
    DataFolderSettings& settings = Settings();
    if (!settings.localLowOverride.empty())
        return settings.localLowOverride;
    if (settings.localLowCache.empty())
        settings.localLowCache = HomeFolder("XDG_DATA_HOME", ".local/share");
    return settings.localLowCache;
}

CoreString GetSystemTempFolder()
{
    DataFolderSettings& settings = Settings();
    if (!settings.tempOverride.empty())
        return settings.tempOverride;
    if (settings.tempCache.empty())
        settings.tempCache = HomeFolder("XDG_CACHE_HOME", ".cache");
    return settings.tempCache;
}

CoreString GetDataPath()
{
    return Settings().dataPath;
}

CoreString GetStreamingAssetsPath()
{
    return AppendPathComponent(Settings().dataPath, "StreamingAssets");
}

CoreString CleanCompanyProductName(const CoreString& name, int variant, bool company)
{
    CoreString out = name;
    const size_t count = name.size();
    for (size_t i = 0; i < count; ++i)
    {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool replace = false;
        switch (variant)
        {
        case 0:
            replace = i > 0 && !IsPlainCharacter(static_cast<unsigned char>(name[i - 1]));
            break;
        case 1:
            replace = !IsPlainCharacter(c);
            break;
        case 2:
            replace = company && IsReservedCharacter(c);
            break;
        default:
            replace = IsReservedCharacter(c);
            break;
        }
        // Path separators never survive: a name is one folder level.
        if (replace || c == '/' || c == '\\')
            out.MutableData()[i] = '_';
    }
    return out;
}

bool CompanyProductNames(int variant, CoreString& out)
{
    CoreString company = CleanCompanyProductName(Settings().company, variant, true);
    CoreString product = CleanCompanyProductName(Settings().product, variant, false);
    if (!IsUsableComponent(company) || !IsUsableComponent(product))
    {
        out.clear();
        return false;
    }
    out = company + "/" + product;
    return true;
}

bool FindExistingCompanyProductFolder(const CoreString& base, CoreString& candidate)
{
    CoreString names;
    for (int variant = 0; variant < 4; ++variant)
    {
        if (!CompanyProductNames(variant, names))
        {
            candidate.clear();
            continue;
        }
        candidate = base + "/" + names;
        if (IsDirectoryCreated(candidate))
            return true;
    }
    return false;
}

CoreString GetPersistentDataPath()
{
    return FindOrCreateFolder(GetLocalLowAppDataFolder(), false);
}

CoreString GetTemporaryCachePath()
{
    return FindOrCreateFolder(GetSystemTempFolder(), true);
}

CoreString GetCompanyProductCacheName()
{
    const int variants[] = {0, 1, 3};
    CoreString name;
    for (int variant : variants)
    {
        CoreString company = CleanCompanyProductName(Settings().company, variant, true);
        CoreString product = CleanCompanyProductName(Settings().product, variant, false);
        name = company + "_" + product;
        if (variant == 3 || IsDirectoryCreated(name))
            break;
    }
    return name;
}
