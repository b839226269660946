#pragma once

// The renderers' animated properties, registered with the animation module
// by Renderer's class initialisation when the module is present:
//
// - kind 21, the material list's entries from reference curves:
//   "m_Materials.Array.data[<index>]" (decimal, unsigned, 32 bits);
//   reading an index past the list answers none, writing one changes
//   nothing.
// - kind 22, material properties through the renderer's property block:
//   "material.<name>" (a float) or "material.<name>.<c>" with exactly one
//   component letter, r g b a (colour) or x y z w (vector). The attribute
//   packs the low 28 bits of the name's CRC-32 (FastPropertyName::Hash28),
//   the component in bits 28-29, bit 30 for colours and bit 31 (bits 28-30
//   clear) for floats. Reading looks in the property block, then in each
//   material that has the property; writing goes into the private block.
// - kind 26, "m_ReceiveShadows": 1 or 0; a written value beyond +-0.001
//   turns receiving on.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"

enum : int32_t
{
    kRendererMaterialReferenceBindingKind = 21,
    kRendererMaterialPropertyBindingKind = 22,
    kRendererReceiveShadowsBindingKind = 26,
};

// The attribute of a material-property binding; false when the text is not
// one.
bool ParseRendererMaterialPropertyAttribute(const char* attributeName, uint32_t& attribute);

// The material index of a material-reference binding path; false when the
// text is not one (no digits, a value past 32 bits, no "]" after the digits,
// anything after it).
bool ParseRendererMaterialReferencePath(const char* attributeName, uint32_t& index);

void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
AnimationBinding* GetRendererAnimationBinding(int32_t kind);
