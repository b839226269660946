#include "Runtime/Renderers/InstancedMeshIntermediateRenderer.h"

// Placeholder bodies: the renderers and the chunked draw are being built.

void AddInstancedMeshIntermediateRenderer(Mesh*, int32_t, Material*, int32_t, bool, int32_t, Camera*,
                                          const Matrix4x4f*, int32_t, const ShaderPropertySheet*)
{
}

void AddIndirectMeshIntermediateRenderer(Mesh*, int32_t, Material*, const AABB&, const ShaderPropertySheet*, int32_t,
                                         bool, int32_t, Camera*, ComputeBufferID, uint32_t)
{
}

void BuildInstancedDrawSheet(ShaderPropertySheet&, const Matrix4x4f*, int32_t, const ShaderPropertySheet*)
{
}

void DrawSubMeshInstanced(GfxDevice&, const ShaderPropertySheet&, const MeshRenderingData&, int32_t, uint32_t)
{
}
