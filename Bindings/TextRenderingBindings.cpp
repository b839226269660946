// The text rendering module's registration (kModuleTextRendering): its
// internal calls (the name table and the parallel function table below,
// walked by RegisterTextRenderingBindings), its initialise entry (the module
// interface, InitializeTextRenderingModule) and its clean-up entry
// (CleanupTextRenderingModule). The Font class registers through its own
// declaration.

#include <cstddef>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Text/TextRenderingModule.h"

namespace
{
// Null-terminated; kTextRenderingFunctions[i] serves kTextRenderingNames[i].
const char* const kTextRenderingNames[] = {nullptr};
const void* const kTextRenderingFunctions[] = {nullptr};
static_assert(sizeof(kTextRenderingNames) / sizeof(kTextRenderingNames[0]) ==
                  sizeof(kTextRenderingFunctions) / sizeof(kTextRenderingFunctions[0]),
              "every internal call name has its function");

void RegisterTextRenderingBindings()
{
    for (size_t i = 0; kTextRenderingNames[i] != nullptr; ++i)
        Scripting::RegisterInternalCall(kTextRenderingNames[i], kTextRenderingFunctions[i]);
}

ModuleEntryPoints TextRenderingEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterTextRenderingBindings;
    entries.initialize = &InitializeTextRenderingModule;
    entries.cleanup = &CleanupTextRenderingModule;
    return entries;
}

const ModuleRegistration s_TextRenderingModule(kModuleTextRendering, TextRenderingEntryPoints());
} // namespace
