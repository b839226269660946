#pragma once

// The polygon tessellator the sprite outlines are triangulated with. It lives
// in a kit above the runtime; the player fills the hook at start-up and the
// mesh suites fill it themselves. The default creates nothing, so every
// tessellation gives an empty result.
//
// The six operations: create a tessellator (null when none can be had),
// add a closed contour of 2-component points, tessellate every contour with
// the non-zero winding rule into counter-clockwise triangles (false on
// failure), read the vertices (2 floats each: the inputs in order, then the
// points made where edges cross) and the triangle elements (3 indices each)
// with their counts, and delete it.
//
// Threading: set at start-up; one tessellator is used by one thread at a time.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

struct TessellatorHooks
{
    void* (*create)();
    void (*addContour)(void* tess, const float* xy, int32_t count);
    bool (*tessellate)(void* tess);
    const float* (*vertices)(void* tess, int32_t& vertexCount);
    const int32_t* (*elements)(void* tess, int32_t& triangleCount);
    void (*destroy)(void* tess);
};

// Null restores the default.
void SetTessellatorHooks(const TessellatorHooks* hooks);
const TessellatorHooks& GetTessellatorHooks();
ORVEX_HOOK_PROVIDERS(TessellatorHooks, "the shell over Kits/Tess2 (orvex_platform)")
ORVEX_HOOK_MEMBERS(TessellatorHooks, create, addContour, tessellate, vertices, elements, destroy)
