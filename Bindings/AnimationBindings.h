#pragma once

// The animation module's internal-call tables in their fixed registration
// order (Bindings/AnimationBindings.cpp): each registers its classes' calls
// in the table's own order; the tables that hold only their terminator
// register nothing but keep their places. The module's internal-call entry
// walks them, then registers the avatar mask's calls.
//
// Threading: registration runs once on the main thread when the scripting
// runtime starts. Ownership: the tables are static data.

#include <cstdint>

struct AnimationCallTable
{
    // The managed classes whose calls the table holds, in order ("" for
    // none).
    const char* classes;
    void (*registerCalls)();
};

// The director animation playables' six tables count as one entry here.
constexpr int32_t kAnimationCallTableCount = 12;

const AnimationCallTable* AnimationCallTables();

// Every table in order, then the avatar mask's calls: what the module's
// internal-call entry runs.
void RegisterAnimationCallTables();
