#pragma once

// The text rendering module's initialise and clean-up entries (registered for
// kModuleTextRendering by Bindings/TextRenderingBindings.cpp). Initialise
// makes the module interface (label "Font", alignment 16) and publishes it in
// its slot; clean-up frees it, publishes null and clears the text mesh
// generator cache. The interface answers the GUI from the Font objects it is
// given: generators from the generator cache (with their rectangle, anchor
// and pixel snapping), their cursor positions and indices, the draw of a
// generator's mesh with the pass already set, the count of characters that
// fit a width from Font::CountCharactersFittingWidth, and a font's line
// spacing, size and texture (null, 0 and null for what is no font).
//
// Threading: main thread, during start-up and shut-down.

void InitializeTextRenderingModule();
void CleanupTextRenderingModule();
