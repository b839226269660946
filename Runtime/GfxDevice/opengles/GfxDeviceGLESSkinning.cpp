// The OpenGL device's GPU skinning slots over SkinningGLES.

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"

GPUSkinningInfo* GfxDeviceGLES::CreateGPUSkinningInfo()
{
    if (!GetGraphicsCaps().gl.hasTransformFeedback)
        return nullptr;
    return ORVEX_NEW(GPUSkinningInfoGLES, kMemGfxDevice);
}

void GfxDeviceGLES::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    ORVEX_DELETE(info, kMemGfxDevice);
}

void GfxDeviceGLES::SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data)
{
    if (data == nullptr)
        return;
    // The matrices may still be written by the animator's job.
    if (data->fence != nullptr)
        SyncFence(*data->fence);
    GPUSkinningInfoGLES* holder = dynamic_cast<GPUSkinningInfoGLES*>(info);
    const bool uploaded = holder != nullptr && UploadSkinBones(m_Api, *holder, data->matrices, data->boneCount);
    // With the mesh's buffers the record is skinned into the output now:
    // the draw that follows reads it.
    if (uploaded && data->gpuSourceBuffer != nullptr && data->gpuDestinationBuffer != nullptr &&
        data->gpuSkinBuffer != nullptr && data->vertexCount > 0)
    {
        uint32_t flags = kSkinChannelPosition;
        if (data->hasNormals)
            flags |= kSkinChannelNormal;
        if (data->hasTangents)
            flags |= kSkinChannelTangent;
        const VertexStreamSource source = {data->gpuSourceBuffer, uint32_t(data->sourceStride)};
        QueueSkinning(source, data->vertexCount, holder, data->gpuDestinationBuffer, data->gpuSkinBuffer,
                      data->bonesPerVertex, flags, true);
    }
    if (data->release != nullptr)
        data->release(data);
}

bool GfxDeviceGLES::QueueSkinning(const VertexStreamSource& source, int32_t vertexCount, GPUSkinningInfo* bones,
                                  GfxBuffer* destination, GfxBuffer* skin, int32_t bonesPerVertex, uint32_t flags,
                                  bool flushNow)
{
    GPUSkinningInfoGLES* holder = dynamic_cast<GPUSkinningInfoGLES*>(bones);
    BufferGLES* from = static_cast<BufferGLES*>(source.buffer);
    BufferGLES* to = static_cast<BufferGLES*>(destination);
    BufferGLES* weights = static_cast<BufferGLES*>(skin);
    if (holder == nullptr || from == nullptr || to == nullptr || weights == nullptr ||
        from->GetDataBuffer() == nullptr || to->GetDataBuffer() == nullptr || weights->GetDataBuffer() == nullptr)
        return false;
    from->RecordRender();
    weights->RecordRender();
    return m_Skinning.QueueSkinning(m_Api, from->GetDataBuffer()->GetBuffer(), source.stride, vertexCount, *holder,
                                    to->GetDataBuffer()->GetBuffer(), to->GetDataBuffer(),
                                    weights->GetDataBuffer()->GetBuffer(), bonesPerVertex, flags, flushNow);
}
