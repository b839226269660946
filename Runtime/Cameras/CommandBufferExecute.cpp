// Replaying a command buffer's stream against the device, a shading context
// and a render node queue, then putting back the device state it found.
//
// The stream is decoded in place and walked only within its used size: a
// number above 32 (or a record that would reach past the end) ends the walk
// with an error, and the restore still runs. Problems are logged once per
// distinct text and the walk goes on with the next command.

#include <cstring>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/GraphicsHelper.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Renderers/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderTextureProperty.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/CopyTexture.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Valid commands end at 32, so 33 in an error message's "previous command" shows that no command
// had run before the failing one.
constexpr int32_t kNoPreviousCommand = 33;
// Passed to ClassifyMatrixScale when DrawMesh sorts its matrix into a transform type.
constexpr float kTransformTolerance = 0.00001f;

// Instance id 0 gives null without a lookup. A nonzero id can also give null when its object is
// gone, so callers have to test the result.
template<class T>
T* Lookup(int32_t instanceID)
{
    return instanceID != 0 ? PPtr<T>::FromInstanceID(instanceID).Resolve() : nullptr;
}

// The type is tested before the cast, so null and a texture that is not a render texture both come
// back as null. Callers that bind targets treat the two alike.
RenderTexture* AsRenderTexture(Texture* texture)
{
    return texture != nullptr && texture->IsDerivedFrom(RenderTexture::GetTypeStatic())
               ? static_cast<RenderTexture*>(texture)
               : nullptr;
}

void LogOnce(uint32_t mode, const CoreString& text)
{
    LogMessageOnce(text.c_str(), mode, 0);
}

// A render texture goes through its own helper, while another texture is stored by id and
// dimension. Null stores id 0 as a 2D texture, which overwrites what the name held before instead
// of leaving it in place.
void SetGlobalTextureValue(ShadingContext& context, int32_t name, Texture* texture)
{
    if (RenderTexture* rt = AsRenderTexture(texture))
        SetRenderTextureGlobalShaderProperty(*rt, name, context);
    else if (texture != nullptr)
        context.values.SetTextureId(name, texture->GetTextureID(), texture->GetDimension());
    else
        context.values.SetTextureId(name, 0, kTexDim2D);
}

// Has the shape of a node's cleanup callback, given the node array and an index. PrepareMeshNode
// installs it so that the mesh data it allocates is released along with the node.
void ReleaseCommandMeshNode(RenderNode* nodes, int32_t index)
{
    ReleaseMeshRenderNode(nodes[index]);
}

// A node a draw leaves without anything to draw.
void MakeNodeInert(RenderNode& node)
{
    // With the callback gone, no cleanup runs for a node that owns no mesh data. The slot itself
    // stays in the queue, so the nodes of later draws keep their places.
    node.cleanup = nullptr;
    node.materialCount = 0;
    node.materials = nullptr;
}

// Filled by ExecuteCommandBuffer before the first command runs and read again after the last one.
// The defaults describe a device with no color surface bound.
struct SavedDeviceState
{
    float depthBias = 0.0f, slopeDepthBias = 0.0f;
    Matrix4x4f view, world, projection;
    RenderSurfaceHandle colors[8] = {};
    RenderSurfaceHandle depth = nullptr;
    int32_t colorCount = 0;
    RenderTexture* textures[8] = {};
    bool passStencil = true;
};
} // namespace

// The state of one execution.
struct CommandBufferExecution
{
    CommandBuffer& buffer;
    ShadingContext& context;
    RenderNodeQueue& queue;
    GfxDevice& device;
    // Index of the next reserved node. It starts at the queue's node count before the reservation
    // and moves forward one slot for each TakeNode.
    int32_t nodeCursor = 0;
    // Set by the single and multiple target commands and by Blit once they get as far as binding.
    // The restore rebinds the saved surfaces just when this is set, so a buffer that changed no
    // target causes no extra bind.
    bool targetChanged = false;
    // The first render texture whose shadow sampling a command changed, with its filter mode from
    // before that change. Later commands do not overwrite the pair, so changing the same texture
    // twice still restores its original filter.
    RenderTexture* shadowSampled = nullptr;
    int32_t shadowSampledFilter = 0;

    // The texture of a stored target, resolved; false when it names what
    // is not there (warned).
    bool Resolve(const StoredRenderTarget& target, const char* label, Texture*& texture) const
    {
        // The looked-up texture is a starting value: ResolveTarget gets the variable itself and
        // can put another texture in it, for example one found by type or name.
        texture = Lookup<Texture>(target.instanceID);
        return buffer.ResolveTarget(target.type, target.nameID, label, texture);
    }

    // Each call takes a reference on the material's shared data and adds it to the buffer's list,
    // so a material used by two draws is listed twice. The references outlast the command and are
    // not given back here. A material without shared data is still returned and drawn.
    Material* HoldMaterial(int32_t materialID)
    {
        Material* material = Lookup<Material>(materialID);
        if (material != nullptr)
            if (MaterialSharedData* data = material->AcquireSharedData())
                buffer.m_HeldMaterials.push_back(data);
        return material;
    }

    // There is no range check: the buffer's render node count must cover each renderer and mesh
    // draw in the stream, because that many slots are reserved up front. The reference points into
    // the queue's array, so it must not be used after something that may grow the queue.
    RenderNode& TakeNode() { return queue.GetNodes()[nodeCursor++]; }

    // Whether `pass` is -1 or one of the material's passes; an error once
    // per text otherwise.
    static bool CheckPass(Material& material, int32_t pass, const char* routine)
    {
        // With three passes, -1, 0, 1 and 2 are accepted, while 3 and -2 are logged and refused.
        if (pass >= -1 && pass < material.GetPassCount())
            return true;
        LogOnce(kLogModeError, FormatString("RenderingCommandBuffer: invalid pass index %i in %s", pass, routine));
        return false;
    }

    // Runs `draw` (channel mask) for each pass that applies.
    template<class Draw>
    void ForEachPass(Material& material, int32_t pass, Draw&& draw)
    {
        // The pass must have gone through CheckPass already. With three passes, -1 gives the range
        // 0 to 3 and runs them all, while 1 gives 1 to 2 and runs just that pass.
        Shader* shader = material.GetShader();
        const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        const int32_t first = pass < 0 ? 0 : pass;
        const int32_t last = pass < 0 ? material.GetPassCount() : pass + 1;
        for (int32_t p = first; p < last; ++p)
        {
            // A negative mask means the pass was not set up, so nothing may be drawn with it.
            // Otherwise the mask tells the draw which vertex channels the pass needs.
            const int32_t channels = material.SetPass(p, context, subShader, 0);
            if (channels < 0)
                continue;
            draw(uint32_t(channels));
        }
    }

    // The command's property block, applied after each pass set-up so that
    // its values win over the material's; nothing for a command without one.
    void ApplyPropertyBlock(int32_t index)
    {
        if (const ShaderPropertySheet* block = buffer.GetPropertyBlock(index))
            device.ApplyPropertySheet(*block);
    }

    // Node set-up of the mesh draws; null when mesh or material is gone.
    RenderNode* PrepareMeshNode(int32_t meshID, int32_t materialID, Mesh*& mesh, Material*& material)
    {
        // The slot is taken before the lookups, so a draw whose mesh or material is gone still
        // uses up its node and the cursor stays in step with the reservation.
        RenderNode& node = TakeNode();
        mesh = Lookup<Mesh>(meshID);
        material = Lookup<Material>(materialID);
        if (mesh == nullptr || material == nullptr)
        {
            MakeNodeInert(node);
            return nullptr;
        }
        HoldMaterial(materialID);
        // Lost buffers are dealt with and pending data is uploaded before the rendering data is
        // built from the mesh.
        mesh->CheckBuffersLost();
        mesh->UploadMeshData();
        node.mesh = ORVEX_NEW(MeshRenderingData, kMemVertexData, *mesh, nullptr, meshID, nullptr, nullptr);
        // The node carries the mesh alone. The material reaches the device through ForEachPass, so
        // none is listed here.
        node.materialCount = 0;
        node.materials = nullptr;
        // From here on the node's cleanup releases the mesh data, so callers may return early, on
        // a bad pass index for instance, without freeing anything.
        node.cleanup = &ReleaseCommandMeshNode;
        return &node;
    }

    void DrawRenderer(const RecordDrawRenderer& r)
    {
        // The index is kept because AddAsRenderNode receives the queue and may move its array.
        // Everything after that call finds the node by index and leaves the earlier reference
        // alone.
        const int32_t index = nodeCursor;
        RenderNode& node = TakeNode();
        Renderer* renderer = Lookup<Renderer>(r.rendererID);
        Material* material = Lookup<Material>(r.materialID);
        if (renderer == nullptr || material == nullptr)
        {
            MakeNodeInert(node);
            return;
        }
        HoldMaterial(r.materialID);
        RenderNodeAddRequest request;
        request.renderable = renderer;
        request.nodeIndex = index;
        // A negative result means the renderer put nothing in the slot, so the node is made inert
        // and the draw is dropped.
        if (renderer->AddAsRenderNode(queue, request) < 0)
        {
            MakeNodeInert(queue.GetNodes()[index]);
            return;
        }
        // The node is already filled at this point, so a bad pass index skips the drawing but
        // leaves the node and its cleanup as the renderer set them.
        if (!CheckPass(*material, r.shaderPass, "DrawRenderer"))
            return;
        const RenderNode& filled = queue.GetNodes()[index];
        if (filled.draw == nullptr)
            return;
        const RendererSceneRecord& record = filled.sceneRecord;
        int32_t subMesh = r.subMeshIndex;
        // A static batch limits the index to its own submeshes, then shifts it to where they start
        // in the combined mesh. With 3 submeshes starting at 10, index 5 becomes 2 and then 12. A
        // count of 0 means no limit, and just the shift is applied.
        if (record.staticBatchSubMeshCount != 0 && subMesh >= int32_t(record.staticBatchSubMeshCount))
            subMesh = int32_t(record.staticBatchSubMeshCount) - 1;
        subMesh += record.staticBatchFirstSubMesh;
        device.SetWorldMatrixAndType(record.worldMatrix, record.transformType);
        ForEachPass(*material, r.shaderPass,
                    [&](uint32_t channels)
                    {
                        // The array is fetched again for each pass, so no pointer into the queue
                        // is held while a pass is being set up.
                        const RenderNode* nodes = queue.GetNodes();
                        nodes[index].draw(nodes, index, channels, subMesh);
                    });
    }

    void DrawMesh(const RecordDrawMesh& r)
    {
        Mesh* mesh = nullptr;
        Material* material = nullptr;
        RenderNode* node = PrepareMeshNode(r.meshID, r.materialID, mesh, material);
        // The order matters: a non-null node guarantees that mesh and material were found, and
        // CheckPass dereferences the material.
        if (node == nullptr || !CheckPass(*material, r.shaderPass, "DrawMesh"))
            return;
        const uint32_t type = uint32_t(ClassifyMatrixScale(r.matrix, kTransformTolerance));
        // Drawing from a copy keeps the passes independent of where the node sits in the queue.
        // The copy shares the node's mesh data pointer, and the queued node's cleanup remains in
        // charge of releasing it.
        const RenderNode snapshot = *node;
        ForEachPass(*material, r.shaderPass,
                    [&](uint32_t channels)
                    {
                        // The matrix and the property block are set inside the pass loop because
                        // each SetPass comes first and may replace what the device holds.
                        device.SetWorldMatrixAndType(r.matrix, type);
                        ApplyPropertyBlock(r.propertyBlock);
                        DrawMeshNodeRange(snapshot, channels, r.subMeshIndex);
                    });
    }

    void DrawProcedural(const RecordDrawProcedural& r)
    {
        // No render node is taken, since there is no mesh data to keep. The material is held even
        // if the pass check then refuses the draw.
        Material* material = HoldMaterial(r.materialID);
        if (material == nullptr || !CheckPass(*material, r.shaderPass, "DrawProcedural"))
            return;
        ForEachPass(*material, r.shaderPass,
                    [&](uint32_t)
                    {
                        device.SetWorldMatrixAndType(r.matrix, 1);
                        ApplyPropertyBlock(r.propertyBlock);
                        GraphicsHelper::DrawProcedural(r.topology, r.vertexCount, r.instanceCount);
                    });
    }

    void DrawProceduralIndirect(const RecordDrawProceduralIndirect& r)
    {
        Material* material = HoldMaterial(r.materialID);
        // The arguments are stored as a buffer handle, so a buffer released since recording is
        // noticed here and the draw is dropped without a message.
        if (material == nullptr || ComputeBuffer::FindLive(r.arguments) == nullptr ||
            !CheckPass(*material, r.shaderPass, "DrawProceduralIndirect"))
            return;
        ForEachPass(*material, r.shaderPass,
                    [&](uint32_t)
                    {
                        device.SetWorldMatrixAndType(r.matrix, 1);
                        ApplyPropertyBlock(r.propertyBlock);
                        GraphicsHelper::DrawProceduralIndirect(r.topology, r.arguments, r.argumentsOffset);
                    });
    }

    // Runs the passes with `keyword` added to the context for them only.
    template<class Draw>
    void WithKeyword(const char* keyword, Draw&& draw)
    {
        // The passes have to run inside `draw`, while the scope object is alive, because SetPass
        // reads the context the keyword was added to. If the keyword gets no index, the bits stay
        // empty and the draw still runs without it.
        ShaderKeywordBits bits;
        const int32_t index = ShaderKeywordMap::Create(keyword);
        if (index >= 0)
            bits.Enable(index);
        ShadingContextKeywordScope scope(bits, context);
        draw();
    }

    void DrawMeshInstanced(const RecordDrawMeshInstanced& r)
    {
        Mesh* mesh = nullptr;
        Material* material = nullptr;
        RenderNode* node = PrepareMeshNode(r.meshID, r.materialID, mesh, material);
        const ShaderPropertySheet* sheet = buffer.GetPropertyBlock(r.propertyBlock);
        // Unlike DrawMesh, where the property block is optional, this draw needs one, because the
        // instanced draw takes its values from the sheet. Without it the command ends here, though
        // its node has been used up.
        if (node == nullptr || sheet == nullptr || !CheckPass(*material, r.shaderPass, "DrawMeshInstanced"))
            return;
        // Points at data owned by the queued node, which stays allocated until that node is
        // cleaned up, so it is valid for all passes below.
        const MeshRenderingData* snapshot = node->mesh;
        WithKeyword("INSTANCING_ON",
                    [&]
                    {
                        ForEachPass(*material, r.shaderPass,
                                    [&](uint32_t channels) {
                                        // A negative submesh index is drawn as submesh 0.
                                        DrawSubMeshInstanced(device, *sheet, *snapshot,
                                                             r.subMeshIndex < 0 ? 0 : r.subMeshIndex, channels);
                                    });
                    });
    }

    void DrawMeshInstancedIndirect(const RecordDrawMeshInstancedIndirect& r)
    {
        Mesh* mesh = nullptr;
        Material* material = nullptr;
        RenderNode* node = PrepareMeshNode(r.meshID, r.materialID, mesh, material);
        if (node == nullptr || !CheckPass(*material, r.shaderPass, "DrawMeshInstancedIndirect"))
            return;
        // Tested after the node is prepared, so a released arguments buffer costs the draw but
        // still leaves a complete node with its cleanup.
        if (ComputeBuffer::FindLive(r.arguments) == nullptr)
            return;
        const RenderNode snapshot = *node;
        WithKeyword("PROCEDURAL_INSTANCING_ON",
                    [&]
                    {
                        ForEachPass(*material, r.shaderPass,
                                    [&](uint32_t channels)
                                    {
                                        MeshDrawBuffers buffers;
                                        MeshDrawRange range;
                                        // The buffers and the declaration depend on the channel
                                        // mask, so they are worked out again for each pass. A
                                        // submesh that yields no parameters skips that pass, and a
                                        // negative index counts as 0.
                                        if (snapshot.mesh != nullptr &&
                                            snapshot.mesh->GetSubMeshDrawParams(
                                                channels, uint32_t(r.subMeshIndex < 0 ? 0 : r.subMeshIndex), buffers,
                                                range, false))
                                        {
                                            ApplyPropertyBlock(r.propertyBlock);
                                            device.DrawBuffersIndirect(buffers.indexBuffer, buffers.vertexBuffers,
                                                                       int32_t(buffers.vertexBufferCount),
                                                                       range.topology, buffers.declaration, channels,
                                                                       r.arguments, r.argumentsOffset);
                                        }
                                    });
                    });
    }

    void SetRenderTarget(const RecordSetRenderTarget& r)
    {
        Texture* texture = nullptr;
        if (!Resolve(r.target, "SetRenderTarget", texture))
            return;
        // A resolved target that is not a render texture is passed on as null. A target that did
        // not resolve has returned above, leaving the current target and the flag untouched.
        RenderTexture::SetActive(AsRenderTexture(texture), r.mipLevel, r.cubeFace, r.depthSlice, 0);
        targetChanged = true;
    }

    // A target's surface: the texture's (created on demand) or the back
    // buffer's.
    RenderSurfaceHandle SurfaceOf(RenderTexture* texture, bool depth) const
    {
        // GetCreatedRenderTexture makes sure the surfaces exist before a handle is read. A null
        // texture, or one that could not be created, falls through to the back buffer.
        if (texture != nullptr && GetCreatedRenderTexture(texture) != nullptr)
            return depth ? texture->GetDepthSurface() : texture->GetColorSurface();
        return depth ? device.GetBackBufferDepthSurface() : device.GetBackBufferColorSurface();
    }

    void SetRenderTargetMulti(const RecordSetRenderTargetMulti& r)
    {
        // The record and the local arrays have room for 8 colors, so a count from outside 1 to 8
        // must be stopped before the loop indexes with it.
        if (r.colorCount < 1 || r.colorCount > 8)
            return;
        RenderSurfaceHandle colors[8] = {};
        RenderTexture* first = nullptr;
        bool resolved = true;
        for (int32_t i = 0; i < r.colorCount; ++i)
        {
            Texture* texture = nullptr;
            const StoredRenderTarget target = {r.colorInstanceIDs[i], r.colorTypes[i], r.colorNameIDs[i]};
            // Resolve stands on the left of the && so that it runs for each color even after one
            // has failed, and each missing target gets its own warning.
            resolved = Resolve(target, "SetRenderTarget color buffer", texture) && resolved;
            colors[i] = SurfaceOf(AsRenderTexture(texture), false);
            if (i == 0)
                first = AsRenderTexture(texture);
        }
        Texture* depthTexture = nullptr;
        resolved = Resolve(r.depth, "SetRenderTarget depth buffer", depthTexture) && resolved;
        const RenderSurfaceHandle depth = SurfaceOf(AsRenderTexture(depthTexture), true);
        // Binding is all or nothing: one unresolved color or depth target leaves the previous set
        // in place.
        if (!resolved)
            return;
        RenderTexture::SetActiveSurfaces(r.colorCount, colors, depth, first, r.mipLevel, r.cubeFace, r.depthSlice, 0);
        targetChanged = true;
    }

    // A copy's side: the instance id's texture, resolved only when missing.
    bool CopySide(const StoredRenderTarget& target, const char* label, Texture*& texture) const
    {
        texture = Lookup<Texture>(target.instanceID);
        // A texture found by instance id is taken as it is. This differs from Resolve, which
        // passes its result through ResolveTarget in either case.
        return texture != nullptr || buffer.ResolveTarget(target.type, target.nameID, label, texture);
    }

    void CopyTexture(const RecordCopyTexture& r)
    {
        Texture* source = nullptr;
        Texture* destination = nullptr;
        // Both sides are resolved before either result is tested, so two missing textures give two
        // warnings.
        const bool sourceOk = CopySide(r.source, "Copy source", source);
        const bool destinationOk = CopySide(r.destination, "Copy destination", destination);
        if (!sourceOk || !destinationOk)
            return;
        // Mode 1 copies the whole texture, 2 one element with all its mips, 3 a single mip of one
        // element, and 4 a rectangle within such a mip. Other values copy nothing.
        switch (r.mode)
        {
        // The leading :: is needed because this member function has the same name and would hide
        // the free function.
        case 1:
            ::CopyTexture(source, destination);
            break;
        case 2:
            CopyTextureSliceAllMips(source, r.sourceElement, destination, r.destinationElement);
            break;
        case 3:
            CopyTextureSlice(source, r.sourceElement, r.sourceMip, destination, r.destinationElement, r.destinationMip);
            break;
        case 4:
            CopyTextureRegion(source, r.sourceElement, r.sourceMip, r.sourceX, r.sourceY, r.sourceWidth, r.sourceHeight,
                              destination, r.destinationElement, r.destinationMip, r.destinationX, r.destinationY);
            break;
        default:
            break;
        }
    }

    void Blit(const RecordBlit& r)
    {
        Texture* source = Lookup<Texture>(r.source.instanceID);
        bool ok = true;
        if (source == nullptr)
        {
            const bool resolved = buffer.ResolveTarget(r.source.type, r.source.nameID, "Blit source", source);
            // An unresolved source stops the blit just when it names the current target. Any other
            // missing source goes on as null, and a material can still draw without a source
            // texture.
            if (r.source.type == kBuiltinRTCurrentActive)
                ok = resolved;
        }
        // Held before the destination is resolved, so a blit that is then dropped has still taken
        // its reference.
        Material* material = HoldMaterial(r.materialID);
        Texture* destinationTexture = Lookup<Texture>(r.destination.instanceID);
        // ResolveTarget comes before `ok` in the && so that a missing destination is reported even
        // when the source has failed already.
        ok = buffer.ResolveTarget(r.destination.type, r.destination.nameID, "Blit destination", destinationTexture) &&
             ok;
        if (!ok)
            return;
        RenderTexture* destination = AsRenderTexture(destinationTexture);
        if (material == nullptr)
            BlitToCurrentTarget(source, destination);
        else
        {
            // The name is turned into an index once, on the first blit with a material, and reused
            // afterwards.
            static const int32_t mainTex = FastPropertyName("_MainTex").index;
            uint32_t blitFlags = kBlitBindTarget;
            // The source is bound as the main texture when there is one and the material has a
            // property to receive it.
            if (source != nullptr && material->HasProperty(mainTex))
                blitFlags |= kBlitBindMainTex;
            BlitMaterialPasses(context, source, destination, *material, int16_t(r.shaderPass), blitFlags, -1,
                               Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        }
        // Set for both branches, since either kind of blit leaves its destination bound.
        targetChanged = true;
    }

    void GetTemporaryRT(const RecordGetTemporaryRT& r)
    {
        RenderTextureDesc desc;
        desc.width = r.width;
        desc.height = r.height;
        desc.antiAliasing = r.antiAliasing;
        desc.volumeDepth = r.volumeDepth;
        desc.colorFormat = r.colorFormat;
        desc.depthFormat = r.depthFormat;
        desc.dimension = r.dimension;
        desc.shadowSamplingMode = r.shadowSamplingMode;
        // Value 2 is used when the device is in a single-pass stereo mode and the record asks for
        // stereo. In any other case the record's own usage stands.
        desc.vrUsage = device.GetSinglePassStereo() != 0 && r.stereo != 0 ? 2 : r.vrUsage;
        desc.flags = r.flags;
        RenderTexture* texture = GetRenderBufferManager().GetTempBufferInternal(desc);
        if (texture != nullptr)
            texture->SetFilterMode(r.filterMode);
        // The entry is added even if no texture could be had. The name is then bound to texture id
        // 0, so shaders do not go on seeing an earlier texture under it.
        buffer.m_ActiveTempRTs->push_back({r.nameID, texture});
        SetGlobalTextureValue(context, r.nameID, texture);
    }

    void SetGlobalVector(const RecordSetGlobalVector& r)
    {
        // Built-in vectors live in the device's own table and not among the context's values. A
        // built-in id whose index falls outside the table is dropped and does not fall through to
        // the context.
        if (IsVectorBuiltinPropertyId(r.nameID))
        {
            const int32_t index = BuiltinPropertyIndex(r.nameID);
            if (index >= 0 && index < kBuiltinVectorCount)
                device.GetBuiltinParamValues().vectors[index] = r.value;
            return;
        }
        context.values.SetVector(r.nameID, r.value);
    }

    void SetGlobalMatrix(const RecordSetGlobalMatrix& r)
    {
        // Follows the same split as SetGlobalVector: built-in matrices go to the device table by
        // index, and other names go to the context.
        if (IsMatrixBuiltinPropertyId(r.nameID))
        {
            const int32_t index = BuiltinPropertyIndex(r.nameID);
            if (index >= 0 && index < kBuiltinMatrixCount)
                device.GetBuiltinParamValues().matrices[index] = r.value;
            return;
        }
        context.values.SetMatrix(r.nameID, r.value);
    }

    void SetGlobalTexture(const RecordSetGlobalTexture& r)
    {
        Texture* texture = Lookup<Texture>(r.target.instanceID);
        // The bindable type takes the looked-up texture as it is, so a texture that has gone
        // clears the name. For other types a failed resolve leaves the global unchanged.
        if (r.target.type != kBuiltinRTBindableTexture &&
            !buffer.ResolveTarget(r.target.type, r.target.nameID, "SetGlobalTexture", texture))
            return;
        SetGlobalTextureValue(context, r.nameID, texture);
    }

    void SetViewProjection(const RecordSetViewProjectionMatrices& r)
    {
        if (r.hasProjection != 0)
        {
            // The projection goes in before the view so that setting the view combines the two new
            // matrices. When the current view is reused it is copied first, so the setter is not
            // handed the matrix it is about to write.
            device.SetProjectionMatrix(r.projection);
            // Without a view the view-projection is made again from the
            // current view.
            device.SetViewMatrix(r.hasView != 0 ? r.view : Matrix4x4f(device.GetViewMatrix()));
        }
        else if (r.hasView != 0)
            device.SetViewMatrix(r.view);
    }

    void SetShadowSamplingMode(const RecordSetShadowSamplingMode& r)
    {
        Texture* texture = nullptr;
        if (!Resolve(r.target, "Shadowmap", texture))
            return;
        RenderTexture* rt = AsRenderTexture(texture);
        // Applies to render textures whose color format is 3. Anything else is left alone without
        // a message.
        if (rt == nullptr || rt->GetColorFormat() != 3)
            return;
        // The filter mode must be read before the lines below change it, or the restore would put
        // back the changed value.
        if (shadowSampled == nullptr)
        {
            shadowSampled = rt;
            shadowSampledFilter = rt->GetFilterMode();
        }
        rt->SetShadowSamplingMode(r.mode);
        if (r.mode == 1)
            rt->SetFilterMode(0);
    }

    // Run has already checked that `byteCount` is not negative and that the payload lies within
    // the stream, so the bytes are passed on straight from there.
    void ComputeValue(const RecordSetComputeValueParam& r, const uint8_t* payload)
    {
        if (ComputeShader* shader = Lookup<ComputeShader>(r.computeShaderID))
            shader->SetValueParam(r.nameID, r.byteCount, payload);
    }

    void ComputeTexture(const RecordSetComputeTextureParam& r)
    {
        ComputeShader* shader = Lookup<ComputeShader>(r.computeShaderID);
        Texture* texture = Lookup<Texture>(r.target.instanceID);
        // The result of ResolveTarget can be ignored because the null test below covers a failure.
        if (texture == nullptr)
            buffer.ResolveTarget(r.target.type, r.target.nameID, "SetComputeTextureParam", texture);
        if (shader == nullptr || texture == nullptr)
            return;
        RenderTexture* rt = AsRenderTexture(texture);
        // The render texture has to be created before its texture id is read below.
        if (rt != nullptr)
            GetCreatedRenderTexture(rt);
        shader->SetTextureParam(r.kernel, r.nameID, texture->GetTextureID(), texture->GetDimension());
    }

    void ComputeBufferParam(const RecordSetComputeBufferParam& r)
    {
        ComputeShader* shader = Lookup<ComputeShader>(r.computeShaderID);
        if (shader != nullptr && ComputeBuffer::FindLive(r.buffer) != nullptr)
            shader->SetBufferParam(r.kernel, r.nameID, r.buffer);
    }

    void Dispatch(const RecordDispatchCompute& r)
    {
        ComputeShader* shader = Lookup<ComputeShader>(r.computeShaderID);
        if (shader == nullptr)
            return;
        // Handle 0 selects the direct dispatch with the recorded group counts. A nonzero handle
        // whose buffer is gone dispatches nothing and does not fall back to those counts.
        if (r.indirectBuffer == 0)
            shader->Dispatch(r.kernel, r.x, r.y, r.z);
        else if (ComputeBuffer::FindLive(r.indirectBuffer) != nullptr)
            shader->DispatchIndirect(r.kernel, r.indirectBuffer, r.indirectOffset);
    }

    // Runs the command whose record is at `record` (payload after it, up
    // to `end`); false when its record or payload would reach past `end`.
    bool Run(int32_t command, const uint8_t* record, const uint8_t* end, const uint8_t*& next);
};

namespace
{
// Copying the bytes out gives a properly aligned record, whereas the stream keeps its data at
// multiples of 4 only, too little for records that hold a 64-bit pointer. The caller must have
// checked the size.
template<class Record>
Record ReadRecord(const uint8_t* at)
{
    Record record;
    std::memcpy(static_cast<void*>(&record), at, sizeof(Record));
    return record;
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uintptr_t AlignUp4(uintptr_t value)
{
    return (value + 3u) & ~uintptr_t(3);
}
} // namespace

// A handler that gives up because an object is missing does not count as a failure, so the walk
// goes on. False is kept for records and payloads that do not fit. On success `next` is the first
// byte after the record and its payload, not yet aligned.
bool CommandBufferExecution::Run(int32_t command, const uint8_t* record, const uint8_t* end, const uint8_t*& next)
{
    const uint32_t recordSize = RenderCommandRecordSize(command);
    // The caller must make sure that `record` is not past `end`: a negative distance would turn
    // into a huge unsigned number and pass this test.
    if (uint64_t(end - record) < recordSize)
        return false;
    // Right for commands without a payload. The compute value and array cases move it further.
    next = record + recordSize;
    switch (command)
    {
    case kRenderCommandDrawRenderer:
        DrawRenderer(ReadRecord<RecordDrawRenderer>(record));
        break;
    case kRenderCommandDrawMesh:
        DrawMesh(ReadRecord<RecordDrawMesh>(record));
        break;
    case kRenderCommandDrawProcedural:
        DrawProcedural(ReadRecord<RecordDrawProcedural>(record));
        break;
    case kRenderCommandDrawProceduralIndirect:
        DrawProceduralIndirect(ReadRecord<RecordDrawProceduralIndirect>(record));
        break;
    case kRenderCommandDrawMeshInstanced:
        DrawMeshInstanced(ReadRecord<RecordDrawMeshInstanced>(record));
        break;
    case kRenderCommandDrawMeshInstancedIndirect:
    {
        // The node is cleared of any property sheet before the draw.
        DrawMeshInstancedIndirect(ReadRecord<RecordDrawMeshInstancedIndirect>(record));
        break;
    }
    case kRenderCommandSetComputeValueParam:
    {
        const auto r = ReadRecord<RecordSetComputeValueParam>(record);
        // A negative count is refused before the cast, which would make it a huge value. This
        // payload follows the record directly, with no padding between them.
        if (r.byteCount < 0 || uint64_t(end - next) < uint64_t(r.byteCount))
            return false;
        ComputeValue(r, next);
        next += r.byteCount;
        break;
    }
    case kRenderCommandSetComputeTextureParam:
        ComputeTexture(ReadRecord<RecordSetComputeTextureParam>(record));
        break;
    case kRenderCommandSetComputeBufferParam:
        ComputeBufferParam(ReadRecord<RecordSetComputeBufferParam>(record));
        break;
    case kRenderCommandDispatchCompute:
        Dispatch(ReadRecord<RecordDispatchCompute>(record));
        break;
    case kRenderCommandCopyCounterValue:
    {
        const auto r = ReadRecord<RecordCopyCounterValue>(record);
        // Held by pointer without a reference: only live buffers are used.
        if (ComputeBuffer::IsLive(r.source) && ComputeBuffer::IsLive(r.destination))
            ComputeBuffer::CopyCount(r.source, r.destination, r.destinationOffset);
        break;
    }
    case kRenderCommandSetRenderTarget:
        SetRenderTarget(ReadRecord<RecordSetRenderTarget>(record));
        break;
    case kRenderCommandSetRenderTargetMulti:
        SetRenderTargetMulti(ReadRecord<RecordSetRenderTargetMulti>(record));
        break;
    case kRenderCommandSetViewport:
    {
        const auto r = ReadRecord<RecordSetViewport>(record);
        device.SetViewport(Rectf(float(r.x), float(r.y), float(r.width), float(r.height)));
        break;
    }
    case kRenderCommandCopyTexture:
        CopyTexture(ReadRecord<RecordCopyTexture>(record));
        break;
    case kRenderCommandBlit:
        Blit(ReadRecord<RecordBlit>(record));
        break;
    case kRenderCommandClearRenderTarget:
    {
        const auto r = ReadRecord<RecordClearRenderTarget>(record);
        GraphicsHelper::Clear(r.flags, r.color, r.depth, r.stencil);
        break;
    }
    case kRenderCommandGetTemporaryRT:
        GetTemporaryRT(ReadRecord<RecordGetTemporaryRT>(record));
        break;
    case kRenderCommandSetGlobalFloat:
    {
        const auto r = ReadRecord<RecordSetGlobalFloat>(record);
        context.values.SetFloat(r.nameID, r.value);
        break;
    }
    case kRenderCommandSetGlobalVector:
        SetGlobalVector(ReadRecord<RecordSetGlobalVector>(record));
        break;
    case kRenderCommandSetGlobalMatrix:
        SetGlobalMatrix(ReadRecord<RecordSetGlobalMatrix>(record));
        break;
    case kRenderCommandSetGlobalTexture:
        SetGlobalTexture(ReadRecord<RecordSetGlobalTexture>(record));
        break;
    case kRenderCommandSetGlobalBuffer:
    {
        const auto r = ReadRecord<RecordSetGlobalBuffer>(record);
        // A released buffer is no buffer.
        context.values.SetBuffer(r.nameID, ComputeBuffer::FindLive(r.buffer) != nullptr ? r.buffer : 0);
        break;
    }
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
    {
        // Bytes for one float, vector and matrix. The three commands must stay consecutive and in
        // this order, since their distance from the first is used both as the index here and as
        // the property kind.
        static const uint32_t kElementBytes[3] = {4, 16, 64};
        const int32_t kind = command - kRenderCommandSetGlobalFloatArray;
        const auto r = ReadRecord<RecordSetGlobalArray>(record);
        // Unlike the compute payload, an array starts at the next multiple of 4 after the record,
        // so the padding may already reach past `end`. That is tested before the subtraction
        // below.
        const uint8_t* payload = record + AlignUp4(recordSize);
        // The product is taken in 64 bits, so a large count cannot wrap to a small size. Three
        // vectors need 3 * 16 = 48 bytes.
        if (r.count < 0 || payload > end || uint64_t(end - payload) < uint64_t(r.count) * kElementBytes[kind])
            return false;
        // An empty array leaves the value already stored under the name, and the walk still moves
        // past the record.
        if (r.count > 0)
            context.values.SetArrayProperty(r.nameID, ShaderPropertyKind(kind), payload, r.count);
        next = payload + uint64_t(r.count) * kElementBytes[kind];
        break;
    }
    case kRenderCommandSetViewProjectionMatrices:
        SetViewProjection(ReadRecord<RecordSetViewProjectionMatrices>(record));
        break;
    case kRenderCommandSetShadowSamplingMode:
        SetShadowSamplingMode(ReadRecord<RecordSetShadowSamplingMode>(record));
        break;
    case kRenderCommandSetGlobalDepthBias:
    {
        const auto r = ReadRecord<RecordSetGlobalDepthBias>(record);
        device.SetGlobalDepthBias(r.bias, r.slopeBias);
        break;
    }
    case kRenderCommandSetShaderKeyword:
    {
        const auto r = ReadRecord<RecordSetShaderKeyword>(record);
        // Only indices of the keyword set.
        if (r.keyword >= 0 && r.keyword < int32_t(kMaxShaderKeywords))
        {
            // Keywords, like the global values, go straight into the context and are not among the
            // things saved, so they stay changed after the execution.
            if (r.enable != 0)
                context.keywords.Enable(r.keyword);
            else
                context.keywords.Disable(r.keyword);
        }
        break;
    }
    case kRenderCommandIssuePluginEvent:
    {
        const auto r = ReadRecord<RecordIssuePluginEvent>(record);
        // A record without a callback is passed over.
        if (r.callback != nullptr)
            device.IssuePluginEventCallback(r.callback, r.eventId);
        break;
    }
    default:
        break; // 31, 32: one word, nothing to do
    }
    return true;
}

void ExecuteCommandBuffer(CommandBuffer& buffer, ShadingContext& context, RenderNodeQueue& queue, uint32_t flags,
                          CommandBufferTemporaries* temporaries)
{
    const uint32_t streamSize = buffer.GetSizeInBytes();
    // An empty buffer returns before anything is touched, so even the list of temporaries and the
    // built-in table stay as they were.
    if (streamSize == 0)
        return;
    // GetTemporaryRT adds to this list. A caller that passes its own list collects the textures
    // there, and otherwise the buffer keeps them.
    buffer.m_ActiveTempRTs = temporaries != nullptr ? temporaries : &buffer.m_Temporaries;

    // The built-in targets of the camera being rendered.
    buffer.m_BuiltinTargets = BuiltinRenderTextureTable();
    // The table was reset just above, so without a current camera no entries from an earlier
    // execution are left in it.
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
        for (int32_t i = 0; i < kBuiltinRenderTextureCount; ++i)
            buffer.m_BuiltinTargets.entries[i] = camera->GetRenderTextureByIndex(i);

    GfxDevice& device = GetGfxDevice();
    SavedDeviceState saved;
    device.GetGlobalDepthBias(saved.depthBias, saved.slopeDepthBias);
    saved.view = device.GetViewMatrix();
    saved.world = device.GetWorldMatrix();
    saved.projection = device.GetProjectionMatrix();
    saved.colorCount = device.GetActiveRenderSurfaces(saved.colors, &saved.depth);
    // The arrays in `saved` hold 8 entries, and this count bounds the loop below and the rebind at
    // the end.
    if (saved.colorCount > 8)
        saved.colorCount = 8;
    for (int32_t i = 0; i < saved.colorCount; ++i)
        saved.textures[i] = GetActiveRenderTexture(i);
    saved.passStencil = context.passStencil;
    // Every execution starts with this on, whatever the caller had. The old value is put back at
    // the end unless the flags ask for no restore.
    context.passStencil = true;

    CommandBufferExecution run{buffer, context, queue, device};
    // Must be read before AddNode enlarges the queue, so that the cursor points at the first new
    // slot.
    run.nodeCursor = queue.GetNodeCount();
    // Adding at the last index reserves all the slots in one step. With 5 nodes queued and 3
    // needed, the node goes in at index 7 and the draws take 5, 6 and 7.
    if (buffer.m_RenderNodeCount > 0)
        queue.AddNode(RenderNode(), run.nodeCursor + buffer.m_RenderNodeCount - 1);

    const uint8_t* const begin = buffer.GetData();
    const uint8_t* const end = begin + streamSize;
    int32_t previous = kNoPreviousCommand;
    uintptr_t offset = 0;
    // Fewer than 4 bytes left cannot hold a command number, and the walk then ends without an
    // error.
    while (offset + 4 <= streamSize)
    {
        int32_t command;
        std::memcpy(&command, begin + offset, 4);
        // The size of an unknown command's record is not known either, so there is no way to step
        // over it and the walk has to stop.
        if (command < 0 || command >= kRenderCommandCount)
        {
            ORVEX_REPORT(kLogModeError, 0, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                         command, previous, buffer.m_Name.c_str());
            break;
        }
        const uint8_t* record = begin + AlignUp4(offset + 4);
        const uint8_t* next = nullptr;
        // The position is tested first because Run relies on `record` not being past `end`.
        if (record > end || !run.Run(command, record, end, next))
        {
            ORVEX_REPORT(kLogModeError, 0, "Truncated RenderingCommandBuffer command: %d (previous command: %d) in %s",
                         command, previous, buffer.m_Name.c_str());
            break;
        }
        previous = command;
        // The next command starts on a multiple of 4. With a command at 0, its record at 4 taking
        // 8 bytes and a payload of 5, `next` is 17 and the offset becomes 20. Rounding may pass
        // the stream size, which simply ends the loop.
        offset = AlignUp4(uintptr_t(next - begin));
    }

    // Skips the whole restore, so the targets, matrices, depth bias, shadow sampling and
    // `passStencil` keep what the commands left. It is reached after a walk that stopped on an
    // error too.
    if ((flags & kCommandBufferExecuteNoRestore) != 0)
        return;
    if (run.shadowSampled != nullptr)
    {
        // The sampling mode goes back to the fixed value 0, while the filter mode goes back to the
        // one that was saved.
        run.shadowSampled->SetShadowSamplingMode(0);
        run.shadowSampled->SetFilterMode(run.shadowSampledFilter);
    }
    if (run.targetChanged)
        RenderTexture::SetActiveSurfaces(saved.colorCount, saved.colors, saved.depth, saved.textures[0], 0, -1, 0, 0);
    context.passStencil = saved.passStencil;
    device.SetGlobalDepthBias(saved.depthBias, saved.slopeDepthBias);
    // The projection is set before the view, in the same order as SetViewProjection uses, so the
    // combined matrix is made from both restored ones.
    device.SetProjectionMatrix(saved.projection);
    device.SetViewMatrix(saved.view);
    device.SetWorldMatrix(saved.world);
}

// Without a global shading context nothing runs, and the buffer's resources are not released
// either.
void ExecuteCommandBufferImmediate(CommandBuffer& buffer)
{
    ShadingContext* context = ShadingContext::GetGlobal();
    if (context == nullptr)
        return;
    // Pending renderer changes are applied to the scene's nodes before the stream's renderer draws
    // make use of them.
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
    // A queue for this call alone: its nodes start at index 0 and are gone when the function
    // returns.
    RenderNodeQueue queue(kMemTempAlloc);
    // Flags of 0 ask for the full restore, and the null list makes temporaries collect in the
    // buffer itself.
    ExecuteCommandBuffer(buffer, *context, queue, 0, nullptr);
    // Has to come after the walk, since the draws use what the execution collected in the buffer.
    // It runs even if the walk stopped early.
    buffer.ReleaseExecutionResources();
}
