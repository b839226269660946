// Skins the fixture strip given in a text file twice, through the CPU
// buffer-write path (SkinNow into the renderer's vertex buffer on a recording
// device) and through BakeMesh, and prints both results for the outside
// check (skinning_check.py), which computes them on its own.
//
// The fixture file: SkinnedStripFixture.h.
// Output: "cpu i px py pz nx ny nz tx ty tz tw" and "bake i ..." lines.

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "SkinnedStripFixture.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
// Skins one fixture strip along two paths and prints both results in the same line format, so that
// an outside check can compare them. main sets up the device, the file probe and the job system,
// Run makes the meshes and the renderer, skins, prints and destroys them, and main then ends the
// buffer-write jobs before the job system goes down. If one path fails, the other is still tried
// and the exit code is 1; a wrong argument count gives 2.
void Print(const char* kind, const uint8_t* vertices, uint32_t stride, uint32_t count, uint32_t normalOffset,
           uint32_t tangentOffset)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        float p[3], n[3], t[4];
        const uint8_t* v = vertices + size_t(i) * stride;
        // No offset is passed for the position because it is read from the start of the vertex.
        // The copies avoid reading floats through a byte pointer whose alignment is not known
        // here.
        std::memcpy(p, v, sizeof(p));
        std::memcpy(n, v + normalOffset, sizeof(n));
        std::memcpy(t, v + tangentOffset, sizeof(t));
        // Nine significant digits are enough to get the same float back from the text.
        std::printf("%s %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", kind, i, p[0], p[1], p[2], n[0], n[1],
                    n[2], t[0], t[1], t[2], t[3]);
    }
}

int Run(const char* fixturePath)
{
    skinnedstrip::Fixture fixture;
    if (!skinnedstrip::ReadFixture(fixturePath, fixture))
    {
        std::fprintf(stderr, "skinning-probe: cannot read the fixture '%s'\n", fixturePath);
        return 1;
    }
    const uint32_t count = uint32_t(fixture.positions.size());
    Mesh* mesh = skinnedstrip::MakeMesh(fixture);
    Mesh* baked =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const char* rendererClasses[] = {"SkinnedMeshRenderer", nullptr};
    GameObject* root = nullptr;
    SkinnedMeshRenderer* renderer = skinnedstrip::MakeRenderer(fixture, mesh, rendererClasses, root);
    if (mesh == nullptr || baked == nullptr || renderer == nullptr)
    {
        std::fprintf(stderr, "skinning-probe: the strip could not be made\n");
        return 1;
    }

    int result = 0;
    const VertexData& data = mesh->GetVertexData();
    // The source mesh's stride and channel offsets are also used to read the renderer's buffer, so
    // the skinned vertices must keep the layout of the mesh's stream 0.
    const uint32_t stride = data.GetStream(0).stride;
    if (!renderer->SkinNow() || renderer->GetCurrentSkinnedVertices() == nullptr)
    {
        std::fprintf(stderr, "skinning-probe: the renderer was not skinned\n");
        result = 1;
    }
    else
    {
        // The skin write may still be running on a worker thread, so the bytes are read only after
        // this wait.
        GetGfxDevice().WaitOnBufferWriteJobs(renderer->GetPendingSkinWrite());
        // The cast holds because main installed a TestGfxDevice, whose buffers keep their contents
        // in memory.
        const auto& bytes = static_cast<gfxtest::TestGfxBuffer*>(renderer->GetCurrentSkinnedVertices()->buffer)->bytes;
        Print("cpu", bytes.data(), stride, count, data.GetChannel(kVertexChannelNormal).offset,
              data.GetChannel(kVertexChannelTangent).offset);
    }
    renderer->BakeMesh(*baked);
    const VertexData& bakedData = baked->GetVertexData();
    // Print reads `count` vertices, so the count has to match first. A baked mesh is already posed
    // and must carry no skin weights.
    if (bakedData.GetVertexCount() != count || !baked->GetSharedMeshData().m_Skin.empty())
    {
        std::fprintf(stderr, "skinning-probe: the baked mesh is not the skinned strip\n");
        result = 1;
    }
    else
        Print("bake", bakedData.GetDataPtr() + bakedData.GetStream(0).offset, bakedData.GetStream(0).stride, count,
              bakedData.GetChannel(kVertexChannelNormal).offset, bakedData.GetChannel(kVertexChannelTangent).offset);
    // The root goes before the meshes, since its renderer was made with one of them.
    DestroyObjectHighLevel(root, true);
    DestroyAndFreeObject(mesh);
    DestroyAndFreeObject(baked);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: skinning-probe <fixture>\n");
        return 2;
    }
    gfxtest::TestGfxDevice device(kGfxRendererVulkan);
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    if (!StartFileProbe())
        return 1;
    CreateJobSystem("Skinning Probe", "Worker Thread", 2);
    const int result = Run(argv[1]);
    device.EndAllBufferWriteJobs();
    ShutdownJobSystem();
    if (CleanupObjectModel() != 0)
        return 1;
    // The device lives on main's stack, so both pointers to it are cleared before it goes out of
    // scope.
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    return result;
}
