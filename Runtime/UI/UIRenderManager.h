#pragma once

// The UI render manager: the process-wide owner of the list of
// independently drawn canvases (root canvases and nested ones that override
// sorting), kept in drawing order, and of the per-canvas sets of dirty
// canvas renderers (the renderers whose dirty bits must reach that canvas's
// records before its next batch rebuild). It also resolves the few canvas
// values that come from the root canvas (effective render mode, sorting
// order, scale factor, world camera), which the ordering uses, and the frame
// hooks the UI wiring installs.
//
// Ownership: one instance (label Renderer), made by
// InitializeUIRenderManager and freed by CleanupUIRenderManager; it points at
// canvases and renderers it does not own: each leaves its set when it goes.
//
// Threading: main thread.

#include <map>
#include <set>

#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Camera;
class Canvas;
class CanvasRenderer;

// The size of display `display` when the shell knows it (0 < display <
// display count), else the screen's; false when neither is known.
bool GetDisplaySize(int32_t display, int32_t& width, int32_t& height);
// True when `a` is drawn before `b`: lower effective mode; two overlays by
// sorting order, two camera canvases by the larger plane distance (a plane
// distance that is not a number as the farthest); then the lower instance
// identifier.
bool CompareCanvases(const Canvas* a, const Canvas* b);

class UIRenderManager
{
public:
    // Nothing when listed. An overlay canvas goes before the first listed
    // canvas of a greater effective sorting order; any other at the end.
    void AddRootCanvas(Canvas* canvas);
    // Also drops the canvas's dirty set.
    void RemoveRootCanvas(Canvas* canvas);
    void SortRootCanvases();
    // The canvas's index in the list; the list size when absent.
    int32_t GetCanvasRenderOrder(const Canvas* canvas) const;
    // Asks every listed canvas and all their nested ones to rebuild their
    // renderer lists.
    void MarkAllCanvasesForRebuild();
    const dynamic_array<Canvas*>& GetRootCanvases() const { return m_RootCanvases; }

    // The set is made on first use.
    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveCanvasDirtySet(Canvas* canvas);
    bool IsDirty(Canvas* canvas, CanvasRenderer* renderer) const;
    size_t GetDirtyCount(Canvas* canvas) const;

    // The batch half of the frame's will-render step:
    // Canvas::UpdateBatches(false) for each listed canvas in list order, the list's end re-read after
    // every canvas (an update may add or remove canvases).
    void UpdateCanvasBatches();

    // SyncToCanvas for every renderer of the canvas's set, in set order, then
    // the set emptied; nothing for a null canvas.
    void UpdateDirtyRenderers(JobFence& fence, Canvas* canvas);

private:
    dynamic_array<Canvas*> m_RootCanvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// The frame hooks (filled by the UI wiring, Runtime/UI/UIWiring.h).
// Orders 26 and 77: Canvas::UpdateRootTransform for each listed canvas.
void UpdateRootCanvasTransforms();
// Order 78, first: every listed canvas of effective mode 1 placed in front
// of its camera (Canvas::ApplyCameraTransform).
void UpdateCameraCanvases();
// Order 78, second: the managed "Canvas.SendWillRenderCanvases" (when the
// engine assembly is loaded; GetCanvasScriptingCache, Canvas.h), then the batch update of every listed canvas
// (UIRenderManager::UpdateCanvasBatches).
void WillRenderCanvases();
// Order 93: the camera and world canvases handed to the render manager's
// off-screen cameras, then to its on-screen ones ("orvex_GUIZTestMode" 4):
// a world canvas to every camera, a camera canvas to its own.
void PrepareCanvasesForOffscreenCameras();
void PrepareCanvasesForOnscreenCameras();
void PrepareCanvasesForCameras(const int32_t* cameraIDs, size_t count);
// The camera-render callback: the same for the camera being rendered.
void OnCameraRender(void* camera);
// After a display's cameras: the stencil cleared, the viewport and screen
// parameters set to the display's size, "orvex_GUIZTestMode" 8, and every
// listed overlay canvas whose root targets `display` drawn in list order
// (each group with the canvas's overlay projection).
void RenderOverlayCanvases(int32_t display);

// Null before InitializeUIRenderManager and after CleanupUIRenderManager.
UIRenderManager* GetUIRenderManager();
void InitializeUIRenderManager();
void CleanupUIRenderManager();
