#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Meshes/MeshRenderingData.h"

namespace
{
std::vector<uint32_t> s_DrawnMasks;

void RecordMask(const RenderNode*, int32_t, uint32_t channelMask, int32_t)
{
    s_DrawnMasks.push_back(channelMask);
}

// The batch draw fills the gaps between the lowest and the highest texture
// coordinate the shader reads (channels 3-6); colour (channel 2) is no texture
// coordinate and brings none in.
TEST(DrawMeshNodeBatchChannels, GapsAreFilledBetweenTextureCoordinatesOnly)
{
    struct Case
    {
        uint32_t shader;
        uint32_t drawn;
    };
    const Case cases[] = {
        {0x15, 0x15}, // position, colour, texture coordinate 1
        {0x25, 0x25}, // position, colour, texture coordinate 2
        {0x49, 0x79}, // position, texture coordinates 0 and 3
        {0x85, 0x85}, // position, colour, tangent
    };
    MeshRenderingData mesh;
    mesh.layout.channels[kVertexChannelPosition].dimension = 3;
    mesh.stride = 12;
    mesh.vertexCount = 1;
    mesh.vertices.resize_initialized(12);
    mesh.subMeshes.push_back(SubMeshRecord());
    RenderNode node;
    node.sceneRecord.worldMatrix.SetIdentity();
    node.sceneRecord.SetField(RendererSceneRecord::kTypeShift, 6, kRendererKindMesh);
    node.mesh = &mesh;
    node.draw = &RecordMask;
    const RenderNodeBatchEntry entry = {0, 0};
    gfxtest::TestGfxDevice device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shader);
        s_DrawnMasks.clear();
        DrawMeshNodeBatch(device, &node, &entry, 1, false, nullptr, c.shader);
        ASSERT_EQ(s_DrawnMasks.size(), 1u);
        EXPECT_EQ(s_DrawnMasks[0], c.drawn);
    }
}
} // namespace
