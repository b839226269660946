#pragma once

// The process-wide cache of laid-out texts (text mesh generators) that the
// text module hands to the immediate-mode GUI. This is its least form: the
// list is empty and a lookup answers null (the GUI then draws and measures no
// text); the trim (once a frame, after the GPU cache ageing) and the clear
// (after a scene replacement, at shutdown, on a font atlas rebuild) walk it.
//
// Threading: main thread.

#include <cstdint>

struct TextGeneratorRequest;
class TextMeshGenerator;

// The cached generator of the request, or null.
TextMeshGenerator* GetTextMeshGenerator(const TextGeneratorRequest& request);
// Drops the generators unused for a while.
void TrimTextMeshGeneratorCache();
// Destroys every cached generator.
void ClearTextMeshGeneratorCache();
// Generators the cache holds now.
int32_t GetTextMeshGeneratorCount();
