// BillboardRenderer objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: the
// renderer links to no asset it cannot resolve (its local box stays empty),
// it makes no node without one, and the renderer written back reads again
// to the same writing.

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(BillboardRenderer& renderer)
{
    renderer.RefreshBillboard();
    if (renderer.GetCurrentAsset() != nullptr)
        return;
    const AABB box = renderer.GetLocalAABB();
    FUZZ_CHECK(box.m_Extent.x == 0.0f && box.m_Extent.y == 0.0f && box.m_Extent.z == 0.0f);
    FUZZ_CHECK(renderer.GetMaterialCount() == 0);
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    FUZZ_CHECK(renderer.AddAsRenderNode(queue, request) == -1);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(BillboardRenderer, CheckKept)
