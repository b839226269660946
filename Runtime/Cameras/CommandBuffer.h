#pragma once

// Command buffers: lists of rendering commands that scripts record once and
// the engine replays later, immediately (Graphics.ExecuteCommandBuffer), at
// the numbered events of a camera's or a light's rendering (CommandBufferList)
// or from a scriptable render context.
//
// The recorded form is one growable byte stream: every command is its 32-bit
// number at the next 4-byte-aligned offset, then its argument record (the
// Record* structs below, copied whole, padding zeroed) at the next 4-byte-
// aligned offset, then, for the variable commands, its payload. Records hold
// instance ids and plain values; nothing is looked up while recording, so a
// missing object only makes its command do nothing when it runs. Only
// CopyCounterValue and IssuePluginEvent hold pointers (8-byte fields, so
// their records are read with memcpy from the 4-byte-aligned stream).
// Property blocks given to draws are copied into the buffer's own sheets at
// recording, so later changes of the caller's block do not reach the buffer.
//
// An execution (CommandBufferExecute.cpp) may leave temporaries and held
// material data on the buffer; they stay until ReleaseExecutionResources (or
// CommandBufferList::ReleaseTempResources for event lists) returns them.
//
// Reference counted: 1 for the scripting wrapper, one more per event-list
// entry; the last Release destroys the buffer.
//
// Threading: main thread; the reference count is atomic.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GrowableBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ComputeBuffer;
class MaterialSharedData;
class RenderNodeQueue;
class RenderTexture;
class ShaderPropertySheet;
class ShadingContext;
class Texture;

enum RenderCommandType : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeValueParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMulti = 12,
    kRenderCommandSetViewport = 13,
    kRenderCommandCopyTexture = 14,
    kRenderCommandBlit = 15,
    kRenderCommandClearRenderTarget = 16,
    kRenderCommandGetTemporaryRT = 17,
    kRenderCommandSetGlobalFloat = 18,
    kRenderCommandSetGlobalVector = 19,
    kRenderCommandSetGlobalMatrix = 20,
    kRenderCommandSetGlobalTexture = 21,
    kRenderCommandSetGlobalBuffer = 22,
    kRenderCommandSetGlobalFloatArray = 23,
    kRenderCommandSetGlobalVectorArray = 24,
    kRenderCommandSetGlobalMatrixArray = 25,
    kRenderCommandSetViewProjectionMatrices = 26,
    kRenderCommandSetShadowSamplingMode = 27,
    kRenderCommandSetGlobalDepthBias = 28,
    kRenderCommandSetShaderKeyword = 29,
    kRenderCommandIssuePluginEvent = 30,
    kRenderCommandReserved31 = 31,
    kRenderCommandReserved32 = 32,
    kRenderCommandCount = 33,
};

// Built-in target types of a RenderTargetIdentifier.
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRTNone = 0,
    kBuiltinRTCurrentActive = 1,
    kBuiltinRTCameraTarget = 2,
    kBuiltinRTLastBuiltin = 19,
    // A texture object (the Blit given a texture).
    kBuiltinRTTextureObject = 20,
    // Type -1 of SetGlobalTexture: the looked-up texture set as it is.
    kBuiltinRTBindableTexture = -1,
};

// A render target as scripts pass it: a built-in type, a temporary's
// property name id (-1 none) or a texture object's instance id (0 none).
struct RenderTargetIdentifier
{
    int32_t type = kBuiltinRTNone;
    int32_t nameID = -1;
    int32_t instanceID = 0;
};

// A target as commands store it.
struct StoredRenderTarget
{
    int32_t instanceID;
    int32_t type;
    int32_t nameID;
    static StoredRenderTarget From(const RenderTargetIdentifier& id) { return {id.instanceID, id.type, id.nameID}; }
};

// The argument records, in stream order of their fields.
struct RecordDrawRenderer
{
    int32_t rendererID, materialID;
    int16_t subMeshIndex, shaderPass;
};
struct RecordDrawMesh
{
    Matrix4x4f matrix;
    int32_t meshID, materialID;
    int16_t subMeshIndex, shaderPass;
    int32_t propertyBlock;
};
struct RecordDrawProcedural
{
    Matrix4x4f matrix;
    int32_t materialID, shaderPass, topology, vertexCount, instanceCount, propertyBlock;
};
struct RecordDrawProceduralIndirect
{
    Matrix4x4f matrix;
    int32_t materialID, shaderPass, topology;
    ComputeBufferID arguments;
    uint32_t argumentsOffset;
    int32_t propertyBlock;
};
struct RecordDrawMeshInstanced
{
    int32_t meshID, materialID;
    int16_t subMeshIndex, shaderPass;
    int32_t propertyBlock;
};
struct RecordDrawMeshInstancedIndirect
{
    int32_t meshID, materialID;
    int16_t subMeshIndex, shaderPass;
    ComputeBufferID arguments;
    uint32_t argumentsOffset;
    int32_t propertyBlock;
};
struct RecordSetComputeValueParam
{
    int32_t computeShaderID, nameID, byteCount;
};
struct RecordSetComputeTextureParam
{
    int32_t computeShaderID, kernel, nameID;
    StoredRenderTarget target;
};
struct RecordSetComputeBufferParam
{
    int32_t computeShaderID, kernel, nameID;
    ComputeBufferID buffer;
};
struct RecordDispatchCompute
{
    int32_t computeShaderID, kernel, x, y, z;
    ComputeBufferID indirectBuffer;
    uint32_t indirectOffset;
};
#pragma pack(push, 4)
struct RecordCopyCounterValue
{
    ComputeBuffer* source;
    ComputeBuffer* destination;
    uint32_t destinationOffset;
};
#pragma pack(pop)
struct RecordSetRenderTarget
{
    StoredRenderTarget target;
    int32_t mipLevel, cubeFace, depthSlice;
};
struct RecordSetRenderTargetMulti
{
    int32_t colorCount;
    int32_t colorInstanceIDs[8];
    int32_t colorTypes[8];
    int32_t colorNameIDs[8];
    StoredRenderTarget depth;
    int32_t mipLevel, cubeFace, depthSlice;
};
struct RecordSetViewport
{
    int32_t x, y, width, height;
};
struct RecordCopyTexture
{
    StoredRenderTarget source;
    int32_t sourceElement, sourceMip, sourceX, sourceY, sourceWidth, sourceHeight;
    StoredRenderTarget destination;
    int32_t destinationElement, destinationMip, destinationX, destinationY;
    int32_t mode;
};
struct RecordBlit
{
    StoredRenderTarget source, destination;
    int32_t materialID;
    int32_t shaderPass; // read as int16
};
struct RecordClearRenderTarget
{
    float color[4];
    uint32_t flags;
    float depth;
    uint32_t stencil;
};
struct RecordGetTemporaryRT
{
    int32_t nameID;
    int32_t width, height, antiAliasing, volumeDepth, colorFormat, depthFormat, dimension, shadowSamplingMode, vrUsage;
    uint32_t flags;
    int32_t filterMode;
    uint8_t stereo;
};
struct RecordSetGlobalFloat
{
    int32_t nameID;
    float value;
};
struct RecordSetGlobalVector
{
    int32_t nameID;
    Vector4f value;
};
struct RecordSetGlobalMatrix
{
    int32_t nameID;
    Matrix4x4f value;
};
struct RecordSetGlobalTexture
{
    int32_t nameID;
    StoredRenderTarget target;
};
struct RecordSetGlobalBuffer
{
    int32_t nameID;
    ComputeBufferID buffer;
};
struct RecordSetGlobalArray
{
    int32_t nameID, count;
};
struct RecordSetViewProjectionMatrices
{
    Matrix4x4f projection, view;
    uint8_t hasProjection, hasView;
};
struct RecordSetShadowSamplingMode
{
    StoredRenderTarget target;
    int32_t mode;
};
struct RecordSetGlobalDepthBias
{
    float bias, slopeBias;
};
struct RecordSetShaderKeyword
{
    int32_t keyword;
    uint8_t enable;
};
typedef void (*CommandBufferPluginCallback)(int32_t eventId);
#pragma pack(push, 4)
struct RecordIssuePluginEvent
{
    CommandBufferPluginCallback callback;
    int32_t eventId;
};
#pragma pack(pop)
struct RecordReserved
{
    uint32_t word;
};

// The size of a command's argument record (payloads not counted); 0 for a
// number above 32.
uint32_t RenderCommandRecordSize(int32_t command);

// (property name id, texture) of the temporaries an execution made.
typedef dynamic_array<std::pair<int32_t, RenderTexture*>> CommandBufferTemporaries;

// Clear flags of ClearRenderTarget.
enum : uint32_t
{
    kCommandClearColor = 1,
    kCommandClearDepth = 2,
    kCommandClearStencil = 4,
};

class CommandBuffer
{
public:
    // Reference count 1, an empty stream, "Unnamed command buffer".
    CommandBuffer();
    virtual ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the buffer.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // A new buffer (count 1) with a copy of the stream, render node count,
    // name and property blocks (each one more reference). It starts with no
    // temporaries, no held material data and no execution in progress, so
    // nothing it copies is released twice.
    static CommandBuffer* Copy(const CommandBuffer& other);
    // Copy's start: the stream (the stream's own copy), render node count and
    // name, nothing else.
    struct CopyOfStream
    {
    };
    CommandBuffer(const CommandBuffer& other, CopyOfStream);

    const CoreString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    uint32_t GetSizeInBytes() const { return m_Stream.GetWritePosition(); }
    const uint8_t* GetData() const { return m_Stream.GetData(); }
    int32_t GetRenderNodeCount() const { return m_RenderNodeCount; }
    int32_t GetPropertyBlockCount() const { return int32_t(m_PropertyBlocks.size()); }
    // Null outside 0..count-1.
    ShaderPropertySheet* GetPropertyBlock(int32_t index) const;

    // Stream size and render node count to 0, property blocks dropped; the
    // name, temporaries and held material data stay.
    void Clear();

    // Recording. Ids are instance ids (0 none); shader passes -1 run every
    // pass; property blocks may be null (copied when given).
    void DrawRenderer(int32_t rendererID, int32_t materialID, int32_t subMeshIndex, int32_t shaderPass);
    void DrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int32_t subMeshIndex,
                  int32_t shaderPass, const ShaderPropertySheet* block);
    void DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t shaderPass, int32_t topology,
                        int32_t vertexCount, int32_t instanceCount, const ShaderPropertySheet* block);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int32_t shaderPass, int32_t topology,
                                ComputeBufferID arguments, uint32_t argumentsOffset, const ShaderPropertySheet* block);
    // The block recorded holds `block`'s values and the `count` instance
    // matrices (count 0..the matrices given; the caller checks).
    void DrawMeshInstanced(int32_t meshID, int32_t subMeshIndex, int32_t materialID, int32_t shaderPass,
                           const Matrix4x4f* matrices, int32_t count, const ShaderPropertySheet* block);
    void DrawMeshInstancedIndirect(int32_t meshID, int32_t subMeshIndex, int32_t materialID, int32_t shaderPass,
                                   ComputeBufferID arguments, uint32_t argumentsOffset,
                                   const ShaderPropertySheet* block);
    void SetComputeValueParam(int32_t computeShaderID, int32_t nameID, const void* data, int32_t byteCount);
    void SetComputeTextureParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
                                const RenderTargetIdentifier& target);
    void SetComputeBufferParam(int32_t computeShaderID, int32_t kernel, int32_t nameID, ComputeBufferID buffer);
    void DispatchCompute(int32_t computeShaderID, int32_t kernel, int32_t x, int32_t y, int32_t z);
    void DispatchComputeIndirect(int32_t computeShaderID, int32_t kernel, ComputeBufferID arguments,
                                 uint32_t argumentsOffset);
    void CopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);
    void SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
    // Refused with "Invalid color buffer count for SetRenderTarget" (nothing
    // recorded) for a count outside 1..8; the unused slots of the eight hold
    // the identifier of no texture (type 20, name -1, instance 0).
    bool SetRenderTargetMulti(int32_t colorCount, const RenderTargetIdentifier* colors,
                              const RenderTargetIdentifier& depth, int32_t mipLevel, int32_t cubeFace,
                              int32_t depthSlice);
    // The rectangle in whole pixels.
    void SetViewport(const Rectf& rect);
    void CopyTexture(const RecordCopyTexture& record);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t materialID,
              int32_t shaderPass);
    void ClearRenderTarget(bool clearDepth, bool clearColor, const Vector4f& color, float depth);
    // depthBits: 0 or less none, up to 16 the 16-bit buffer, more the 24-bit
    // one with stencil; readWrite 1 is linear (no sRGB).
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBits, int32_t filterMode,
                        int32_t colorFormat, int32_t readWrite, int32_t antiAliasing, bool randomWrite);
    // Records nothing: temporaries live until the per-execution release.
    void ReleaseTemporaryRT(int32_t nameID) { (void)nameID; }
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, const Vector4f& value);
    void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& target);
    void SetGlobalBuffer(int32_t nameID, ComputeBufferID buffer);
    // kind 0 floats, 1 vectors, 2 matrices; count elements of 4, 16 or 64
    // bytes (the caller checks the count against its array).
    void SetGlobalArray(int32_t kind, int32_t nameID, const void* values, int32_t count);
    // A missing matrix is stored as the identity with its flag 0.
    void SetViewProjectionMatrices(const Matrix4x4f* view, const Matrix4x4f* projection);
    void SetShadowSamplingMode(const RenderTargetIdentifier& target, int32_t mode);
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetShaderKeyword(int32_t keyword, bool enable);
    void IssuePluginEvent(CommandBufferPluginCallback callback, int32_t eventId);

    // Execution support.
    // The texture of the first temporary of that name in the list in use;
    // outside an execution an error and null.
    RenderTexture* FindTempRT(int32_t nameID) const;
    // Resolves a stored target's type and name (the texture already looked
    // up from its instance id comes in `texture`); false, with the warning
    // logged once, when it names what is not there.
    bool ResolveTarget(int32_t type, int32_t nameID, const char* label, Texture*& texture) const;
    // Temporaries back to the pool, the list emptied, no execution in
    // progress, held material data dropped.
    void ReleaseExecutionResources();
    CommandBufferTemporaries& GetOwnTemporaries() { return m_Temporaries; }
    const CommandBufferTemporaries* GetActiveTemporaries() const { return m_ActiveTempRTs; }
    int32_t GetHeldMaterialCount() const { return int32_t(m_HeldMaterials.size()); }

private:
    friend struct CommandBufferExecution;
    friend void ExecuteCommandBuffer(CommandBuffer& buffer, ShadingContext& context, RenderNodeQueue& queue,
                                     uint32_t flags, CommandBufferTemporaries* temporaries);

    // Each item at the next multiple of 4, its end rounded up to one.
    void AppendCommand(int32_t command, const void* record, uint32_t recordSize);
    template<class Record>
    void Append(int32_t command, const Record& record)
    {
        AppendCommand(command, &record, uint32_t(sizeof(Record)));
    }
    void AppendPayload(const void* data, uint32_t bytes);
    int32_t AddPropertyBlockCopy(const ShaderPropertySheet* block);
    void DropPropertyBlocks();

    std::atomic<int32_t> m_RefCount{1};
    GrowableBuffer m_Stream;
    int32_t m_RenderNodeCount = 0;
    dynamic_array<ShaderPropertySheet*> m_PropertyBlocks;
    dynamic_array<MaterialSharedData*> m_HeldMaterials;
    BuiltinRenderTextureTable m_BuiltinTargets;
    CommandBufferTemporaries m_Temporaries;
    CommandBufferTemporaries* m_ActiveTempRTs = nullptr;
    CoreString m_Name;
};

// Flags of ExecuteCommandBuffer: leave the device state as the commands
// left it.
enum : uint32_t
{
    kCommandBufferExecuteNoRestore = 1,
};

// Runs the stream against the device, `context` (property, texture and
// keyword commands write there and stay) and `queue` (one node per
// node-using draw), then restores the device state it found unless
// kCommandBufferExecuteNoRestore. `temporaries` (may be null: the buffer's
// own list) receives this execution's temporaries. An empty stream changes
// nothing.
void ExecuteCommandBuffer(CommandBuffer& buffer, ShadingContext& context, RenderNodeQueue& queue, uint32_t flags,
                          CommandBufferTemporaries* temporaries);
// Graphics.ExecuteCommandBuffer: the renderers brought up to date, a fresh
// queue, the global context, then the release of the execution's resources.
void ExecuteCommandBufferImmediate(CommandBuffer& buffer);

// Camera events 0..22 and light events 0..5; the masks of the passes a
// light's buffer runs in: bits 0-5 the faces of a point light, 6-9 the
// cascades of a directional light, 10 the map of a spot light.
enum : int32_t
{
    kCameraEventCount = 23,
    kLightEventCount = 6,
};
enum LightEvent : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};
enum : uint32_t
{
    kShadowPassMaskPointFaces = 0x3F,
    kShadowPassMaskDirectionalCascades = 0x3C0,
    kShadowPassMaskSpot = 0x400,
    kShadowPassMaskAll = 0xFFFFFFFFu,
};
// The whole-light mask of light events 0 and 1 for a light type (0 spot, 1
// directional, 2 point); 0 for other types.
uint32_t LightShadowWholeMask(int32_t lightType);
// The mask of one shadow pass (light events 4 and 5): the cube face of a
// point light, the cascade of a directional light, the spot light's map.
uint32_t LightShadowPassMask(int32_t lightType, int32_t passIndex);

// The command buffers of each event of one owner (a camera: 23 events, a
// light: 6), each with the mask of the passes it runs in.
class CommandBufferList
{
public:
    explicit CommandBufferList(int32_t eventCount);
    ~CommandBufferList();
    CommandBufferList(const CommandBufferList&) = delete;
    CommandBufferList& operator=(const CommandBufferList&) = delete;

    int32_t GetEventCount() const { return m_EventCount; }
    bool IsValidEvent(int32_t event) const { return event >= 0 && event < m_EventCount; }
    // One more reference on the buffer. False, with an error and nothing
    // added, for an event outside the list or a null buffer.
    bool Add(int32_t event, CommandBuffer* buffer, uint32_t mask);
    // Every entry of the buffer at that event (one reference each).
    void Remove(int32_t event, CommandBuffer* buffer);
    void RemoveEvent(int32_t event);
    void RemoveAll();
    // The buffers of one event, in order (empty for an invalid event).
    const dynamic_array<CommandBuffer*>& GetBuffers(int32_t event) const;
    const dynamic_array<uint32_t>& GetMasks(int32_t event) const;
    int32_t Count() const;
    // Every buffer's temporaries and held material data released.
    void ReleaseTempResources();
    // Runs each entry of the event whose mask shares a bit with `mask`.
    void ExecuteEvent(int32_t event, uint32_t mask, ShadingContext& context, RenderNodeQueue& queue);

private:
    struct EventEntries
    {
        dynamic_array<CommandBuffer*> buffers;
        dynamic_array<uint32_t> masks;
    };
    EventEntries* m_Events = nullptr;
    int32_t m_EventCount = 0;
};
