#pragma once

// The scripting manager's map from managed class to its script object, in
// the least form the object model's script entry points need. A script
// object that was destroyed is made anew on the next lookup.
//
// Threading: main thread only.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

typedef struct _MonoClass MonoClass;
class MonoScript;

class MonoManager
{
public:
    // The script object of the class, or null.
    MonoScript* FindScript(MonoClass* klass) const;
    // The script object of the class; a missing one is produced (label
    // BaseObject), reset, initialised from the class and awoken (mode 4).
    // Null for a null class.
    MonoScript* FindOrCreateScript(MonoClass* klass);

private:
    struct Entry
    {
        MonoClass* klass;
        int32_t scriptInstanceID;
    };
    // The index of the class's entry, or -1.
    int32_t FindEntry(MonoClass* klass) const;
    // The script object of the entry at `index`; null for -1 or a destroyed
    // script.
    MonoScript* ResolveEntry(int32_t index) const;

    dynamic_array<Entry> m_Scripts;
};

// Created on first use; DestroyMonoManager frees it (shutdown, tests).
MonoManager& GetMonoManager();
void DestroyMonoManager();
