// Render state and draws of the Vulkan devices.

#include <algorithm>
#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKGfxBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKPipelines.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/GfxDevice/vulkan/VulkanPipelineCache.h"

using namespace vkapi;

// --- Render-state record (both device classes) ------------------------

void GfxDeviceVKBase::SetBlendState(const DeviceBlendState* state)
{
    // The state setters only write to m_Key. Nothing is recorded until BindDynamicStateAndPipeline
    // looks a pipeline up by the whole key at the next draw, so several changes between two draws
    // cost one lookup. The key keeps the pointer it is given.
    m_Key.blend = state;
}

void GfxDeviceVKBase::SetRasterState(const DeviceRasterState* state)
{
    m_Key.raster = state;
}

void GfxDeviceVKBase::SetDepthState(const DeviceDepthState* state)
{
    m_Key.depth = state;
}

void GfxDeviceVKBase::SetStencilState(const DeviceStencilState* state, int32_t reference)
{
    m_Key.stencil = state;
    // The reference stays out of the pipeline key because it is dynamic state: a new value alone
    // is recorded as a command and needs no other pipeline. A negative value wraps, so -1 becomes
    // 0xFFFFFFFF.
    m_StencilReference = uint32_t(reference);
}

void GfxDeviceVKBase::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable ? 1 : 0;
    m_Key.flags = enable ? (m_Key.flags | kVKKeyUserBackface) : (m_Key.flags & ~uint32_t(kVKKeyUserBackface));
}

void GfxDeviceVKBase::SetForceCullMode(int32_t mode)
{
    m_Key.rasterOverride = int8_t(mode);
}

void GfxDeviceVKBase::SetWireframe(bool enable)
{
    // Without the capability the request is dropped and the key bit stays as it was, so
    // GetWireframe reports what the key holds and not what was last asked for.
    if (!GetGraphicsCaps().vkWireframe)
        return;
    m_Key.flags = enable ? (m_Key.flags | kVKKeyWireframe) : (m_Key.flags & ~uint32_t(kVKKeyWireframe));
}

bool GfxDeviceVKBase::GetWireframe() const
{
    return (m_Key.flags & kVKKeyWireframe) != 0;
}

void GfxDeviceVKBase::SetRasterFlag(bool oddNegativeScale)
{
    m_Key.flags = oddNegativeScale ? (m_Key.flags | kVKKeyInvertedFrontFace)
                                   : (m_Key.flags & ~uint32_t(kVKKeyInvertedFrontFace));
}

void GfxDeviceVKBase::SetInvertProjectionMatrix(bool enable)
{
    // The key is not touched here. Its projection bit also depends on the render-texture flip, so
    // PrepareDraw works it out from both at each draw.
    GfxDevice::SetInvertProjectionMatrix(enable);
}

void GfxDeviceVKBase::UpdateTextureTargetFlip()
{
    // The null test has to come first, since DrawsIntoBackBuffer dereferences m_Binding. A target
    // set with no colour surface is not the back buffer and therefore flips too.
    const bool flip = m_Binding != nullptr && !DrawsIntoBackBuffer();
    // Leaving early on an unchanged flip keeps the matrices from being marked dirty at every draw.
    if (flip == m_TextureTargetFlip)
        return;
    m_TextureTargetFlip = flip;
    // The projection and view-projection go out again with the new turn.
    m_MatrixDirtyBits |= 2;
}

void GfxDeviceVKBase::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    // Both biases are part of the key, so each distinct pair of values takes part in the pipeline
    // lookup.
    m_Key.depthBias = bias;
    m_Key.slopeBias = slopeBias;
}

bool GfxDeviceVKBase::IsShaderActive(int32_t stage) const
{
    if (m_Program == nullptr)
        return false;
    // Engine stages 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    static const int kModules[6] = {-1, 0, 1, 4, 2, 3};
    // The range test guards the table read, so entry 0 is never used. The module order differs
    // from the stage order: stage 3 (geometry) reads module 1, while stage 4 (hull) reads module
    // 2.
    return stage >= 1 && stage <= 5 && m_Program->GetModule(kModules[stage]) != VK_NULL_HANDLE;
}

// --- Viewport, scissor and dynamic state (both device classes) --------

void GfxDeviceVKBase::SetScissorRect(const Rectf& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
}

void GfxDeviceVKBase::DisableScissor()
{
    // The rectangle itself is kept. While the flag is off, the viewport serves as the scissor.
    m_ScissorEnabled = false;
}

void GfxDeviceVKBase::EnsureRecording()
{
    // An already open buffer is left as it is. Otherwise the new one is begun for the render pass
    // and framebuffer of the current binding, which is why a binding is required.
    if (m_CurrentCommandBuffer == nullptr || m_CurrentCommandBuffer->HasOpenBuffer() || m_Binding == nullptr)
        return;
    m_CurrentCommandBuffer->Begin(kVKModeInsideRenderPass, m_Binding->GetRenderPass(),
                                  m_Binding->GetFramebufferState().framebuffer);
}

void GfxDeviceVKBase::ResetRecordedState()
{
    // A Vulkan command buffer starts with no bound state, so what was recorded into another one
    // must not suppress commands in it. Replacing the whole record also clears its command buffer
    // handle.
    m_Recorded = VKRecordedState();
}

VKRect GfxDeviceVKBase::RecordedRect(const Rectf& rect) const
{
    VKRect out;
    // The casts drop the fraction toward zero, so 10.9 becomes 10.
    out.x = int32_t(rect.x);
    out.y = int32_t(rect.y);
    out.width = int32_t(rect.width);
    out.height = int32_t(rect.height);
    // Rows of the back buffer are counted from the top: inside an active
    // back-buffer colour surface the rectangle is mirrored in its height.
    if (DrawsIntoBackBuffer())
    {
        const int32_t height = m_Binding->GetCurrentSet().color[0]->height;
        // With a surface 1080 high, a rectangle at y 100 with height 200 moves to 1080 - 100 - 200
        // = 780. Negative inputs count as 0, and a result below 0 is raised to 0: y 1000 with
        // height 200 gives 0, not -120. Only y changes; the height is returned as it came.
        out.y = std::max(height - std::max(out.y, 0) - std::max(out.height, 0), 0);
    }
    return out;
}

bool GfxDeviceVKBase::DrawsIntoBackBuffer() const
{
    // Needs a non-null m_Binding. Only the first colour target decides, and a null one counts as
    // not being the back buffer.
    const RenderTargetSet& targets = m_Binding->GetCurrentSet();
    const RenderSurfaceVK* color = targets.colorCount > 0 ? targets.color[0] : nullptr;
    return color != nullptr && color->backBuffer != 0;
}

// Brings the command buffer in line with the device state by recording just what differs from
// m_Recorded. Returns false when no pipeline can be had, in which case the caller must not draw.
// Dynamic state recorded by then stays valid, because m_Recorded was updated along with it.
bool GfxDeviceVKBase::BindDynamicStateAndPipeline(VkCommandBuffer commands)
{
    // A different command buffer inherits nothing, so the record is emptied and the descriptors
    // are bound anew. The handle is stored after the reset, which would otherwise wipe it.
    if (m_Recorded.commands != commands)
    {
        ResetRecordedState();
        m_Recorded.commands = commands;
        m_DescriptorBindings.RebindAll();
    }
    const VKRect viewport = RecordedRect(m_Viewport);
    const VKRect scissor = m_ScissorEnabled ? RecordedRect(m_Scissor) : viewport;
    m_Recorded.scissorEnabled = m_ScissorEnabled;
    // The comparison uses the converted rectangles, so moving the same engine rectangle between
    // the back buffer and a texture is noticed when the mirroring changes its y.
    if (std::memcmp(&scissor, &m_Recorded.scissor, sizeof(scissor)) != 0)
    {
        // Negative extents become 0 before the unsigned cast; -5 would otherwise turn into
        // 4294967291.
        const VkRect2D rect = {{scissor.x, scissor.y},
                               {uint32_t(std::max(scissor.width, 0)), uint32_t(std::max(scissor.height, 0))}};
        vkCmdSetScissor(commands, 0, 1, &rect);
        m_Recorded.scissor = scissor;
        ++m_RecordedStateCommands;
    }
    if (std::memcmp(&viewport, &m_Recorded.viewport, sizeof(viewport)) != 0)
    {
        const VkViewport rect = {float(viewport.x),     float(viewport.y), float(viewport.width),
                                 float(viewport.height), 0.0f,              1.0f};
        vkCmdSetViewport(commands, 0, 1, &rect);
        m_Recorded.viewport = viewport;
        ++m_RecordedStateCommands;
    }
    if (m_StencilReference != m_Recorded.stencilReference)
    {
        vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, m_StencilReference);
        m_Recorded.stencilReference = m_StencilReference;
        ++m_RecordedStateCommands;
    }
    // The key must be complete by now, including the strides, declaration, topology and render
    // pass that PrepareDraw fills in.
    const VkPipeline pipeline =
        GetGraphicsPipeline(m_Key, m_Context->device, *m_RenderPassCache, GetVulkanPipelineCache(), GetGraphicsCaps());
    if (pipeline == VK_NULL_HANDLE)
        return false;
    if (pipeline != m_Recorded.pipeline)
    {
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        m_Recorded.pipeline = pipeline;
        ++m_RecordedStateCommands;
    }
    return true;
}

// Common start of every draw: it settles the key, records state and descriptors, and returns the
// command buffer to draw into, or VK_NULL_HANDLE when the draw must be skipped. Callers bind
// vertex and index buffers after it, since it may reset m_Recorded, which those binds are compared
// with.
VkCommandBuffer GfxDeviceVKBase::PrepareDraw(const VertexStreamSource* streams, int32_t streamCount,
                                             VertexDeclaration* declaration, int32_t topology)
{
    // The render-texture turn of the projection mirrors the winding as an
    // inverted projection does.
    UpdateTextureTargetFlip();
    // The two turns cancel out: the bit is set when exactly one of the inverted projection and the
    // texture flip is on, and cleared when both or neither are.
    m_Key.flags = GetInvertProjectionMatrix() != m_TextureTargetFlip
                      ? (m_Key.flags | kVKKeyProjectionInverted)
                      : (m_Key.flags & ~uint32_t(kVKKeyProjectionInverted));
    BeforeDrawCall();
    // The open buffer is fetched after BeforeDrawCall, so that whatever that call leaves as the
    // current command buffer is the one used.
    VkCommandBuffer commands = m_CurrentCommandBuffer != nullptr ? m_CurrentCommandBuffer->GetOpenBuffer() : nullptr;
    if (commands == VK_NULL_HANDLE || m_Program == nullptr || !m_Binding->IsPassOpen())
        return VK_NULL_HANDLE;
    // Strides left by an earlier draw with more streams would make equal layouts look like
    // different keys. Draws without streams pass null and a count of 0, so the loop never reads
    // the pointer.
    std::memset(m_Key.strides, 0, sizeof(m_Key.strides));
    for (int32_t i = 0; i < std::min(streamCount, 8); ++i)
        m_Key.strides[i] = uint16_t(streams[i].stride);
    m_Key.declaration = AsVertexDeclarationVK(declaration);
    m_Key.topology = int8_t(topology);
    m_Key.renderPass = m_Binding->GetPassDesc();
    if (!BindDynamicStateAndPipeline(commands))
        return VK_NULL_HANDLE;
    // This fills descriptor slots, so it has to run before BindForDraw, which binds them for the
    // draw.
    ApplyRandomWriteTargets(*m_CurrentCommandBuffer);
    VKCommandBindTarget target(commands);
    m_DescriptorBindings.BindForDraw(target, *m_Program);
    return commands;
}

// --- Random-write targets (both device classes) -----------------------

void GfxDeviceVKBase::SetRandomWriteTargetTexture(int32_t index, TextureID id)
{
    if (index < 0 || index >= kRandomWriteTargetCount)
        return;
    // Kind 1 marks a texture and kind 2 a buffer; ApplyRandomWriteTargets chooses its lookup by
    // it.
    m_RandomWrite[index] = {1u, int32_t(id)};
    // The flag is only ever raised here. Setting id 0 empties the slot but leaves the flag alone,
    // as other slots may still be in use; ClearRandomWriteTargets lowers it.
    m_RandomWriteSet = m_RandomWriteSet || id != 0;
}

void GfxDeviceVKBase::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id)
{
    if (index < 0 || index >= kRandomWriteTargetCount)
        return;
    m_RandomWrite[index] = {2u, int32_t(id)};
    m_RandomWriteSet = m_RandomWriteSet || id != 0;
}

void GfxDeviceVKBase::ClearRandomWriteTargets()
{
    // The same index addresses a target and the program's buffer binding in
    // ApplyRandomWriteTargets, so the two counts must agree.
    static_assert(kRandomWriteTargetCount == kVKMaxBufferBindings, "one entry per random-write program binding");
    for (RandomWriteTarget& target : m_RandomWrite)
        target = RandomWriteTarget();
    m_RandomWriteSet = false;
}

void GfxDeviceVKBase::ApplyRandomWriteTargets(VKCommandBuffer& commands)
{
    GfxDeviceVK* core = GetCoreGfxDeviceVK();
    if (!m_RandomWriteSet || m_Program == nullptr || core == nullptr)
        return;
    const VkAccessFlags readWrite = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    for (int32_t i = 0; i < kRandomWriteTargetCount; ++i)
    {
        const RandomWriteTarget& target = m_RandomWrite[i];
        const uint32_t word = m_Program->GetBufferBinding(i);
        // Slots the program does not declare and slots without a target are skipped, leaving their
        // descriptors untouched.
        if (word == 0 || target.kind == 0 || target.id == 0)
            continue;
        if (target.kind == 1)
        {
            if (VKTexture* texture = core->GetImageManager().FindTexture(target.id))
                m_DescriptorBindings.SetStorageImage(*texture, word, commands);
            continue;
        }
        VKComputeBuffer* buffer = core->FindComputeBuffer(ComputeBufferID(target.id));
        if (buffer == nullptr || buffer->buffer == nullptr)
            continue;
        const uint32_t stages = VKBindingPipelineStages(word);
        // The access is declared as both read and write, because a shader may do either through a
        // random-write binding. The stages come from the binding word.
        TrackBufferAccess(commands, buffer->buffer->GetHandle(), buffer->buffer->access, stages, readWrite);
        m_DescriptorBindings.SetBufferDescriptor(*buffer->buffer, word);
        if (buffer->counter != nullptr)
        {
            TrackBufferAccess(commands, buffer->counter->GetHandle(), buffer->counter->access, stages, readWrite);
            // A buffer with a counter takes two descriptors, the counter's binding word being the
            // one right after the buffer's.
            m_DescriptorBindings.SetBufferDescriptor(*buffer->counter, word + 1);
        }
    }
}

void GfxDeviceVKBase::BindVertexStreams(VkCommandBuffer commands, const VertexStreamSource* streams, int32_t count,
                                        uint32_t firstVertex)
{
    for (int32_t i = 0; i < count; ++i)
    {
        VKGfxBuffer* buffer = static_cast<VKGfxBuffer*>(streams[i].buffer);
        if (buffer == nullptr || buffer->current == nullptr)
            continue;
        // Marked even if BindVertexBuffer then finds the stream already bound, since this draw
        // still reads the buffer. A stream without a buffer is passed over, and later streams keep
        // their own slot numbers.
        buffer->current->MarkUsed();
        // First vertex 100 at a stride of 32 starts at byte 3200. The widening comes before the
        // multiplication so that large offsets do not overflow 32 bits.
        BindVertexBuffer(commands, uint32_t(i), buffer->current->GetHandle(),
                         VkDeviceSize(firstVertex) * streams[i].stride);
    }
}

void GfxDeviceVKBase::BindVertexBuffer(VkCommandBuffer commands, uint32_t slot, VkBuffer buffer, uint64_t offset)
{
    // Draws of one mesh bind its streams once per command buffer (the
    // callers' m_Recorded is that of `commands`, see PrepareDraw).
    const bool kept = slot < VKRecordedState::kVertexSlots;
    // Slots beyond the recorded range are bound every time; testing kept first also keeps the
    // array reads in bounds.
    if (kept && m_Recorded.vertexBuffers[slot] == buffer && m_Recorded.vertexOffsets[slot] == offset)
        return;
    const VkDeviceSize start = offset;
    vkCmdBindVertexBuffers(commands, slot, 1, &buffer, &start);
    ++m_RecordedStreamBinds;
    if (kept)
    {
        m_Recorded.vertexBuffers[slot] = buffer;
        m_Recorded.vertexOffsets[slot] = offset;
    }
}

void GfxDeviceVKBase::BindConstantVertexBuffer(VkCommandBuffer commands)
{
    // Where the bound pipeline reads the channels its streams lack.
    const int32_t binding = m_Program != nullptr ? ConstantVertexBinding(m_Key, *m_Program) : -1;
    VKGfxBuffer* buffer = static_cast<VKGfxBuffer*>(m_ConstantVertexBuffer);
    // A negative binding means the pipeline needs no constant channels. The binding is derived
    // from m_Key, so PrepareDraw must have filled the key for this draw.
    if (binding < 0 || buffer == nullptr || buffer->current == nullptr)
        return;
    buffer->current->MarkUsed();
    BindVertexBuffer(commands, uint32_t(binding), buffer->current->GetHandle(), 0);
}

bool GfxDeviceVKBase::BindIndexBuffer(VkCommandBuffer commands, GfxBuffer* indices)
{
    VKGfxBuffer* buffer = static_cast<VKGfxBuffer*>(indices);
    // False tells the caller that no index buffer is bound: DrawBuffers then draws by vertices,
    // while the indexed null-geometry draws give up.
    if (buffer == nullptr || buffer->current == nullptr)
        return false;
    buffer->current->MarkUsed();
    const VkBuffer handle = buffer->current->GetHandle();
    // Comparing the handle is enough, because the offset is always 0 and the indices are always
    // 16-bit.
    if (handle == m_Recorded.indexBuffer)
        return true;
    vkCmdBindIndexBuffer(commands, handle, 0, VK_INDEX_TYPE_UINT16);
    m_Recorded.indexBuffer = handle;
    ++m_RecordedStreamBinds;
    return true;
}

void GfxDeviceVKBase::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                  const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                  ChannelAssigns)
{
    if (ranges == nullptr || rangeCount <= 0)
        return;
    // One pipeline serves all ranges and takes the topology of the first, so the ranges of a call
    // must share it.
    const VkCommandBuffer commands = PrepareDraw(streams, streamCount, declaration, ranges[0].topology);
    if (commands == VK_NULL_HANDLE)
        return;
    // Drivers that need it get the streams bound again at each range's
    // first vertex; the others once, at 0.
    const bool rebindPerRange = GetGraphicsCaps().vkVendorSwitch[1];
    if (!rebindPerRange)
        BindVertexStreams(commands, streams, streamCount, 0);
    BindConstantVertexBuffer(commands);
    const bool indexed = indexBuffer != nullptr && BindIndexBuffer(commands, indexBuffer);
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBufferRange& range = ranges[r];
        // An instance count of 0 stands for an ordinary draw of one instance.
        const uint32_t instances = range.instanceCount != 0 ? range.instanceCount : 1u;
        if (indexed)
        {
            uint32_t baseVertex = range.baseVertex;
            if (rebindPerRange)
            {
                BindVertexStreams(commands, streams, streamCount, baseVertex);
                // The bind offset already includes the base vertex, so the draw must not add it
                // again. With base vertex 100 and stride 32, the stream starts at byte 3200 and
                // the draw uses 0.
                baseVertex = 0;
            }
            // The range gives its start in bytes and Vulkan wants an index number: byte 600 is
            // index 300 with 2-byte indices.
            vkCmdDrawIndexed(commands, range.indexCount, instances, range.firstIndexByte / 2, int32_t(baseVertex), 0);
        }
        else
        {
            uint32_t firstVertex = range.firstVertex;
            if (rebindPerRange)
            {
                BindVertexStreams(commands, streams, streamCount, firstVertex);
                firstVertex = 0;
            }
            vkCmdDraw(commands, range.vertexCount, instances, firstVertex, 0);
        }
        const uint32_t count = indexed ? range.indexCount : range.vertexCount;
        // Only the first range counts as a batch, so a call with three ranges adds three draw
        // calls and one batch.
        AddDrawStatistics(range.topology, count, range.vertexCount, instances, r == 0);
    }
}

void GfxDeviceVKBase::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    const VkCommandBuffer commands = PrepareDraw(nullptr, 0, nullptr, topology);
    if (commands == VK_NULL_HANDLE)
        return;
    // No vertex buffers are bound; the shader has to make its vertices from the vertex index. The
    // counts go through unchanged, so 0 instances draw nothing here, unlike in DrawBuffers.
    vkCmdDraw(commands, uint32_t(vertexCount), uint32_t(instanceCount), 0, 0);
}

void GfxDeviceVKBase::DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                              int32_t instanceCount)
{
    const VkCommandBuffer commands = PrepareDraw(nullptr, 0, nullptr, topology);
    if (commands == VK_NULL_HANDLE || !BindIndexBuffer(commands, indices))
        return;
    vkCmdDrawIndexed(commands, uint32_t(indexCount), uint32_t(instanceCount), 0, 0, 0);
}

VkBuffer GfxDeviceVKBase::PrepareIndirectArguments(ComputeBufferID id)
{
    GfxDeviceVK* core = GetCoreGfxDeviceVK();
    VKComputeBuffer* arguments = core != nullptr ? core->FindComputeBuffer(id) : nullptr;
    if (arguments == nullptr || arguments->buffer == nullptr || m_CurrentCommandBuffer == nullptr)
        return VK_NULL_HANDLE;
    // Declares the indirect read, so that earlier writes to the arguments, for instance by a
    // compute shader, can be ordered before the draw fetches them.
    TrackBufferAccess(*m_CurrentCommandBuffer, arguments->buffer->GetHandle(), arguments->buffer->access,
                      VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    arguments->buffer->MarkUsed();
    return arguments->buffer->GetHandle();
}

void GfxDeviceVKBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams,
                                          int32_t streamCount, int32_t topology, VertexDeclaration* declaration,
                                          ChannelAssigns, ComputeBufferID argumentBuffer, uint32_t offset)
{
    // The arguments are resolved first, so a missing buffer ends the call before any draw state is
    // recorded.
    const VkBuffer arguments = PrepareIndirectArguments(argumentBuffer);
    if (arguments == VK_NULL_HANDLE)
        return;
    const VkCommandBuffer commands = PrepareDraw(streams, streamCount, declaration, topology);
    if (commands == VK_NULL_HANDLE)
        return;
    // Streams are bound from vertex 0, as the first or base vertex lies in the argument buffer and
    // is not known here.
    BindVertexStreams(commands, streams, streamCount, 0);
    BindConstantVertexBuffer(commands);
    // The choice also fixes the layout read at the offset: five 32-bit words for an indexed draw,
    // four for a plain one. With a single draw the stride of 0 is not used.
    if (indexBuffer != nullptr && BindIndexBuffer(commands, indexBuffer))
        vkCmdDrawIndexedIndirect(commands, arguments, offset, 1, 0);
    else
        vkCmdDrawIndirect(commands, arguments, offset, 1, 0);
}

void GfxDeviceVKBase::DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset)
{
    const VkBuffer buffer = PrepareIndirectArguments(arguments);
    if (buffer == VK_NULL_HANDLE)
        return;
    const VkCommandBuffer commands = PrepareDraw(nullptr, 0, nullptr, topology);
    if (commands == VK_NULL_HANDLE)
        return;
    vkCmdDrawIndirect(commands, buffer, offset, 1, 0);
}

void GfxDeviceVKBase::DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                                      uint32_t offset)
{
    const VkBuffer buffer = PrepareIndirectArguments(arguments);
    if (buffer == VK_NULL_HANDLE)
        return;
    const VkCommandBuffer commands = PrepareDraw(nullptr, 0, nullptr, topology);
    // Without indices the call ends here, because the arguments are laid out for an indexed draw.
    if (commands == VK_NULL_HANDLE || !BindIndexBuffer(commands, indices))
        return;
    vkCmdDrawIndexedIndirect(commands, buffer, offset, 1, 0);
}

void GfxDeviceVKBase::AddDrawStatistics(int32_t topology, uint32_t count, uint32_t vertexCount, uint32_t instances,
                                        bool firstRange)
{
    if (!m_FrameStats.recording)
        return;
    const uint32_t primitives = GetBatchPrimitiveCount(topology, count);
    GfxDeviceStats::Counters& counters = m_FrameStats.counters;
    // Triangles and primitives grow by the same amount: 12 primitives at 2 instances add 24 to
    // each.
    counters.triangles += int32_t(primitives * instances);
    counters.primitives += int32_t(primitives * instances);
    // Vertices come from the range's vertex count even for indexed draws, where the primitives
    // follow the index count.
    counters.vertices += int32_t(vertexCount * instances);
    counters.drawCalls += 1;
    counters.batches += firstRange ? 1 : 0;
}
