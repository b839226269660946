#pragma once

// The realtime GI library's one wiring entry ("gi" in the player's wiring
// list): it loads the GI module (the kit allocator, the manager in the GI
// module slot, the per-frame hook of order 85, the output-format choice on
// the graphics capabilities list and the unload on the engine-cleanup
// list). A device that exists already has announced its capabilities: the
// output format is then chosen at once. There is no uninstall: the unload
// runs from the engine-cleanup list.
//
// Threading: main thread, outside any frame.

void InstallGIWiring();

class EnlightenRuntimeManager;

// The module's hooks: the load makes the kit allocator (label "GI",
// alignment 16) and the manager and installs them; the unload, on the
// engine-cleanup list, clears the slot, destroys the manager and then the
// allocator, and leaves the capabilities list. Loading twice keeps the
// first manager.
void LoadGIModule();
void UnloadGIModule();
// The per-frame hook of order 85.
void GIUpdate();
// The manager while the module is loaded, else null.
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool HasEnlightenRuntimeManager();
