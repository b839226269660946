/*
 * Writes the numbered types to a text file, one line per type in index order, and builds file
 * paths in the test temp folder.
 */
#include "TypeTreeDump.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Support/Scratch.h"

bool WriteTypeTree(const TypeRegistry& registry, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    for (uint32_t i = 0; i < registry.GetTypeCount(); ++i)
    {
        const RuntimeTypeRecord* record = registry.GetTypeByRuntimeTypeIndex(i);
        std::fprintf(file, "%u %u %s %d\n", record->runtimeTypeIndex, record->descendantCount, record->className,
                     record->persistentTypeID);
    }
    // Closing flushes buffered text, so a late write error can first show up here.
    return std::fclose(file) == 0;
}

std::string TestTempPath(const char* fileName)
{
    return testsupport::TestTempFolder() + "/" + fileName;
}
