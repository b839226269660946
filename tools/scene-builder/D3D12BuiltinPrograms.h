#pragma once

// The Direct3D 12 programs of the built-in shaders, written by
// tools/dxbc-writer: the Direct3D family's platform block of a form, whose
// entry 2j is the vertex and 2j + 1 the pixel program of the form's
// Direct3D 11 records j (the baker's own records, as that device and the
// Direct3D 12 device read the same blocks). Each entry carries the program
// in the Direct3D 12 blob form (the binding counts, then the container) and
// its constant buffers, parameters and texture bindings at the registers the
// program reads. A form without programs of its own here gets the baker's
// block (marker entries: those devices draw nothing with them).
//
// Shaders with programs: the clear shader, the unlit default and colour
// shaders (position through the per-draw matrices, the colour property
// _Color), the error shader (magenta), the copy blit (the texture _MainTex
// at the coordinate scaled and offset by _MainTex_ST), the fonts' shader
// (the vertex colour, its alpha multiplied by the glyph atlas's), the GUI
// texture shader (texture x vertex colour x 2), and the sprite, unlit
// transparent and UI shaders (texture x vertex colour x _Color); of the
// default lit shader the forward base pass and the added directional and
// point lights without shadows, with or without fog (its other variants get
// empty entries, which those devices skip).
//
// Threading: pure functions.

#include <cstdint>
#include <vector>

struct SerializedShader;

std::vector<uint8_t> MakeD3D12BuiltinProgramBlob(const SerializedShader& form);

// Whether the form gets programs of its own (not the baker's markers).
bool HasD3D12BuiltinPrograms(const SerializedShader& form);
