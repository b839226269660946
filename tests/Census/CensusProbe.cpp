// Developer tool: prints what the process registers at start-up, so that a
// new class or start-up entry shows as a change of the committed census.
//   classes: | runtime index | "name" | persistent id | base |  in registry
//            order (the numbering of InitializeAllTypes), base "none" for a
//            root;
//   start-up: | order | "name" | init, cleanup |  in the order the init pass
//            would run them (stable by order), "-" for a missing callback.
// The start-up table is read, not run: the object model starts through its
// own pair.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
void PrintClasses()
{
    std::printf("classes\n");
    const TypeRegistry& registry = GetTypeRegistry();
    for (uint32_t i = 0; i < registry.GetTypeCount(); ++i)
    {
        const RuntimeTypeRecord* type = registry.GetTypeByRuntimeTypeIndex(i);
        std::printf("| %u | \"%s\" | %d | %s |\n", i, type->className, type->persistentTypeID,
                    type->base != nullptr ? type->base->className : "none");
    }
}

void PrintStartupTable()
{
    std::printf("start-up\n");
    std::vector<const InitCleanupEntry*> entries;
    for (int32_t i = 0; i < GetInitCleanupEntryCount(); ++i)
        entries.push_back(&GetInitCleanupEntry(i));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const InitCleanupEntry* a, const InitCleanupEntry* b) { return a->order < b->order; });
    for (const InitCleanupEntry* entry : entries)
        std::printf("| %d | \"%s\" | %s, %s |\n", entry->order, entry->name != nullptr ? entry->name : "",
                    entry->init != nullptr ? "init" : "-", entry->cleanup != nullptr ? "cleanup" : "-");
}
} // namespace

int main()
{
    InitializeCore();
    if (!InitializeObjectModel())
        return 1;
    PrintClasses();
    PrintStartupTable();
    return CleanupObjectModel() == 0 ? 0 : 1;
}
