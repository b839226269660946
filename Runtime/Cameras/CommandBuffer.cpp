// Recording of command buffers, their per-execution resources and the event
// lists of cameras and lights. Replaying is CommandBufferExecute.cpp.

#include "Runtime/Cameras/CommandBuffer.h"

#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Renderers/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr uint32_t kFirstBlockBytes = 256;
constexpr uint32_t kGrowBytes = 8192;
// Every item of the stream (command word, record, payload) starts and ends on
// a multiple of 4; the replay finds them by the same rounding.
constexpr uint32_t kItemAlignment = 4;
constexpr const char* kUnnamed = "Unnamed command buffer";

// Zeroes the whole record before its fields are set, so a field that a recording method leaves
// alone reads as 0 on replay.
template<class Record>
Record ZeroedRecord()
{
    Record record;
    std::memset(static_cast<void*>(&record), 0, sizeof(Record));
    return record;
}

// Indexed by command number, so the order has to follow the command enumeration entry for entry; a
// row in the wrong place would make a reader step by the wrong size. The float, vector and matrix
// arrays are three commands that share one record type, hence the three equal rows.
const uint32_t kRecordSizes[kRenderCommandCount] = {
    sizeof(RecordDrawRenderer),
    sizeof(RecordDrawMesh),
    sizeof(RecordDrawProcedural),
    sizeof(RecordDrawProceduralIndirect),
    sizeof(RecordDrawMeshInstanced),
    sizeof(RecordDrawMeshInstancedIndirect),
    sizeof(RecordSetComputeValueParam),
    sizeof(RecordSetComputeTextureParam),
    sizeof(RecordSetComputeBufferParam),
    sizeof(RecordDispatchCompute),
    sizeof(RecordCopyCounterValue),
    sizeof(RecordSetRenderTarget),
    sizeof(RecordSetRenderTargetMulti),
    sizeof(RecordSetViewport),
    sizeof(RecordCopyTexture),
    sizeof(RecordBlit),
    sizeof(RecordClearRenderTarget),
    sizeof(RecordGetTemporaryRT),
    sizeof(RecordSetGlobalFloat),
    sizeof(RecordSetGlobalVector),
    sizeof(RecordSetGlobalMatrix),
    sizeof(RecordSetGlobalTexture),
    sizeof(RecordSetGlobalBuffer),
    sizeof(RecordSetGlobalArray),
    sizeof(RecordSetGlobalArray),
    sizeof(RecordSetGlobalArray),
    sizeof(RecordSetViewProjectionMatrices),
    sizeof(RecordSetShadowSamplingMode),
    sizeof(RecordSetGlobalDepthBias),
    sizeof(RecordSetShaderKeyword),
    sizeof(RecordIssuePluginEvent),
    sizeof(RecordReserved),
    sizeof(RecordReserved),
};
// The command word adds 4 bytes to each record, so a clear takes 4 + 28 = 32 bytes of the stream.
static_assert(sizeof(RecordClearRenderTarget) == 28, "a clear is 32 bytes with its number");
// With 8-byte pointers, two pointers and an offset make 8 + 8 + 4 = 20, and a callback with its
// event id makes 8 + 4 = 12. Default alignment would pad them to 24 and 16.
static_assert(sizeof(RecordCopyCounterValue) == 20 && sizeof(RecordIssuePluginEvent) == 12,
              "pointer records are packed to 4 bytes");
// A temporary's record is 13 fields of 4 bytes, which gives 52. A field added to either record
// changes its size and stops the build here.
static_assert(sizeof(RecordGetTemporaryRT) == 52 && sizeof(RecordSetRenderTargetMulti) == 124,
              "records keep their field layout");
} // namespace

// Gives 0 for a number outside the table. No real record is empty, so a caller can tell an unknown
// command by it.
uint32_t RenderCommandRecordSize(int32_t command)
{
    return command >= 0 && command < kRenderCommandCount ? kRecordSizes[command] : 0;
}

// --- CommandBuffer -----------------------------------------------------------------

CommandBuffer::CommandBuffer()
    : m_Stream(kMemRenderer, kFirstBlockBytes, kGrowBytes), m_PropertyBlocks(kMemRenderer),
      m_HeldMaterials(kMemRenderer), m_Temporaries(kMemRenderer), m_Name(kUnnamed)
{
}

// Copies the stream, node count and name only. The property blocks start empty and are filled by
// Copy, and temporaries and held materials stay with the original, so the two buffers never
// release the same ones.
CommandBuffer::CommandBuffer(const CommandBuffer& other, CopyOfStream)
    : m_Stream(other.m_Stream), m_RenderNodeCount(other.m_RenderNodeCount), m_PropertyBlocks(kMemRenderer),
      m_HeldMaterials(kMemRenderer), m_Temporaries(kMemRenderer), m_Name(other.m_Name)
{
}

// Execution resources go first, then the recording with its property blocks. A buffer destroyed
// after a replay thus still returns its temporaries to the pool.
CommandBuffer::~CommandBuffer()
{
    ReleaseExecutionResources();
    Clear();
}

void CommandBuffer::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes writes by other owners visible before the object is deleted.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemRenderer);
}

// The property blocks are shared, not duplicated: each gains a reference for the copy. They are
// added in the same order, so the indices inside the copied stream still point at the right
// blocks.
CommandBuffer* CommandBuffer::Copy(const CommandBuffer& other)
{
    CommandBuffer* copy = ORVEX_NEW(CommandBuffer, kMemRenderer, other, CopyOfStream());
    for (ShaderPropertySheet* block : other.m_PropertyBlocks)
    {
        block->AddRef();
        copy->m_PropertyBlocks.push_back(block);
    }
    return copy;
}

// An index of -1, which the draw methods record when they get no block, gives null, as does an
// index past the end.
ShaderPropertySheet* CommandBuffer::GetPropertyBlock(int32_t index) const
{
    return index >= 0 && uint32_t(index) < m_PropertyBlocks.size() ? m_PropertyBlocks[uint32_t(index)] : nullptr;
}

// Gives up this buffer's one reference to each block. A block shared with a copy lives on until
// the copy drops it too.
void CommandBuffer::DropPropertyBlocks()
{
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        block->Release();
    m_PropertyBlocks.clear();
}

// The stream and the blocks have to go together, since the records refer to blocks by index.
// Temporaries and materials held by an execution are left alone; ReleaseExecutionResources handles
// those.
void CommandBuffer::Clear()
{
    m_Stream.Reset();
    m_RenderNodeCount = 0;
    DropPropertyBlocks();
}

// Writes two items, the command number and then the record, each rounded up to 4 bytes. The bytes
// are copied with memcpy because the stream promises no more than 4-byte alignment, even for
// records that hold pointers.
void CommandBuffer::AppendCommand(int32_t command, const void* record, uint32_t recordSize)
{
    std::memcpy(m_Stream.WriteRecord(4, kItemAlignment), &command, 4);
    std::memcpy(m_Stream.WriteRecord(recordSize, kItemAlignment), record, recordSize);
}

// Has to follow the record it belongs to directly, because nothing in the stream links the two
// except their order. Null data still takes up the full size, filled with zeros, so the size in
// the record stays true.
void CommandBuffer::AppendPayload(const void* data, uint32_t bytes)
{
    void* out = m_Stream.WriteRecord(bytes, kItemAlignment);
    if (data != nullptr)
        std::memcpy(out, data, bytes);
    else
        std::memset(out, 0, bytes);
}

// Takes a snapshot, so the caller may change or free its block after recording. The index returned
// is the block's place in the list, or -1 for no block; the list owns the new sheet's reference.
int32_t CommandBuffer::AddPropertyBlockCopy(const ShaderPropertySheet* block)
{
    if (block == nullptr)
        return -1;
    ShaderPropertySheet* copy = ORVEX_NEW(ShaderPropertySheet, kMemRenderer, kMemRenderer, *block);
    m_PropertyBlocks.push_back(copy);
    return int32_t(m_PropertyBlocks.size()) - 1;
}

void CommandBuffer::DrawRenderer(int32_t rendererID, int32_t materialID, int32_t subMeshIndex, int32_t shaderPass)
{
    auto r = ZeroedRecord<RecordDrawRenderer>();
    r.rendererID = rendererID;
    r.materialID = materialID;
    // Sub-mesh and pass are narrowed to 16 bits in this record. A value of -1 survives the cast,
    // but both must lie within -32768 to 32767.
    r.subMeshIndex = int16_t(subMeshIndex);
    r.shaderPass = int16_t(shaderPass);
    Append(kRenderCommandDrawRenderer, r);
    // Counted for the draws of renderers and meshes, including the instanced ones. The procedural
    // draws do not raise it.
    ++m_RenderNodeCount;
}

void CommandBuffer::DrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int32_t subMeshIndex,
                             int32_t shaderPass, const ShaderPropertySheet* block)
{
    auto r = ZeroedRecord<RecordDrawMesh>();
    r.matrix = matrix;
    r.meshID = meshID;
    r.materialID = materialID;
    r.subMeshIndex = int16_t(subMeshIndex);
    r.shaderPass = int16_t(shaderPass);
    r.propertyBlock = AddPropertyBlockCopy(block);
    Append(kRenderCommandDrawMesh, r);
    ++m_RenderNodeCount;
}

void CommandBuffer::DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t shaderPass, int32_t topology,
                                   int32_t vertexCount, int32_t instanceCount, const ShaderPropertySheet* block)
{
    auto r = ZeroedRecord<RecordDrawProcedural>();
    r.matrix = matrix;
    r.materialID = materialID;
    r.shaderPass = shaderPass;
    r.topology = topology;
    r.vertexCount = vertexCount;
    r.instanceCount = instanceCount;
    r.propertyBlock = AddPropertyBlockCopy(block);
    // The procedural record keeps the pass in 32 bits, unlike the mesh draws, and adds nothing to
    // the render node count.
    Append(kRenderCommandDrawProcedural, r);
}

void CommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int32_t shaderPass,
                                           int32_t topology, ComputeBufferID arguments, uint32_t argumentsOffset,
                                           const ShaderPropertySheet* block)
{
    auto r = ZeroedRecord<RecordDrawProceduralIndirect>();
    r.matrix = matrix;
    r.materialID = materialID;
    r.shaderPass = shaderPass;
    r.topology = topology;
    r.arguments = arguments;
    // The counts come from the arguments buffer, starting at this offset, so the record carries no
    // vertex or instance count of its own.
    r.argumentsOffset = argumentsOffset;
    r.propertyBlock = AddPropertyBlockCopy(block);
    Append(kRenderCommandDrawProceduralIndirect, r);
}

// Unlike the other draws, this one records a property sheet in every case: the instance matrices
// travel inside it, merged with the caller's block. The record therefore has no instance count and
// its block index is never -1.
void CommandBuffer::DrawMeshInstanced(int32_t meshID, int32_t subMeshIndex, int32_t materialID, int32_t shaderPass,
                                      const Matrix4x4f* matrices, int32_t count, const ShaderPropertySheet* block)
{
    ShaderPropertySheet* sheet = ORVEX_NEW(ShaderPropertySheet, kMemRenderer, kMemRenderer);
    // A null array or a count of zero or less becomes zero instances. The command is still
    // recorded, with a sheet that holds no matrices.
    const int32_t instances = count > 0 && matrices != nullptr ? count : 0;
    sheet->Reserve(uint32_t(block != nullptr ? block->GetPropertyCount() : 0) + 1u);
    // Each instance needs 64 bytes, one matrix of 16 floats. Ten instances without a block reserve
    // 640 bytes, so the sheet need not grow while it is built.
    sheet->ReserveValues((block != nullptr ? block->GetValueSize() : 0u) + 64u * uint32_t(instances));
    BuildInstancedDrawSheet(*sheet, matrices, instances, block);
    m_PropertyBlocks.push_back(sheet);

    auto r = ZeroedRecord<RecordDrawMeshInstanced>();
    r.meshID = meshID;
    r.materialID = materialID;
    r.subMeshIndex = int16_t(subMeshIndex);
    r.shaderPass = int16_t(shaderPass);
    r.propertyBlock = int32_t(m_PropertyBlocks.size()) - 1;
    Append(kRenderCommandDrawMeshInstanced, r);
    ++m_RenderNodeCount;
}

void CommandBuffer::DrawMeshInstancedIndirect(int32_t meshID, int32_t subMeshIndex, int32_t materialID,
                                              int32_t shaderPass, ComputeBufferID arguments, uint32_t argumentsOffset,
                                              const ShaderPropertySheet* block)
{
    auto r = ZeroedRecord<RecordDrawMeshInstancedIndirect>();
    r.meshID = meshID;
    r.materialID = materialID;
    r.subMeshIndex = int16_t(subMeshIndex);
    r.shaderPass = int16_t(shaderPass);
    r.arguments = arguments;
    r.argumentsOffset = argumentsOffset;
    // Here the block is a plain copy and the index may be -1, since the instance data does not
    // come from the caller's matrices.
    r.propertyBlock = AddPropertyBlockCopy(block);
    Append(kRenderCommandDrawMeshInstancedIndirect, r);
    ++m_RenderNodeCount;
}

void CommandBuffer::SetComputeValueParam(int32_t computeShaderID, int32_t nameID, const void* data, int32_t byteCount)
{
    // A negative count becomes 0, and the clamped value goes into the record as well, so record
    // and payload agree on the length.
    const uint32_t bytes = byteCount > 0 ? uint32_t(byteCount) : 0u;
    const RecordSetComputeValueParam r = {computeShaderID, nameID, int32_t(bytes)};
    Append(kRenderCommandSetComputeValueParam, r);
    AppendPayload(data, bytes);
}

void CommandBuffer::SetComputeTextureParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
                                           const RenderTargetIdentifier& target)
{
    // The identifier is stored, not a texture. Which texture it stands for is settled during
    // execution, so it may name a temporary that does not exist yet.
    const RecordSetComputeTextureParam r = {computeShaderID, kernel, nameID, StoredRenderTarget::From(target)};
    Append(kRenderCommandSetComputeTextureParam, r);
}

void CommandBuffer::SetComputeBufferParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
                                          ComputeBufferID buffer)
{
    const RecordSetComputeBufferParam r = {computeShaderID, kernel, nameID, buffer};
    Append(kRenderCommandSetComputeBufferParam, r);
}

void CommandBuffer::DispatchCompute(int32_t computeShaderID, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    // Direct and indirect dispatches share one command and one record. The direct form leaves the
    // arguments id and offset at 0, the indirect form leaves the three group counts at 0.
    const RecordDispatchCompute r = {computeShaderID, kernel, x, y, z, 0, 0};
    Append(kRenderCommandDispatchCompute, r);
}

void CommandBuffer::DispatchComputeIndirect(int32_t computeShaderID, int32_t kernel, ComputeBufferID arguments,
                                            uint32_t argumentsOffset)
{
    const RecordDispatchCompute r = {computeShaderID, kernel, 0, 0, 0, arguments, argumentsOffset};
    Append(kRenderCommandDispatchCompute, r);
}

void CommandBuffer::CopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    auto r = ZeroedRecord<RecordCopyCounterValue>();
    // The pointers themselves go into the stream and no reference is taken, so recording this
    // command does not keep either buffer alive.
    r.source = source;
    r.destination = destination;
    r.destinationOffset = destinationOffset;
    Append(kRenderCommandCopyCounterValue, r);
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace,
                                    int32_t depthSlice)
{
    const RecordSetRenderTarget r = {StoredRenderTarget::From(target), mipLevel, cubeFace, depthSlice};
    Append(kRenderCommandSetRenderTarget, r);
}

bool CommandBuffer::SetRenderTargetMulti(int32_t colorCount, const RenderTargetIdentifier* colors,
                                         const RenderTargetIdentifier& depth, int32_t mipLevel, int32_t cubeFace,
                                         int32_t depthSlice)
{
    // Accepts 1 to 8 colours. Anything else is reported and leaves the stream untouched, so the
    // caller can rely on false meaning that nothing was recorded.
    if (colorCount < 1 || colorCount > 8 || colors == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "Invalid color buffer count for SetRenderTarget");
        return false;
    }
    auto r = ZeroedRecord<RecordSetRenderTargetMulti>();
    r.colorCount = colorCount;
    // All 8 slots are written whatever the count, because the record has a fixed size.
    for (int32_t i = 0; i < 8; ++i)
    {
        const bool used = i < colorCount;
        // Unused slots hold the identifier of no texture.
        r.colorInstanceIDs[i] = used ? colors[i].instanceID : 0;
        r.colorTypes[i] = used ? colors[i].type : int32_t(kBuiltinRTTextureObject);
        r.colorNameIDs[i] = used ? colors[i].nameID : -1;
    }
    r.depth = StoredRenderTarget::From(depth);
    r.mipLevel = mipLevel;
    r.cubeFace = cubeFace;
    r.depthSlice = depthSlice;
    Append(kRenderCommandSetRenderTargetMulti, r);
    return true;
}

void CommandBuffer::SetViewport(const Rectf& rect)
{
    // Rounded to whole pixels while recording, so replay sees integers only.
    const RectInt whole = RectfRoundToRectInt(rect);
    const RecordSetViewport r = {whole.x, whole.y, whole.width, whole.height};
    Append(kRenderCommandSetViewport, r);
}

void CommandBuffer::CopyTexture(const RecordCopyTexture& record)
{
    // The caller's record goes in byte for byte, with no checks or defaults, so it has to be
    // filled in completely.
    Append(kRenderCommandCopyTexture, record);
}

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                         int32_t materialID, int32_t shaderPass)
{
    const RecordBlit r = {StoredRenderTarget::From(source), StoredRenderTarget::From(destination), materialID,
                          shaderPass};
    Append(kRenderCommandBlit, r);
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const Vector4f& color, float depth)
{
    RecordClearRenderTarget r = {{color.x, color.y, color.z, color.w}, 0u, depth, 0u};
    if (clearColor)
        r.flags |= kCommandClearColor;
    // Depth and stencil go together: a depth clear sets both flags, and there is no way to ask for
    // the stencil alone through this method.
    if (clearDepth)
        r.flags |= kCommandClearDepth | kCommandClearStencil;
    Append(kRenderCommandClearRenderTarget, r);
}

void CommandBuffer::GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBits, int32_t filterMode,
                                   int32_t colorFormat, int32_t readWrite, int32_t antiAliasing, bool randomWrite)
{
    auto r = ZeroedRecord<RecordGetTemporaryRT>();
    r.nameID = nameID;
    r.width = width;
    r.height = height;
    r.antiAliasing = antiAliasing;
    r.volumeDepth = 1;
    r.colorFormat = colorFormat;
    // Maps bits to a depth format number: 0 or less gives none, 1 to 16 gives 1, and more gives 2.
    // A request for 24 bits thus ends up as 2.
    r.depthFormat = depthBits <= 0 ? 0 : depthBits <= 16 ? 1 : 2;
    r.dimension = kTexDim2D;
    r.shadowSamplingMode = 2;
    r.vrUsage = 0;
    r.flags = RenderTextureDesc::kAutoGenerateMips | RenderTextureDesc::kAllowVerticalFlip;
    // Every readWrite value except 1 sets the sRGB flag, so the default mode counts as sRGB here.
    if (readWrite != 1)
        r.flags |= RenderTextureDesc::kSRGB;
    if (randomWrite)
        r.flags |= RenderTextureDesc::kRandomWrite;
    r.filterMode = filterMode;
    r.stereo = 1;
    Append(kRenderCommandGetTemporaryRT, r);
}

void CommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    const RecordSetGlobalFloat r = {nameID, value};
    Append(kRenderCommandSetGlobalFloat, r);
}

void CommandBuffer::SetGlobalVector(int32_t nameID, const Vector4f& value)
{
    const RecordSetGlobalVector r = {nameID, value};
    Append(kRenderCommandSetGlobalVector, r);
}

void CommandBuffer::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    const RecordSetGlobalMatrix r = {nameID, value};
    Append(kRenderCommandSetGlobalMatrix, r);
}

void CommandBuffer::SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& target)
{
    const RecordSetGlobalTexture r = {nameID, StoredRenderTarget::From(target)};
    Append(kRenderCommandSetGlobalTexture, r);
}

void CommandBuffer::SetGlobalBuffer(int32_t nameID, ComputeBufferID buffer)
{
    const RecordSetGlobalBuffer r = {nameID, buffer};
    Append(kRenderCommandSetGlobalBuffer, r);
}

void CommandBuffer::SetGlobalArray(int32_t kind, int32_t nameID, const void* values, int32_t count)
{
    // Bytes per element for kind 0 (float), 1 (vector) and 2 (matrix). The kind is also added to
    // the float array's command number below, so the three array commands must stay consecutive
    // and in this order.
    static const uint32_t kElementBytes[3] = {4, 16, 64};
    if (kind < 0 || kind > 2)
        return;
    const uint32_t elements = count > 0 ? uint32_t(count) : 0u;
    const RecordSetGlobalArray r = {nameID, int32_t(elements)};
    Append(kRenderCommandSetGlobalFloatArray + kind, r);
    // Three vectors give 3 * 16 = 48 bytes of payload. With null values and a positive count, the
    // array is recorded as zeros.
    AppendPayload(values, elements * kElementBytes[kind]);
}

void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4f* view, const Matrix4x4f* projection)
{
    auto r = ZeroedRecord<RecordSetViewProjectionMatrices>();
    // A missing matrix is stored as a default one to fill the fixed record. The has flags tell it
    // apart from a matrix that was really given, so replay must test them first.
    r.projection = projection != nullptr ? *projection : Matrix4x4f();
    r.view = view != nullptr ? *view : Matrix4x4f();
    r.hasProjection = projection != nullptr ? 1 : 0;
    r.hasView = view != nullptr ? 1 : 0;
    Append(kRenderCommandSetViewProjectionMatrices, r);
}

void CommandBuffer::SetShadowSamplingMode(const RenderTargetIdentifier& target, int32_t mode)
{
    const RecordSetShadowSamplingMode r = {StoredRenderTarget::From(target), mode};
    Append(kRenderCommandSetShadowSamplingMode, r);
}

void CommandBuffer::SetGlobalDepthBias(float bias, float slopeBias)
{
    const RecordSetGlobalDepthBias r = {bias, slopeBias};
    Append(kRenderCommandSetGlobalDepthBias, r);
}

void CommandBuffer::SetShaderKeyword(int32_t keyword, bool enable)
{
    auto r = ZeroedRecord<RecordSetShaderKeyword>();
    r.keyword = keyword;
    r.enable = enable ? 1 : 0;
    Append(kRenderCommandSetShaderKeyword, r);
}

void CommandBuffer::IssuePluginEvent(CommandBufferPluginCallback callback, int32_t eventId)
{
    auto r = ZeroedRecord<RecordIssuePluginEvent>();
    r.callback = callback;
    r.eventId = eventId;
    Append(kRenderCommandIssuePluginEvent, r);
}

// Usable only while an execution has set the table of active temporaries; before that it reports
// an error and gives null. A name that is not in the table gives null without a message, so the
// caller decides what that means.
RenderTexture* CommandBuffer::FindTempRT(int32_t nameID) const
{
    if (m_ActiveTempRTs == nullptr)
    {
        FastPropertyName name;
        name.index = nameID;
        ORVEX_REPORT(kLogModeError, 0,
                     "CommandBuffer %s FindTempRT %s called while command buffer is not setup for execution "
                     "(m_ActiveTempRTs is NULL)",
                     m_Name.c_str(), name.GetName());
        return nullptr;
    }
    for (const auto& entry : *m_ActiveTempRTs)
        if (entry.first == nameID)
            return entry.second;
    return nullptr;
}

// Turns a stored identifier into a texture, trying the current target, then the built-in ones,
// then the temporaries by name. The result is false only when something was asked for and not
// found, so true with a null texture is a valid answer. Failures are logged once, as a buffer may
// run every frame.
bool CommandBuffer::ResolveTarget(int32_t type, int32_t nameID, const char* label, Texture*& texture) const
{
    if (type == kBuiltinRTCurrentActive)
    {
        texture = GetActiveRenderTexture(0);
        return true;
    }
    if (type >= kBuiltinRTCameraTarget && type <= kBuiltinRTLastBuiltin)
    {
        texture = m_BuiltinTargets.entries[type];
        // The camera target may be null, which stands for the back buffer. For the other built-in
        // types null means that the texture was not made for this camera.
        if (texture != nullptr || type == kBuiltinRTCameraTarget)
            return true;
        LogMessageOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                                    type, m_Name.c_str(), label)
                           .c_str(),
                       kLogModeWarning, 0);
        return false;
    }
    // The identifier names no temporary, so the output is left as it was; the caller has to give
    // it a value before the call.
    if (nameID == -1)
        return true;
    bool found = false;
    if (m_ActiveTempRTs != nullptr)
        for (const auto& entry : *m_ActiveTempRTs)
            if (entry.first == nameID)
            {
                texture = entry.second;
                found = true;
                break;
            }
    if (!found)
    {
        FastPropertyName name;
        name.index = nameID;
        LogMessageOnce(FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                                    name.GetName(), m_Name.c_str(), label)
                           .c_str(),
                       kLogModeWarning, 0);
        return false;
    }
    return true;
}

// May be called repeatedly: the lists are empty after the first call. Clearing the pointer to the
// active table also makes a later FindTempRT report that the buffer is not set up, instead of
// returning a texture already back in the pool.
void CommandBuffer::ReleaseExecutionResources()
{
    for (const auto& entry : m_Temporaries)
        if (entry.second != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(entry.second);
    m_Temporaries.clear();
    m_ActiveTempRTs = nullptr;
    // Each entry stands for one reference taken on a material's shared data, so a material held
    // twice is released twice.
    for (MaterialSharedData* data : m_HeldMaterials)
        data->Release();
    m_HeldMaterials.clear();
}

// --- Light shadow masks --------------------------------------------------------------

uint32_t LightShadowWholeMask(int32_t lightType)
{
    // The bits of all passes of a light type together, for a buffer that should run in every
    // shadow pass. Unknown types give 0, which matches no pass in ExecuteEvent.
    switch (lightType)
    {
    case 0:
        return kShadowPassMaskSpot;
    case 1:
        return kShadowPassMaskDirectionalCascades;
    case 2:
        return kShadowPassMaskPointFaces;
    default:
        return 0;
    }
}

// One bit per shadow pass. Point light faces use bits 0 to 5 and directional cascades the bits
// from 6 up: face 2 gives 0x4, cascade 2 gives 0x40 << 2 = 0x100. The ranges do not overlap, so a
// mask for one light type never matches a pass of the other.
uint32_t LightShadowPassMask(int32_t lightType, int32_t passIndex)
{
    switch (lightType)
    {
    case 0:
        return kShadowPassMaskSpot;
    case 1:
        // An index outside the cascades gives 0 and so selects nothing; it also keeps the shift
        // within range.
        return passIndex >= 0 && passIndex < 4 ? 0x40u << passIndex : 0u;
    case 2:
        return passIndex >= 0 && passIndex < 6 ? 1u << passIndex : 0u;
    default:
        return 0;
    }
}

// --- CommandBufferList -----------------------------------------------------------------

CommandBufferList::CommandBufferList(int32_t eventCount) : m_EventCount(eventCount > 0 ? eventCount : 0)
{
    // Raw memory, so each entry is built in place below, and the destructor has to end each one by
    // hand before it frees the block.
    m_Events = static_cast<EventEntries*>(ORVEX_MALLOC(kMemRenderer, sizeof(EventEntries) * size_t(m_EventCount)));
    for (int32_t i = 0; i < m_EventCount; ++i)
        new (&m_Events[i])
            EventEntries{dynamic_array<CommandBuffer*>(kMemRenderer), dynamic_array<uint32_t>(kMemRenderer)};
}

CommandBufferList::~CommandBufferList()
{
    // The buffers are released first, while the arrays that hold them still exist.
    RemoveAll();
    for (int32_t i = 0; i < m_EventCount; ++i)
        m_Events[i].~EventEntries();
    ORVEX_FREE(kMemRenderer, m_Events);
}

// The list takes its own reference for each entry. Adding the same buffer twice is allowed: it
// then runs twice and holds two references. A bad event is reported, a null buffer is refused
// silently.
bool CommandBufferList::Add(int32_t event, CommandBuffer* buffer, uint32_t mask)
{
    if (!IsValidEvent(event))
    {
        ORVEX_REPORT(kLogModeError, 0, "Invalid command buffer event %d (the events are 0 to %d)", event,
                     m_EventCount - 1);
        return false;
    }
    if (buffer == nullptr)
        return false;
    buffer->AddRef();
    m_Events[event].buffers.push_back(buffer);
    // Buffers and masks are parallel arrays: entry i of one belongs to entry i of the other, so
    // every change must touch both.
    m_Events[event].masks.push_back(mask);
    return true;
}

void CommandBufferList::Remove(int32_t event, CommandBuffer* buffer)
{
    if (!IsValidEvent(event))
    {
        ORVEX_REPORT(kLogModeError, 0, "Invalid command buffer event %d (the events are 0 to %d)", event,
                     m_EventCount - 1);
        return;
    }
    EventEntries& entries = m_Events[event];
    // Entries that stay are moved down in place and keep their order. Removing B from A, B, C, B
    // leaves A, C with kept = 2, and B loses two references, one for each time it was added.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < entries.buffers.size(); ++i)
    {
        if (entries.buffers[i] == buffer)
        {
            buffer->Release();
            continue;
        }
        entries.buffers[kept] = entries.buffers[i];
        entries.masks[kept] = entries.masks[i];
        ++kept;
    }
    entries.buffers.resize_uninitialized(kept);
    entries.masks.resize_uninitialized(kept);
}

void CommandBufferList::RemoveEvent(int32_t event)
{
    if (!IsValidEvent(event))
    {
        ORVEX_REPORT(kLogModeError, 0, "Invalid command buffer event %d (the events are 0 to %d)", event,
                     m_EventCount - 1);
        return;
    }
    EventEntries& entries = m_Events[event];
    // Released after the arrays are empty: a destructor may reach the list.
    dynamic_array<CommandBuffer*> buffers(std::move(entries.buffers));
    // Gives the event a fresh, empty array after the move, so buffers and masks both have length 0
    // before the first release.
    entries.buffers = dynamic_array<CommandBuffer*>(kMemRenderer);
    entries.masks.clear();
    for (CommandBuffer* buffer : buffers)
        buffer->Release();
}

void CommandBufferList::RemoveAll()
{
    for (int32_t i = 0; i < m_EventCount; ++i)
        RemoveEvent(i);
}

const dynamic_array<CommandBuffer*>& CommandBufferList::GetBuffers(int32_t event) const
{
    // Shared empty array for events out of range, so callers can loop over the result without
    // checking. For a valid event the reference is to the list's own array, which Add and Remove
    // change.
    static const dynamic_array<CommandBuffer*> kNone;
    return IsValidEvent(event) ? m_Events[event].buffers : kNone;
}

const dynamic_array<uint32_t>& CommandBufferList::GetMasks(int32_t event) const
{
    static const dynamic_array<uint32_t> kNone;
    return IsValidEvent(event) ? m_Events[event].masks : kNone;
}

// Counts entries, not distinct buffers: one buffer attached to two events counts as two.
int32_t CommandBufferList::Count() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_EventCount; ++i)
        count += int32_t(m_Events[i].buffers.size());
    return count;
}

// The buffers stay attached and keep their commands; only what their last execution took is given
// back. A buffer listed more than once is no problem, since the second call finds nothing left.
void CommandBufferList::ReleaseTempResources()
{
    for (int32_t i = 0; i < m_EventCount; ++i)
        for (CommandBuffer* buffer : m_Events[i].buffers)
            buffer->ReleaseExecutionResources();
}

// Runs the event's buffers in the order they were added, skipping those whose mask shares no bit
// with the given one. An entry with mask 0x40 runs for the first cascade (0x40) and is skipped for
// the second (0x80). Unlike Add, a bad event is ignored without a report.
void CommandBufferList::ExecuteEvent(int32_t event, uint32_t mask, ShadingContext& context, RenderNodeQueue& queue)
{
    if (!IsValidEvent(event))
        return;
    const EventEntries& entries = m_Events[event];
    // By index: a buffer's plug-in callback cannot change the list, but the
    // arrays are read afresh for every entry all the same.
    for (uint32_t i = 0; i < entries.buffers.size(); ++i)
        if ((entries.masks[i] & mask) != 0)
            ExecuteCommandBuffer(*entries.buffers[i], context, queue, 0, nullptr);
}
