#pragma once

// The scriptable render loop: when the graphics settings name a render
// pipeline asset and the scripting runtime is up, the cameras of a display
// (or the one camera a script renders) go to the managed
// RenderPipelineManager.DoRenderLoop_Internal instead of the built-in camera
// loop. The managed pipeline records work on a ScriptableRenderContext, which
// it reaches through the context's handle as a plain integer, and submits
// it.
//
// A context lives for one RenderWithScriptablePipeline call. Scripts keep its
// integer (and those of the culling results it owns) after the call returns,
// so scripts get handles, never addresses: numbers handed out once per
// process and looked up among the live contexts (FromScriptHandle,
// FindCullResults). A stale or made-up handle resolves to null, even when a
// later context or culling result sits at the same address.
//
// Recorded commands: {kind, index among the commands of that kind, data}.
// Data is carved from 32 KB pages freed all at once after each submit. A
// command buffer executed through the context holds one reference until the
// submit that runs it (or the context's end) and uses the context's list of
// temporaries, so a temporary made by one buffer is found by the buffers
// executed after it in the same pipeline call.
//
// Threading: main thread only.

#include <cstddef>
#include <cstdint>

#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/ScriptableDrawing.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Camera;
class CullResults;

// The sizes of the draw settings records the scripts pass by address (each
// holds the culling results' handle as a pointer-sized word).
inline constexpr uint32_t kDrawRendererSettingsSize = uint32_t(sizeof(DrawRendererSettings));
inline constexpr uint32_t kDrawShadowsSettingsSize = uint32_t(sizeof(DrawShadowsSettings));

enum ScriptableRenderCommandKind : int32_t
{
    kScriptableCommandDrawRenderers = 0,
    kScriptableCommandDrawShadows = 1,
    kScriptableCommandExecuteCommandBuffer = 2,
    kScriptableCommandSetupCameraProperties = 3,
    kScriptableCommandDrawSkybox = 4,
    kScriptableCommandKindCount = 5,
};

struct ScriptableRenderCommand
{
    int32_t kind = 0;
    int32_t index = 0;
    void* data = nullptr;
};

class ScriptableRenderContext
{
public:
    inline static constexpr uint32_t kPageSize = 32 * 1024;

    // Joins the list of live contexts.
    ScriptableRenderContext();
    // Leaves the list; destroys the culling results it owns, returns the
    // temporaries to the pool, drops the references of command buffers
    // recorded but never submitted and frees the pages.
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // The handle scripts receive, and its way back: null unless `handle`
    // names a live context.
    intptr_t GetScriptHandle() const { return m_Handle; }
    static ScriptableRenderContext* FromScriptHandle(intptr_t handle);

    // Recording. The settings records are copied (kDrawRendererSettingsSize
    // and kDrawShadowsSettingsSize bytes); the context takes one reference
    // on the buffer; cameras are instance ids (0 for none).
    void DrawRenderers(const void* settings);
    void DrawShadows(const void* settings);
    void ExecuteCommandBuffer(CommandBuffer& buffer);
    void SetupCameraProperties(int32_t cameraInstanceID);
    void DrawSkybox(int32_t cameraInstanceID);
    // Appends one command of any kind with a copy of `bytes` bytes of data:
    // what the recorders above share.
    void RecordCommand(int32_t kind, const void* data, uint32_t bytes);

    // Prepares every draw command (the DrawShadows commands grouped by
    // light, in recording order), then runs the recorded commands in order
    // and empties the list.
    void Submit();

    // The draw commands' steps (ScriptableDrawing.cpp). Preparation logs
    // its error and answers null when the command cannot draw; the draw
    // steps do nothing for null. The caller releases what it prepared.
    static PreparedScriptDraw* PrepareDrawRenderers(const DrawRendererSettings& settings);
    static void DrawPreparedRenderers(PreparedScriptDraw* draw);
    // One group: `count` DrawShadows commands of one light, split k from
    // the k-th.
    static PreparedShadowGroup* PrepareShadowDraws(const DrawShadowsSettings* const* commands, int32_t count);
    // The casters of the group whose split mask shares a bit with `mask`.
    static void DrawShadowSplit(PreparedShadowGroup* group, uint32_t mask);

    // Culling results made by script culling while the context lives; the
    // context owns them from here on. The answer is the handle scripts get
    // for them (0 for null).
    intptr_t AddCullResults(CullResults* results);
    // The culling results of that handle in a live context, or null.
    static CullResults* FindCullResults(intptr_t handle);

    const dynamic_array<ScriptableRenderCommand>& GetCommands() const { return m_Commands; }
    int32_t GetCommandCount(int32_t kind) const { return m_KindCounts[kind]; }
    CommandBufferTemporaries& GetTemporaries() { return m_Temporaries; }
    size_t GetPageCount() const { return m_Pages.size(); }

private:
    // `bytes` of command data (8-byte aligned) from the current page, or a
    // new page when it lacks room (a larger page for a larger record).
    void* Carve(uint32_t bytes);
    void FreePages();

    dynamic_array<uint8_t*> m_Pages;
    uint32_t m_PageUsed = 0;
    uint32_t m_PageCapacity = 0;
    dynamic_array<ScriptableRenderCommand> m_Commands;
    int32_t m_KindCounts[kScriptableCommandKindCount] = {};
    CommandBufferTemporaries m_Temporaries;
    struct OwnedCullResults
    {
        intptr_t handle;
        CullResults* results;
    };
    dynamic_array<OwnedCullResults> m_CullResults;
    intptr_t m_Handle = 0;
};

// True when the scripting runtime is up and the graphics settings' render
// pipeline asset refers to a live object.
bool IsScriptableRenderPipelineActive();

// Hands the cameras to the managed pipeline with a context of this call,
// then clears every camera's one-frame renderers. Does nothing without the
// scripting runtime.
void RenderWithScriptablePipeline(Camera* const* cameras, size_t count);
