/*
 * Records the work a managed render pipeline asks for and replays it in order when submitted.
 * RenderWithScriptablePipeline makes a context on its stack and passes its handle to the managed
 * entry point; the recorders then append commands whose data is copied into the context's pages.
 * Submit prepares the draws first, runs the commands, then drops references and frees the pages,
 * so the same context can record again. Culling results and temporaries outlast a submit and go
 * with the context. One process-wide list of live contexts, held without a lock, turns handles
 * back into objects.
 */
#include "Runtime/Cameras/ScriptableRenderContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
// Page data and command records.
constexpr MemoryLabel kContextLabel = kMemTempJobAlloc;

// The contexts alive now, innermost last (a script may render a camera from
// inside a pipeline call).
std::vector<ScriptableRenderContext*>& LiveContexts()
{
    static std::vector<ScriptableRenderContext*> contexts;
    return contexts;
}

// Script handles of contexts and culling results; never 0, never reused.
intptr_t NextScriptHandle()
{
    static intptr_t next = 0;
    return ++next;
}

// Commands keep an instance id, so no camera pointer can dangle between recording and submit. The
// answer may be null, which callers test for.
Camera* LookUpCamera(int32_t instanceID)
{
    return instanceID != 0 ? PPtr<Camera>::FromInstanceID(instanceID).Resolve() : nullptr;
}

// The id sits in untyped page memory, so it is copied out byte by byte and not read through a cast
// pointer.
int32_t ReadInstanceID(const void* data)
{
    int32_t id = 0;
    std::memcpy(&id, data, sizeof(id));
    return id;
}

// What a submit prepared for one draw command: the renderer draw, or the
// shadow group and the command's split bit.
struct PreparedCommand
{
    // At most one of `draw` and `group` is set. Both stay null for kinds that need no preparation
    // and for draws whose preparation failed.
    PreparedScriptDraw* draw = nullptr;
    PreparedShadowGroup* group = nullptr;
    uint32_t splitMask = 0;
};

DrawShadowsSettings ReadShadowSettings(const void* data)
{
    DrawShadowsSettings settings;
    std::memcpy(&settings, data, sizeof(settings));
    return settings;
}

// A run of DrawShadows commands (in recording order, other commands between
// them left out) with the same culling results and light forms one group;
// the k-th command of a group draws split k.
void PrepareDrawCommands(const dynamic_array<ScriptableRenderCommand>& commands,
                         dynamic_array<PreparedCommand>& prepared)
{
    // One entry per command at the same index, because Submit looks up prepared[i] for
    // m_Commands[i].
    prepared.resize_initialized(commands.size());
    dynamic_array<size_t> shadowCommands(kMemTempAlloc);
    for (size_t i = 0; i < commands.size(); ++i)
    {
        if (commands[i].kind == kScriptableCommandDrawRenderers)
        {
            DrawRendererSettings settings;
            std::memcpy(&settings, commands[i].data, sizeof(settings));
            prepared[i].draw = ScriptableRenderContext::PrepareDrawRenderers(settings);
        }
        else if (commands[i].kind == kScriptableCommandDrawShadows)
            shadowCommands.push_back(i);
    }
    dynamic_array<DrawShadowsSettings> group(kMemTempAlloc);
    dynamic_array<const DrawShadowsSettings*> pointers(kMemTempAlloc);
    // Example: four shadow commands with the same culling results and lights 0, 0, 1, 0 give three
    // groups, of 2, 1 and 1. The last one does not rejoin the first, since only neighbours are
    // merged.
    for (size_t first = 0; first < shadowCommands.size();)
    {
        const DrawShadowsSettings head = ReadShadowSettings(commands[shadowCommands[first]].data);
        group.clear();
        size_t end = first;
        // At most 32 splits share a group: one bit each.
        while (end < shadowCommands.size() && end - first < 32)
        {
            // The first pass compares the head with itself, so a group has at least one command
            // and the outer loop moves forward.
            const DrawShadowsSettings next = ReadShadowSettings(commands[shadowCommands[end]].data);
            if (next.cullResults != head.cullResults || next.lightIndex != head.lightIndex)
                break;
            group.push_back(next);
            ++end;
        }
        pointers.clear();
        // Addresses are taken only once the group has stopped growing, since push_back may move
        // the records.
        for (const DrawShadowsSettings& settings : group)
            pointers.push_back(&settings);
        PreparedShadowGroup* preparedGroup =
            ScriptableRenderContext::PrepareShadowDraws(pointers.data(), int32_t(pointers.size()));
        for (size_t k = first; k < end; ++k)
        {
            PreparedCommand& command = prepared[shadowCommands[k]];
            // The bit is the place within the group: the third command (k - first = 2) gets mask
            // 4.
            command.splitMask = 1u << (k - first);
            if (preparedGroup != nullptr)
            {
                // Each command holds its own reference, and the one from the preparation is
                // dropped after the loop. Submit can then release once per command without knowing
                // which commands share a group.
                preparedGroup->AddRef();
                command.group = preparedGroup;
            }
        }
        if (preparedGroup != nullptr)
            preparedGroup->Release();
        first = end;
    }
}

MonoArray* MakeCameraArray(Camera* const* cameras, size_t count)
{
    // Without a managed camera class the answer is null, and the caller passes that null on as the
    // array.
    MonoClass* cameraClass = Scripting::ManagedClassForType(&Camera::GetTypeStatic());
    if (cameraClass == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(cameraClass, count);
    for (size_t i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(array, i, Scripting::ScriptingWrapperFor(cameras[i]));
    return array;
}
} // namespace

ScriptableRenderContext::ScriptableRenderContext()
    : m_Pages(kContextLabel), m_Commands(kContextLabel), m_Temporaries(kContextLabel), m_CullResults(kContextLabel)
{
    m_Commands.reserve(128);
    m_Handle = NextScriptHandle();
    LiveContexts().push_back(this);
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    std::vector<ScriptableRenderContext*>& live = LiveContexts();
    // Leaves the list before anything is destroyed, so a handle lookup cannot reach culling
    // results that are being deleted.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (const OwnedCullResults& owned : m_CullResults)
        ORVEX_DELETE(owned.results, kMemTempJobAlloc);
    m_CullResults.clear();
    for (const auto& entry : m_Temporaries)
        if (entry.second != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(entry.second);
    m_Temporaries.clear();
    // Buffers recorded but never submitted still hold the context's
    // reference.
    for (const ScriptableRenderCommand& command : m_Commands)
        if (command.kind == kScriptableCommandExecuteCommandBuffer)
            (*static_cast<CommandBuffer**>(command.data))->Release();
    m_Commands.clear();
    // The pages go last: the loop above reads the buffer pointers out of them.
    FreePages();
}

ScriptableRenderContext* ScriptableRenderContext::FromScriptHandle(intptr_t handle)
{
    for (ScriptableRenderContext* context : LiveContexts())
        if (context->GetScriptHandle() == handle)
            return context;
    return nullptr;
}

void* ScriptableRenderContext::Carve(uint32_t bytes)
{
    // Rounds up to a multiple of 8: 12 becomes 16, 16 stays 16 and 0 stays 0.
    const uint32_t aligned = (bytes + 7u) & ~7u;
    // The empty test matters for a record of 0 bytes: with no page, 0 + 0 > 0 is false, yet there
    // is no page to point into.
    if (m_Pages.empty() || m_PageUsed + aligned > m_PageCapacity)
    {
        // Only the newest page is carved from, so what was left in the previous one stays unused.
        // A record of 40000 bytes gets a page of exactly 40000, and the next record of non-zero
        // size opens another page.
        const uint32_t capacity = std::max(kPageSize, aligned);
        m_Pages.push_back(static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kContextLabel, capacity, 16)));
        m_PageUsed = 0;
        m_PageCapacity = capacity;
    }
    void* data = m_Pages.back() + m_PageUsed;
    m_PageUsed += aligned;
    return data;
}

// Leaves the data pointer of each recorded command dangling, so callers must be done with the
// commands first.
void ScriptableRenderContext::FreePages()
{
    for (uint8_t* page : m_Pages)
        ORVEX_FREE(kContextLabel, page);
    m_Pages.clear();
    m_PageUsed = 0;
    m_PageCapacity = 0;
}

void ScriptableRenderContext::RecordCommand(int32_t kind, const void* data, uint32_t bytes)
{
    void* copy = Carve(bytes);
    if (bytes != 0)
        std::memcpy(copy, data, bytes);
    // A kind outside the enum is still recorded, with index 0, but must not touch m_KindCounts,
    // which has no slot for it. Submit reports it.
    const bool counted = kind >= 0 && kind < kScriptableCommandKindCount;
    ScriptableRenderCommand command;
    command.kind = kind;
    // The count before the increment is the index: the first DrawShadows gets 0, the second 1, and
    // the count then reads 2.
    command.index = counted ? m_KindCounts[kind]++ : 0;
    command.data = copy;
    m_Commands.push_back(command);
}

void ScriptableRenderContext::DrawRenderers(const void* settings)
{
    RecordCommand(kScriptableCommandDrawRenderers, settings, kDrawRendererSettingsSize);
}

void ScriptableRenderContext::DrawShadows(const void* settings)
{
    RecordCommand(kScriptableCommandDrawShadows, settings, kDrawShadowsSettingsSize);
}

void ScriptableRenderContext::ExecuteCommandBuffer(CommandBuffer& buffer)
{
    buffer.AddRef();
    // The address is what gets copied, not the buffer's contents, so Submit runs the buffer as it
    // stands at that time.
    CommandBuffer* pointer = &buffer;
    RecordCommand(kScriptableCommandExecuteCommandBuffer, &pointer, sizeof(pointer));
}

void ScriptableRenderContext::SetupCameraProperties(int32_t cameraInstanceID)
{
    RecordCommand(kScriptableCommandSetupCameraProperties, &cameraInstanceID, sizeof(cameraInstanceID));
}

void ScriptableRenderContext::DrawSkybox(int32_t cameraInstanceID)
{
    RecordCommand(kScriptableCommandDrawSkybox, &cameraInstanceID, sizeof(cameraInstanceID));
}

void ScriptableRenderContext::Submit()
{
    GfxDevice& device = GetGfxDevice();
    // In linear colour space the values written are linear, so the target has to encode them. Set
    // once, before the first command draws.
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    // Every draw command's preparation is scheduled before the first
    // command runs, so collection and sorting overlap.
    dynamic_array<PreparedCommand> prepared(kMemTempAlloc);
    PrepareDrawCommands(m_Commands, prepared);

    dynamic_array<CommandBuffer*> executed(kMemTempAlloc);
    for (size_t i = 0; i < m_Commands.size(); ++i)
    {
        const ScriptableRenderCommand& command = m_Commands[i];
        switch (command.kind)
        {
        case kScriptableCommandDrawRenderers:
            DrawPreparedRenderers(prepared[i].draw);
            break;
        case kScriptableCommandDrawShadows:
            DrawShadowSplit(prepared[i].group, prepared[i].splitMask);
            break;
        case kScriptableCommandExecuteCommandBuffer:
        {
            CommandBuffer* buffer = *static_cast<CommandBuffer**>(command.data);
            // Listed even when there is no shading context to run it with, so its reference is
            // still given back. A buffer recorded twice is listed twice, matching the two
            // references taken.
            executed.push_back(buffer);
            if (ShadingContext* shading = ShadingContext::GetGlobal())
            {
                RenderNodeQueue queue(kMemTempAlloc);
                ::ExecuteCommandBuffer(*buffer, *shading, queue, kCommandBufferExecuteNoRestore, &m_Temporaries);
            }
            break;
        }
        case kScriptableCommandSetupCameraProperties:
            if (Camera* camera = LookUpCamera(ReadInstanceID(command.data)))
                if (ShadingContext* shading = ShadingContext::GetGlobal())
                    camera->SetCameraShaderProps(*shading, kRenderFlagSetRenderTarget);
            break;
        case kScriptableCommandDrawSkybox:
            if (Camera* camera = LookUpCamera(ReadInstanceID(command.data)))
                camera->RenderSkybox();
            break;
        default:
            // The loop goes on after an unknown kind, and its data is freed with the pages like
            // the rest.
            LogMessageOnce(FormatString("Unknown RenderLoop command: %d", command.kind).c_str(), kLogModeError, 0);
            break;
        }
    }

    // Gives back the references from PrepareDrawCommands, now that the draw steps have run.
    for (PreparedCommand& command : prepared)
    {
        if (command.draw != nullptr)
            command.draw->Release();
        if (command.group != nullptr)
            command.group->Release();
    }
    for (CommandBuffer* buffer : executed)
    {
        buffer->ReleaseExecutionResources();
        buffer->Release();
    }
    // The commands go before the pages their data points into. With the counts at zero, indices
    // start from 0 again in the next recording.
    m_Commands.clear();
    std::fill(std::begin(m_KindCounts), std::end(m_KindCounts), 0);
    FreePages();
}

intptr_t ScriptableRenderContext::AddCullResults(CullResults* results)
{
    if (results == nullptr)
        return 0;
    // Drawn from the same counter as context handles, so one number never names both a context and
    // a culling result.
    const intptr_t handle = NextScriptHandle();
    m_CullResults.push_back({handle, results});
    return handle;
}

CullResults* ScriptableRenderContext::FindCullResults(intptr_t handle)
{
    // Searches the live contexts from the outermost in, so a nested render can also use results
    // that an outer context owns.
    for (ScriptableRenderContext* context : LiveContexts())
        for (const OwnedCullResults& owned : context->m_CullResults)
            if (owned.handle == handle)
                return owned.results;
    return nullptr;
}

bool IsScriptableRenderPipelineActive()
{
    if (GetMonoManagerPtr() == nullptr)
        return false;
    const GraphicsSettings* settings = GetGraphicsSettings();
    return settings != nullptr && settings->GetRenderPipeline().Resolve() != nullptr;
}

void RenderWithScriptablePipeline(Camera* const* cameras, size_t count)
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    ScriptableRenderContext context;
    // The managed call needs the runtime itself loaded, not only its manager
    // (which a harness may make alone).
    if (IsMonoLoaded())
    {
        const GraphicsSettings* settings = GetGraphicsSettings();
        MonoBehaviour* asset = settings != nullptr ? settings->GetRenderPipeline().Resolve() : nullptr;
        ManagedMethodCall call = ManagedMethodCall::ForStaticMethod(
            "OrvexEngine.dll", "OrvexEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal");
        // The asset may have stopped resolving since the caller checked; the managed method is
        // then called with a null object.
        call.AddObject(asset != nullptr ? asset->GetInstance() : nullptr);
        call.AddArray(MakeCameraArray(cameras, count));
        // A number in a pointer-sized argument, not an address: handle 5 travels as 0x5 and must
        // not be dereferenced.
        call.AddIntPtr(reinterpret_cast<void*>(context.GetScriptHandle()));
        call.InvokeChecked();
    }

    // Runs after the pipeline, which may still draw these renderers, and also when the managed
    // call was skipped, so they do not pile up from frame to frame.
    for (size_t i = 0; i < count; ++i)
        if (cameras[i] != nullptr)
            cameras[i]->ClearIntermediateRenderers(0);
    // The context ends here: its culling results, temporaries and pages go.
}
