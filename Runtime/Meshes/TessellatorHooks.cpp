#include "Runtime/Meshes/TessellatorHooks.h"

namespace
{
void* NoTessellator()
{
    return nullptr;
}
void NoContour(void*, const float*, int32_t) {}
bool NoTessellation(void*)
{
    return false;
}
const float* NoVertices(void*, int32_t& vertexCount)
{
    vertexCount = 0;
    return nullptr;
}
const int32_t* NoElements(void*, int32_t& triangleCount)
{
    triangleCount = 0;
    return nullptr;
}
void NoDestroy(void*) {}

// Positional, so the order must follow the members of TessellatorHooks.
const TessellatorHooks kDefaultTessellatorHooks = {&NoTessellator, &NoContour,  &NoTessellation,
                                                   &NoVertices,    &NoElements, &NoDestroy};
const TessellatorHooks* s_TessellatorHooks = &kDefaultTessellatorHooks;
} // namespace

void SetTessellatorHooks(const TessellatorHooks* hooks)
{
    // Keeps the pointer, not a copy, so the table must outlive its use.
    s_TessellatorHooks = hooks != nullptr ? hooks : &kDefaultTessellatorHooks;
}

const TessellatorHooks& GetTessellatorHooks()
{
    return *s_TessellatorHooks;
}
