// The OpenGL device's GPU skinning slots over SkinningGLES.

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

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
    if (holder != nullptr)
        UploadSkinBones(m_Api, *holder, data->matrices, data->boneCount);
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
