#pragma once

// The rendering library's one wiring entry ("rendering" in the player's
// wiring list, Runtime/PlayerLoop/Player/PlayerWiring.cpp). Installing writes
// its frame steps into the player loop's table: the slots of the sorting
// groups (order 88) and of the skinned renderers' skinning (86, while the
// loop runs), and the sub-hooks the player's handlers run inside their
// guards (the previous-frame advance at 3, the renderer scene's pending work
// at 23 and frame end at 100, the custom render textures at 83, the update
// of every renderer at 84, the batch-mode render update at 96). It fills the
// records it provides to the libraries below: the sprite a game object draws
// (SpriteRendererHooks), the mesh filter's renderer (MeshHooks), the shader
// layer's camera (ShaderCameraHooks), the scripting runtime's render-object
// list and image filters (ScriptRenderHooks), the renderer of a primitive
// shape (PrimitiveHooks::setMaterial); and it registers the sprite
// renderer's node type, the level-of-detail groups' billboard box query, the
// lightmap settings' scene callbacks and the renderer scene's became-visible
// notification on the culling-finished list (sceneCullingHook: after each
// camera's scene culling, the renderers it sees for the first time this
// frame are told). Uninstalling restores every default.
//
// Threading: main thread, outside any frame.

void InstallRenderingWiring();
void UninstallRenderingWiring();
