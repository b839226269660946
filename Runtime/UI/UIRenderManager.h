#pragma once

// The UI render manager: the process-wide owner of the per-canvas sets of
// dirty canvas renderers (the renderers whose dirty bits must reach that
// canvas's records before its next batch rebuild). Its least form: the
// dirty sets; the list of independently drawn canvases and the frame hooks
// grow here.
//
// Ownership: one instance (label Renderer), made by
// InitializeUIRenderManager and freed by CleanupUIRenderManager; it points at
// canvases and renderers it does not own: each leaves its set when it goes.
//
// Threading: main thread.

#include <map>
#include <set>

#include "Runtime/Core/Threads/JobFence.h"

class Canvas;
class CanvasRenderer;

class UIRenderManager
{
public:
    // The set is made on first use.
    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveCanvasDirtySet(Canvas* canvas);
    bool IsDirty(Canvas* canvas, CanvasRenderer* renderer) const;
    size_t GetDirtyCount(Canvas* canvas) const;

    // SyncToCanvas for every renderer of the canvas's set, in set order, then
    // the set emptied; nothing for a null canvas.
    void UpdateDirtyRenderers(JobFence& fence, Canvas* canvas);

private:
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// Null before InitializeUIRenderManager and after CleanupUIRenderManager.
UIRenderManager* GetUIRenderManager();
void InitializeUIRenderManager();
void CleanupUIRenderManager();
