#pragma once

// The immediate-mode GUI's three materials and its clip texture. Every GUI
// quad and text mesh is drawn through one of the materials, whose shaders
// sample the small clip texture through the clip-texture matrix that the clip
// stack sets (GUIClip.h): the texture's one-pixel border is 0, its interior
// 255, so with point filtering and clamp addressing nothing outside the
// visible clip rectangle is drawn. Each is made on first use and kept for
// the process; one destroyed by someone else is made again on its next use.
//
// Threading: main thread.
//
// Ownership: the objects are registered engine objects (the materials with
// hide flags 61, the texture as a built-in texture), kept by instance id.
// ReleaseGUIMaterials (the module's clean-up) destroys those still live: at
// quit the engine's object clean-up has usually destroyed them already.

#include <cstdint>

class Material;
class Texture2D;

// "Hidden/Internal-GUITextureBlit" (GUI.blitMaterial).
Material* GetGUIBlitMaterial();
// "Hidden/Internal-GUITextureClip" (GUI.blendMaterial: backgrounds, images,
// cursors and selections).
Material* GetGUIClipMaterial();
// "Hidden/Internal-GUITextureClipText" (text meshes).
Material* GetGUIClipTextMaterial();

// "OrvexGUIClip": 16 x 16, one byte a pixel, no mipmaps, point filtering,
// clamp, set as the global texture "_GUIClipTexture". Made on the first call.
Texture2D* InitializeGUIClipTexture();
// The clip texture's pixel at (x, y).
uint8_t GUIClipTexturePixel(int32_t x, int32_t y);

void ReleaseGUIMaterials();
