#pragma once

// The object model's start-up and shut-down pair, for the player and for every
// test fixture and probe that needs the process's object world.
//
// InitializeObjectModel runs, in this order:
//   1. a fresh instance-id map, numbering restarting at the first id;
//   2. the process type registry with the core classes (StaticTypeRegistration),
//      then the caller's own classes (registerClasses);
//   3. numbering of every class (TypeRegistry::InitializeAllTypes), then the
//      class order table sized to them (ClassOrderTable.h);
//   4. the message handler over the numbered classes;
//   5. the class init callbacks, then the post-init ones (which may register
//      message callbacks, so they follow 4);
//   6. the caller's message callbacks (registerMessageCallbacks), then the
//      handler table.
// CleanupObjectModel undoes what ran, in reverse. Objects are not destroyed:
// the caller frees its objects first.
//
// Threading: main thread only, with no other thread touching objects.

#include <cstdint>

class MessageHandler;
class TypeRegistry;

struct ObjectModelStartupOptions
{
    // Called after the core classes are registered, before numbering.
    void (*registerClasses)(TypeRegistry& registry, void* userData) = nullptr;
    // Called after the class init callbacks, before the handler table is
    // built.
    void (*registerMessageCallbacks)(MessageHandler& handler, void* userData) = nullptr;
    void* userData = nullptr;
};

// False when numbering fails (the later steps are skipped then); call
// CleanupObjectModel in either case.
bool InitializeObjectModel(const ObjectModelStartupOptions& options = ObjectModelStartupOptions());
// Returns how many objects were still registered when the instance-id map went
// away (zero after a clean run).
uint32_t CleanupObjectModel();
