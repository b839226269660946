#pragma once

// The tessellator hooks served by the Tess2 kit, for tests that triangulate
// through the real tessellator (SetTessellatorHooks(&kTess2Hooks)).
//
// Threading: as the kit; one tessellator per hook call sequence.

#include "Kits/Tess2/Tess2.h"
#include "Runtime/Meshes/TessellatorHooks.h"

namespace tess2_hooks
{
inline void* Create()
{
    return Tess2Create();
}
inline void Add(void* t, const float* xy, int32_t n)
{
    Tess2AddContour(static_cast<Tess2Tessellator*>(t), xy, n);
}
inline bool Run(void* t)
{
    return Tess2Tessellate(static_cast<Tess2Tessellator*>(t));
}
inline const float* Vertices(void* t, int32_t& n)
{
    return Tess2GetVertices(static_cast<Tess2Tessellator*>(t), n);
}
inline const int32_t* Elements(void* t, int32_t& n)
{
    return Tess2GetElements(static_cast<Tess2Tessellator*>(t), n);
}
inline void Delete(void* t)
{
    Tess2Delete(static_cast<Tess2Tessellator*>(t));
}
} // namespace tess2_hooks

inline const TessellatorHooks kTess2Hooks = {&tess2_hooks::Create,   &tess2_hooks::Add,      &tess2_hooks::Run,
                                             &tess2_hooks::Vertices, &tess2_hooks::Elements, &tess2_hooks::Delete};
