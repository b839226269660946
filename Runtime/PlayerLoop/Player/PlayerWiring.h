#pragma once

// The player's wiring: one ordered list with one entry per module library,
// each the module's door Install<Module>Wiring (Runtime/<Module>/
// <Module>Wiring.h: its module slot, its player-loop slots and the hook
// records it provides), installed by name and uninstalled in reverse. Lower
// libraries reach higher ones only through such records; this list is the
// one place that fills them, so a seam that is never set shows here (and in
// the wiring census, tests/Census) instead of silently keeping its default.
//
// The engine start (PlayerStartup.h) installs the whole list once the object
// model exists, and the engine clean-up uninstalls it before the object model
// goes. Test fixtures install a subset by name.
//
// Records the list does not fill (the shell's, the ones filled while the
// scripting runtime loads) are named in the list's comment.
//
// Threading: main thread, outside any frame.

#include <cstdint>

struct PlayerWiringEntry
{
    // Short name of the entry: the module's ("gfxdevice", "rendering", ...).
    const char* name;
    // The library that provides the answers.
    const char* provider;
    void (*install)();
    // Null: the entry needs no undoing (its record is reset by a later step).
    void (*uninstall)();
};

// The list in installation order.
const PlayerWiringEntry* GetPlayerWiringEntries(int32_t& count);

// Installs every entry in order; a second call without an uninstall in
// between does nothing.
void InstallPlayerWiring();
// Uninstalls the installed entries in reverse order.
void UninstallPlayerWiring();
bool IsPlayerWiringInstalled();

// Installs one entry by name; false (and an error logged) for an unknown
// name. The fixture's matching uninstall is UninstallPlayerWiringEntry.
bool InstallPlayerWiringEntry(const char* name);
bool UninstallPlayerWiringEntry(const char* name);

// Called after each entry is installed with its name, in order (the wiring
// census attributes what changed to the entry). Null: none.
typedef void (*PlayerWiringObserver)(const PlayerWiringEntry& entry);
void SetPlayerWiringObserver(PlayerWiringObserver observer);
// Called right before each entry is installed (the wiring census tells the
// entries' changes from those of the start-up steps before them). Null: none.
void SetPlayerWiringBeforeObserver(PlayerWiringObserver observer);
