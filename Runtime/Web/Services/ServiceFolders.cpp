#include "Runtime/Web/Services/ServiceFolders.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

namespace
{
bool DeleteTree(const CoreString& path)
{
    FileSystemEntry entry(path.c_str());
    return !entry.Exists() || entry.Delete(true);
}
} // namespace

bool IsSafeServicePathComponent(const char* name)
{
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* c = name; *c != '\0'; ++c)
    {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\')
            return false;
    }
    return true;
}

bool MakeServiceFolders(const CoreString& persistentPath, const CoreString& cachePath, const char* applicationId,
                        const char* typeName, ServiceFolders& folders)
{
    if (!IsSafeServicePathComponent(applicationId) || !IsSafeServicePathComponent(typeName))
    {
        ORVEX_ERROR("The cloud project identifier '%s' is not a valid folder name; the service stays off.",
                    applicationId != nullptr ? applicationId : "");
        return false;
    }
    const CoreString& base = persistentPath.empty() ? cachePath : persistentPath;
    folders.service = CoreString(kMemCloudService);
    folders.service.Append(base);
    folders.service.Append("/Orvex/");
    folders.service.Append(applicationId);
    folders.service.push_back('/');
    folders.service.Append(typeName);
    folders.archive = CoreString(folders.service, kMemCloudService);
    folders.archive.Append("/ArchivedEvents");
    return true;
}

bool PrepareServiceFolders(const ServiceFolders& folders, uint32_t resetFlags)
{
    if (resetFlags & kServiceResetFolder)
        DeleteTree(folders.service);
    if (resetFlags & kServiceResetArchive)
        DeleteTree(folders.archive);
    FileSystemEntry archive(folders.archive.c_str());
    if (archive.Exists())
        return archive.IsDirectory();
    return CreateDirectoryRecursive(folders.archive);
}
