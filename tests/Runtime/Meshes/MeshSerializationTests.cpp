// The Mesh's stored form: round trips, the compressed form with its
// placeholders and the raw in-memory copy, the checks of loaded data, and
// the baked collision meshes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using meshtest::MeshFixture;

// Adds two helpers to MeshFixture. The tests share one pattern: build a mesh with Fill or
// MakeRichMesh, turn it into bytes with Write, sometimes damage the mesh or the bytes, then Read
// them into a fresh mesh and compare. A LogCapture is created just before the read in the tests
// that check messages, so what it holds comes from loading and not from building the source mesh.
class MeshSerialization : public MeshFixture
{
protected:
    // A skinned quad of 4 vertices with two submeshes, bind poses and bounds.
    Mesh* MakeRichMesh()
    {
        // Fill must run first: it sizes the vertex data and resets the submesh list to one entry
        // covering all six indices. Everything below edits that result.
        Mesh* mesh = MakeMesh("Rich");
        Fill(*mesh, 4, {0, 1, 2, 2, 1, 3}, kPrimitiveTriangles,
             (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0));
        SharedMeshData& data = mesh->GetSharedMeshData();
        for (uint32_t v = 0; v < 4; ++v)
        {
            // Fill writes positions only, so the second channel is filled here: vertex 0 gets (0,
            // 1), vertex 2 gets (0.5, 0.5), vertex 3 gets (0.75, 0.25).
            float* uv =
                reinterpret_cast<float*>(data.m_VertexData.GetChannelDataPointer(kVertexChannelTexCoord0, v).address);
            uv[0] = 0.25f * float(v);
            uv[1] = 1.0f - 0.25f * float(v);
        }
        // Splits the six indices between two submeshes. The first keeps three, and the second
        // starts at byte 6 because three 16-bit indices take 3 * 2 = 6 bytes.
        data.m_SubMeshes[0].indexCount = 3;
        SubMesh second;
        second.firstByte = 6;
        second.indexCount = 3;
        second.vertexCount = 4;
        data.m_SubMeshes.push_back(second);
        data.m_BindPose.resize_initialized(2);
        data.m_BindPose[1].SetIdentity();
        data.m_Skin.resize_initialized(4);
        // One skin record is made to differ from the rest, so that a read which loses or shifts
        // records shows. Bone 1 is the last valid index for two bind poses.
        data.m_Skin[2].weight[0] = 1.0f;
        data.m_Skin[2].boneIndex[0] = 1;
        // The exact box of Fill's positions: x runs from 0 to 3, y from 0 to 1.5 and z from -3 to
        // 0, which gives this centre and these half sizes.
        mesh->SetBounds(AABB(Vector3f(1.5f, 0.75f, -1.5f), Vector3f(1.5f, 0.75f, 1.5f)));
        return mesh;
    }
    // Reads one float of a position: component 0 is x, 1 is y, 2 is z. The mesh must still hold
    // its vertex data, since the address is used without a check.
    static float Position(const Mesh& mesh, uint32_t vertex, uint32_t component)
    {
        return reinterpret_cast<const float*>(
            mesh.GetVertexData().GetChannelDataPointer(kVertexChannelPosition, vertex).address)[component];
    }
};

// Checks a few fields by value and then writes the copy again. The byte comparison at the end also
// covers the fields that have no check of their own.
TEST_F(MeshSerialization, AnUncompressedMeshReadsBackAndWritesTheSameBytes)
{
    Mesh* mesh = MakeRichMesh();
    const std::vector<uint8_t> written = Write(*mesh);
    Mesh* copy = MakeMesh();
    Read(*copy, written);
    EXPECT_STREQ(copy->GetName(), "Rich");
    ASSERT_EQ(copy->GetSubMeshCount(), 2u);
    EXPECT_EQ(copy->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(copy->GetVertexCount(), 4u);
    // Vertex 3 has y = 0.5 * 3 = 1.5 from Fill.
    EXPECT_EQ(Position(*copy, 3, 1), 1.5f);
    EXPECT_EQ(copy->GetSharedMeshData().m_Skin[2].boneIndex[0], 1);
    EXPECT_EQ(copy->GetSharedMeshData().m_BindPose.size(), 2u);
    EXPECT_EQ(copy->GetBounds().m_Extent.z, 1.5f);
    // A read leaves both halves marked for upload. AwakeAfterLoad, which is not called here, is
    // what clears these flags.
    EXPECT_EQ(copy->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty),
              kMeshVertexDataDirty | kMeshIndexDataDirty);
    EXPECT_EQ(Write(*copy), written);
}

// Writes one mesh in three ways: compressed, plain, and as an in-memory copy while compression is
// still set. The plain bytes serve as the reference for both of the others.
TEST_F(MeshSerialization, ACompressedMeshStoresPlaceholdersAndDecodesOnRead)
{
    Mesh* mesh = MakeRichMesh();
    mesh->SetMeshCompression(1);
    const std::vector<uint8_t> compressed = Write(*mesh);
    mesh->SetMeshCompression(0);
    const std::vector<uint8_t> plain = Write(*mesh);
    EXPECT_NE(compressed, plain);

    Mesh* decoded = MakeMesh();
    LogCapture logs;
    Read(*decoded, compressed);
    // The message after << is evaluated only when the check fails, so the first log line is not
    // fetched from an empty list.
    EXPECT_TRUE(logs.Get().empty()) << logs.Get()[0];
    EXPECT_EQ(decoded->GetMeshCompression(), 1);
    ASSERT_EQ(decoded->GetVertexCount(), 4u);
    EXPECT_EQ(decoded->GetSharedMeshData().GetIndexCount(), 6u);
    EXPECT_EQ(decoded->GetSharedMeshData().m_Skin.size(), 4u);
    EXPECT_TRUE(decoded->GetVertexData().HasChannel(kVertexChannelTexCoord0));
    // Compression loses precision, so positions are compared with a tolerance of about 0.0000057.
    // The x and z values span 3, and 6 / (2^20 - 1) is two steps of a 20-bit grid over that span.
    for (uint32_t v = 0; v < 4; ++v)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(Position(*decoded, v, c), Position(*mesh, v, c), 6.0 / ((1 << 20) - 1)) << v << " " << c;

    // An in-memory copy carries the data raw and an empty compressed record:
    // it is as long as the uncompressed form.
    mesh->SetMeshCompression(1);
    const std::vector<uint8_t> copied = Write(*mesh, kTransferSkipOwnerReference);
    // Lengths are compared and not bytes, because the compression setting is itself stored and is
    // 1 in one form and 0 in the other.
    EXPECT_EQ(copied.size(), plain.size());
    Mesh* copy = MakeMesh();
    Read(*copy, copied, kTransferSkipOwnerReference);
    EXPECT_EQ(Position(*copy, 3, 2), -3.0f) << "exact: not quantised";
    EXPECT_EQ(copy->GetSharedMeshData().GetIndexCount(), 6u);
}

// Writing has to cope with a null vertex pointer on both the plain and the compressed path, hence
// the loop over two settings with a new mesh for each.
TEST_F(MeshSerialization, AMeshThatReleasedItsVerticesStillWrites)
{
    for (const uint8_t compression : {uint8_t(0), uint8_t(2)})
    {
        Mesh* mesh = MakeMesh("Released");
        Fill(*mesh, 4, {0, 1, 2});
        mesh->SetMeshCompression(compression);
        // These two settings must come before AwakeAfterLoad, which acts on them: it uploads the
        // mesh and then frees the vertices of an unreadable one, while the indices are kept on
        // request.
        mesh->SetIsReadable(false);
        mesh->SetKeepIndices(true);
        mesh->AwakeAfterLoad(0);
        // Guards the premise. If the vertices were still in memory, the rest would pass without
        // testing anything.
        ASSERT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
        Mesh* read = MakeMesh();
        Read(*read, Write(*mesh));
        // The kept indices come through the write and the read although the vertex bytes are gone.
        EXPECT_EQ(read->GetSharedMeshData().GetIndexCount(), 3u) << int(compression);
    }
}

// Each case spoils one property of a single submesh over a buffer of 6 indices, or 12 bytes, and 4
// vertices. The load must empty that submesh, log once and leave a mesh that can still be
// uploaded.
TEST_F(MeshSerialization, DamagedSubmeshesAreEmptiedWithAnErrorNamingTheMesh)
{
    struct Case
    {
        uint32_t firstByte, indexCount;
        int32_t topology;
        uint16_t lastIndex;
    };
    // The first case needs 7 * 2 = 14 bytes of the 12. The second covers bytes 1 to 4, well inside
    // the buffer, so the odd offset alone is wrong. In the third the last index is 4, while the
    // vertices are 0 to 3.
    const Case cases[] = {
        {0, 7, kPrimitiveTriangles, 3},  // past the index bytes
        {1, 2, kPrimitiveTriangles, 3},  // an odd byte offset
        {0, 6, kPrimitiveTriangles, 4},  // an index past the vertices
        {0, 6, 7, 3},                    // an unknown topology
        {0xFFFFFFF0u, 0x10000000u, 0, 3} // a range that wraps in 32 bits
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = MakeMesh("Broken");
        Fill(*mesh, 4, {0, 1, 2, 2, 1, c.lastIndex});
        SubMesh& submesh = mesh->GetSharedMeshData().m_SubMeshes[0];
        // The damage is written straight into the shared data after Fill has set a valid submesh,
        // so it reaches the stored bytes unchanged.
        submesh.firstByte = c.firstByte;
        submesh.indexCount = c.indexCount;
        submesh.topology = c.topology;
        // Finite bounds, so that the submesh's range or topology is the thing at fault and not its
        // box.
        submesh.localAABB = AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
        const std::vector<uint8_t> written = Write(*mesh);
        Mesh* read = MakeMesh();
        LogCapture logs;
        Read(*read, written);
        // The receiving mesh was called "Probe" until the read. Finding 'Broken' in the message
        // shows that the stored name is already in place when the error is logged.
        EXPECT_EQ(logs.Count("corrupt mesh 'Broken'"), 1) << c.firstByte << " " << c.indexCount;
        EXPECT_EQ(read->GetSubMesh(0).indexCount, 0u);
        EXPECT_EQ(read->GetSubMesh(0).firstByte, 0u);
        EXPECT_EQ(read->GetPrimitiveCount(), 0u);
        // Still drawable: the upload goes through.
        read->AwakeAfterLoad(0);
        // Cleared flags show that the upload ran to its end with a submesh of no indices.
        EXPECT_EQ(read->GetFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty), 0u);
    }
}

// Damage that changes what the mesh draws or how it collides, each named in
// one line with the mesh and the file, and repaired as the line says: the
// stored data's own line (of the vertex data) stays out, and a mesh with
// several damages still logs one line.
TEST_F(MeshSerialization, DamagedVerticesBoundsRangesAndSkinAreNamedOnceAndRepaired)
{
    // The loop below applies one damage per case to an otherwise valid mesh, reads it back, runs
    // the checks common to all cases and then those of the repair. A last mesh without damage
    // shows that the load does not complain about sound data.
    const float nan = std::nanf("");
    const float inf = INFINITY;
    enum Damage
    {
        kNanPosition,
        kInfinitePosition,
        kVertexCount, // the stored vertex count disagrees with the stored bytes
        kVertexRange,
        kIndexCount, // indices past the last whole triangle
        kSubMeshBounds,
        kMeshBounds,
        kSkinBone,
        kSkinWeight,
        kTwoSubMeshes, // two submeshes damaged and a NaN position: one line
    };
    struct Case
    {
        const char* name;
        Damage damage;
        // A piece of the expected log line. It leaves out the mesh and file names, which are
        // matched separately.
        const char* text;
    };
    // The numbers follow from the mesh built below. Four positions of three floats take 4 * 12 =
    // 48 bytes, and five would take 60. First vertex 2 with a count of 10 ends at 12. Five indices
    // make one triangle of three and leave two over.
    const Case cases[] = {
        {"nan-position", kNanPosition, "1 of 4 vertex positions are not finite; they are set to 0"},
        {"infinite-position", kInfinitePosition, "1 of 4 vertex positions are not finite; they are set to 0"},
        {"vertex-count", kVertexCount, "48 bytes of vertex data where the channels of 5 vertices take 60"},
        {"vertex-range", kVertexRange, "submesh 0 gives vertices 2 to 12 of 4; its range is taken from its indices"},
        {"index-count", kIndexCount, "submesh 0 has 5 indices, 2 past its last whole primitive; they are left out"},
        {"submesh-bounds", kSubMeshBounds, "submesh 0 has bounds that are not finite; they are recomputed"},
        {"mesh-bounds", kMeshBounds, "its bounds are not finite; they are recomputed"},
        {"skin-bone", kSkinBone, "a skin record names a bone past its 2 bind poses"},
        {"skin-weight", kSkinWeight, "or a weight that is not finite; the skin is dropped"},
        {"two-submeshes", kTwoSubMeshes, "submesh 0 has an index past the vertices; it is emptied; submesh 1 has"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = MakeMesh("Damaged");
        Fill(*mesh, 4, {0, 1, 2, 2, 1, 3});
        SharedMeshData& data = mesh->GetSharedMeshData();
        // Submesh and mesh bounds start out finite, so a complaint about bounds can come only from
        // the case that spoils them.
        data.m_SubMeshes[0].localAABB = AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
        mesh->SetBounds(AABB(Vector3f(1.5f, 0.75f, -1.5f), Vector3f(1.5f, 0.75f, 1.5f)));
        data.m_BindPose.resize_initialized(2);
        data.m_Skin.resize_initialized(4);
        // Vertex 3 is the outermost one, with x = 3, so resetting it also shows in the bounds.
        float* position =
            reinterpret_cast<float*>(data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, 3).address);
        switch (c.damage)
        {
        case kNanPosition:
            position[1] = nan;
            break;
        case kInfinitePosition:
            position[2] = -inf;
            break;
        case kVertexRange:
            data.m_SubMeshes[0].firstVertex = 2;
            data.m_SubMeshes[0].vertexCount = 10;
            break;
        case kIndexCount:
            data.m_SubMeshes[0].indexCount = 5;
            break;
        case kSubMeshBounds:
            data.m_SubMeshes[0].localAABB.m_Extent.y = nan;
            break;
        case kMeshBounds:
            mesh->SetBounds(AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1)));
            break;
        case kSkinBone:
            // With two bind poses the valid bones are 0 and 1. The bad index sits in the third
            // slot of the second record, so looking at first slots or at the first record would
            // miss it.
            data.m_Skin[1].boneIndex[2] = 7;
            break;
        case kSkinWeight:
            data.m_Skin[0].weight[0] = nan;
            break;
        case kTwoSubMeshes:
        {
            // A copy by value, since push_back may move the array while a reference into it is
            // being read. Both submeshes cover the same six indices, so the bad index below lies
            // in both, and the second also has an unknown topology.
            SubMesh second = data.m_SubMeshes[0];
            second.topology = 9;
            data.m_SubMeshes.push_back(second);
            // Byte 10 is the low byte of the sixth index on a little-endian machine, so the index
            // changes from 3 to 40.
            data.m_IndexBuffer[10] = 40;
            position[0] = nan;
            break;
        }
        // The vertex count case arrives here: its damage is done to the written bytes below.
        default:
            break;
        }
        std::vector<uint8_t> written = Write(*mesh);
        // The count is changed in the bytes, so that it no longer agrees with the vertex data
        // stored after it.
        if (c.damage == kVertexCount)
        {
            // The stored vertex data: channel mask, vertex count, then the
            // channel table's length.
            const uint32_t pattern[3] = {1u << kVertexChannelPosition, 4, kVertexChannelCount};
            // Searching for three neighbouring words makes a chance match elsewhere unlikely. The
            // match starts at the channel mask, so the vertex count lies 4 bytes further on.
            auto at = std::search(written.begin(), written.end(), reinterpret_cast<const uint8_t*>(pattern),
                                  reinterpret_cast<const uint8_t*>(pattern) + sizeof(pattern));
            ASSERT_NE(at, written.end());
            const uint32_t five = 5;
            std::memcpy(&*at + 4, &five, 4);
        }
        Mesh* read = MakeMesh();
        LogCapture logs;
        Read(*read, written);
        EXPECT_EQ(logs.Count("corrupt mesh 'Damaged' in '"), 1) << logs.Count("");
        EXPECT_EQ(logs.Count(c.text), 1);
        EXPECT_EQ(logs.Count("Vertex data in"), 0);
        const AABB bounds = read->GetBounds();
        // One NaN or infinity among the six values makes the sum NaN or infinite too, so a single
        // test covers them all.
        EXPECT_TRUE(std::isfinite(bounds.m_Center.x + bounds.m_Center.y + bounds.m_Center.z + bounds.m_Extent.x +
                                  bounds.m_Extent.y + bounds.m_Extent.z));
        for (uint32_t v = 0; v < read->GetVertexCount(); ++v)
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_TRUE(std::isfinite(Position(*read, v, k))) << v;
        switch (c.damage)
        {
        case kNanPosition:
        case kInfinitePosition:
            // Only y or z was damaged, yet x is 0 as well: the whole position is reset, not just
            // the bad component.
            EXPECT_EQ(Position(*read, 3, 0), 0.0f);
            EXPECT_EQ(Position(*read, 2, 0), 2.0f) << "the sound vertices stay";
            // The bounds follow the repaired vertices.
            EXPECT_EQ(read->GetBounds().GetMax().x, 2.0f);
            break;
        case kVertexRange:
            EXPECT_EQ(read->GetSubMesh(0).firstVertex, 0u);
            // The indices use vertices 0 to 3, so the range taken from them starts at 0 and counts
            // 4.
            EXPECT_EQ(read->GetSubMesh(0).vertexCount, 4u);
            break;
        case kIndexCount:
            EXPECT_EQ(read->GetSubMesh(0).indexCount, 3u);
            break;
        case kSubMeshBounds:
        case kMeshBounds:
            // Both cases expect the same result, so bad bounds on the mesh also lead to new
            // submesh bounds. The -3 is the z of vertex 3; the box set above reached down only to
            // 0.
            EXPECT_EQ(read->GetBounds().GetMax().x, 3.0f);
            EXPECT_EQ(read->GetSubMesh(0).localAABB.GetMin().z, -3.0f);
            break;
        case kSkinBone:
        case kSkinWeight:
            EXPECT_TRUE(read->GetSharedMeshData().m_Skin.empty());
            break;
        case kTwoSubMeshes:
            EXPECT_EQ(read->GetSubMesh(0).indexCount, 0u);
            EXPECT_EQ(read->GetSubMesh(1).indexCount, 0u);
            break;
        // The vertex count case has no check of its own beyond the common ones above.
        default:
            break;
        }
    }
    // The same mesh intact: no line.
    Mesh* mesh = MakeMesh("Sound");
    Fill(*mesh, 4, {0, 1, 2, 2, 1, 3});
    mesh->GetSharedMeshData().m_BindPose.resize_initialized(2);
    mesh->GetSharedMeshData().m_Skin.resize_initialized(4);
    // Bone 1 is the highest index that two bind poses allow, so this also tests the edge of the
    // bone check.
    mesh->GetSharedMeshData().m_Skin[3].boneIndex[0] = 1;
    // Fill does not set the mesh's bounds, so they are computed here before writing.
    mesh->RecalculateBounds();
    const std::vector<uint8_t> written = Write(*mesh);
    Mesh* read = MakeMesh();
    LogCapture logs;
    Read(*read, written);
    EXPECT_EQ(logs.Count("corrupt mesh"), 0);
    EXPECT_EQ(read->GetSharedMeshData().m_Skin.size(), 4u);
}

// Two independent faults in one mesh must be reported in a single log line, and each part is
// dropped without touching the submesh.
TEST_F(MeshSerialization, SkinAndBlendShapesThatDoNotFitTheVerticesAreDropped)
{
    Mesh* mesh = MakeMesh("Shapes");
    Fill(*mesh, 3, {0, 1, 2});
    mesh->GetSharedMeshData().m_Skin.resize_initialized(2);
    const Vector3f deltas[3] = {Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0)};
    // A null result means the frame was accepted; anything else is an error. The frame has to be
    // valid at first, because the damage below is made to what it stored.
    ASSERT_EQ(mesh->GetWriteBlendShapeData().AddFrame("smile", 100, deltas, nullptr, nullptr, 3), nullptr);
    // The mesh has vertices 0 to 2, so index 3 is the first one past the end.
    mesh->GetWriteBlendShapeData().vertices[1].index = 3;
    const std::vector<uint8_t> written = Write(*mesh);

    Mesh* read = MakeMesh();
    LogCapture logs;
    Read(*read, written);
    // One line for the mesh, naming both.
    EXPECT_EQ(logs.Count("corrupt mesh 'Shapes'"), 1);
    EXPECT_EQ(logs.Count("2 skin records for 3 vertices; the skin is dropped"), 1);
    EXPECT_EQ(logs.Count("its blend shapes are dropped"), 1);
    EXPECT_TRUE(read->GetSharedMeshData().m_Skin.empty());
    EXPECT_TRUE(read->GetBlendShapeData().IsEmpty());
    EXPECT_EQ(read->GetSubMesh(0).indexCount, 3u) << "the submesh was sound";
}

TEST_F(MeshSerialization, BakedCollisionMeshesGoToThePhysicsModuleAndAreNeverWritten)
{
    // Stored bytes with baked arrays: the written form ends in two empty
    // arrays (count words), which are replaced by filled ones.
    Mesh* mesh = MakeMesh("Baked");
    // This mesh is the source of all stored bytes in the test. It holds no collision mesh itself,
    // so it may outlive the fake module below.
    Fill(*mesh, 3, {0, 1, 2});
    std::vector<uint8_t> written = Write(*mesh);
    ASSERT_GE(written.size(), 8u);
    const std::vector<uint8_t> tail(written.end() - 8, written.end());
    EXPECT_EQ(tail, std::vector<uint8_t>(8, 0)) << "two empty baked arrays";
    written.resize(written.size() - 8);
    // Twenty bytes replace the eight: a count of 5, five bytes and three of padding, then a count
    // of 2, two bytes and two of padding. The convex array comes first, as the recorded calls
    // show.
    for (const uint8_t word : {5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 2, 0, 0, 0, 9, 9, 0, 0})
        written.push_back(word);

    {
        Mesh* read = MakeMesh();
        LogCapture logs;
        Read(*read, written);
        EXPECT_EQ(logs.Count("no physics module is present"), 1);
        EXPECT_EQ(read->GetCollisionData().convexMesh, nullptr);
        // Writing again gives two empty arrays of 8 bytes in place of the 20, hence 12 bytes less.
        EXPECT_EQ(Write(*read).size(), written.size() - 12) << "the baked bytes are not kept";
    }

    // The fake lives on this function's stack, while the fixture destroys leftover meshes after
    // the test has returned. A mesh that holds one of its handles must therefore be destroyed
    // inside the test.
    meshtest::FakePhysics physics;
    SetPhysicsModuleInterface(&physics);
    Mesh* read = MakeMesh();
    Read(*read, written);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"baked convex 5", "baked triangles 2"}));
    EXPECT_NE(read->GetCollisionData().convexMesh, nullptr);
    EXPECT_NE(read->GetCollisionData().triangleMesh, nullptr);
    physics.calls.clear();
    // Frees the handles while the module still exists, and shows that the mesh gives back both
    // kinds.
    Destroy(read);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"release triangles", "release convex"}));

    // Bytes the module cannot read: a readable mesh stays quiet and cooks on
    // request; an unreadable one warns once, naming itself.
    physics.refuseBaked = true;
    // The setting is stored with the mesh, so the bytes are written anew for each round and the 20
    // bytes of baked arrays are put in place of the empty ones.
    for (bool readable : {true, false})
    {
        mesh->SetIsReadable(readable);
        std::vector<uint8_t> foreign = Write(*mesh);
        foreign.resize(foreign.size() - 8);
        foreign.insert(foreign.end(), written.end() - 20, written.end());
        Mesh* other = MakeMesh();
        LogCapture logs;
        Read(*other, foreign);
        EXPECT_EQ(logs.Count("Mesh 'Baked' in '"), readable ? 0 : 1) << readable;
        EXPECT_EQ(logs.Count("cannot read, and is not readable: they are dropped"), readable ? 0 : 1);
        EXPECT_EQ(other->GetCollisionData().convexMesh, nullptr);
        // Drops the refused baked calls of the read, so that the list below shows just the
        // cooking.
        physics.calls.clear();
        // This works for the unreadable mesh too, because AwakeAfterLoad has not run and the
        // vertices have not been released.
        EXPECT_NE(other->GetTriangleCollisionMesh(), nullptr) << "cooked from the vertices still there";
        EXPECT_EQ(physics.calls, (std::vector<std::string>{"create triangles"}));
        Destroy(other);
    }
}
// A stored mesh spelled out value by value, so that one list gives both byte
// orders: 4-byte words are reversed for the other order, single bytes stay.
struct Spelled
{
    // Bytes treats every kind other than 4 and 1 as an alignment. The test below also adds 16-bit
    // items of kind 2, which it must turn into single bytes before calling Bytes.
    std::vector<std::pair<int, uint32_t>> items; // 4: a word, 1: a byte, 0: align
    void Word(uint32_t value) { items.push_back({4, value}); }
    // Takes the float's bit pattern by copying, so that it is reversed like any other word.
    void Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Word(bits);
    }
    void Byte(uint8_t value) { items.push_back({1, value}); }
    void Align() { items.push_back({0, 0}); }
    // For the word 0x01020304 the big-endian order starts with 01 and the little-endian one with
    // 04. Padding is counted from the start of the output, so the list must begin at the start of
    // the stored object.
    std::vector<uint8_t> Bytes(bool bigEndian) const
    {
        std::vector<uint8_t> out;
        for (const auto& [kind, value] : items)
        {
            if (kind == 4)
                for (int i = 0; i < 4; ++i)
                    out.push_back(uint8_t(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
            else if (kind == 1)
                out.push_back(uint8_t(value));
            else
                while (out.size() % 4 != 0)
                    out.push_back(0);
        }
        return out;
    }
};

// The list below spells out a whole stored mesh in stream order. The test first proves the list
// right with a native read and write, then reads the swapped spelling and expects it to be written
// back in native order.
TEST_F(MeshSerialization, AByteSwappedReadEndsInNativeOrder)
{
    // A triangle of three positions (x = 1, 2, 3), indices 2, 0, 1.
    Spelled stored;
    stored.Word(0); // name
    stored.Word(1); // one submesh
    // The submesh's five words describe three indices and three vertices; the six floats that
    // follow are its bounds.
    for (uint32_t word : {0u, 3u, 0u, 0u, 3u})
        stored.Word(word);
    for (int i = 0; i < 6; ++i)
        stored.Float(0.0f);
    for (int i = 0; i < 4; ++i)
        stored.Word(0); // blend shape arrays
    stored.Word(0);     // bind poses
    stored.Word(0);     // bone name hashes
    stored.Word(0);     // root bone
    for (uint8_t flag : {0, 1, 0, 0})
        stored.Byte(flag);
    stored.Align();
    stored.Word(6); // index bytes: 16-bit words, swapped as units
    const uint16_t indices[3] = {2, 0, 1};
    for (uint16_t index : indices)
    {
        // Spelled as bytes in the stream's order.
        stored.items.push_back({2, index});
    }
    // Three indices take 6 bytes, so two bytes of padding follow.
    stored.Align();
    stored.Word(0); // skin
    stored.Word(1); // channels: position
    stored.Word(3); // vertices
    // Eight channel entries of four bytes each. Position has a format and three components, and
    // the other seven are zero.
    stored.Word(8);
    stored.Byte(0);
    stored.Byte(0);
    stored.Byte(kVertexFormatFloat);
    stored.Byte(3);
    for (int c = 1; c < 8; ++c)
        for (int b = 0; b < 4; ++b)
            stored.Byte(0);
    // Three vertices of three 4-byte floats: 3 * 3 * 4 = 36 bytes.
    stored.Word(36);
    for (int v = 0; v < 3; ++v)
    {
        stored.Float(float(v + 1));
        stored.Float(0.5f);
        stored.Float(-1.0f);
    }
    stored.Align();
    // The empty compressed record of an uncompressed mesh: ten vectors without items. Five of
    // them, numbers 0 to 3 and 7, carry two extra floats and take 20 bytes; the other five take
    // 12.
    for (int vector = 0; vector < 10; ++vector)
    {
        const bool isFloat = vector < 4 || vector == 7;
        stored.Word(0);
        if (isFloat)
        {
            stored.Float(0.0f);
            stored.Float(0.0f);
        }
        stored.Word(0);
        stored.Byte(0);
        stored.Align();
    }
    stored.Word(0); // UV info
    // The mesh's bounds. They differ on purpose from the box of the vertices, whose y values are
    // all 0.5.
    for (int i = 0; i < 6; ++i)
        stored.Float(1.0f);
    stored.Word(0); // usage flags
    // The counts of the two baked collision arrays, both empty.
    stored.Word(0);
    stored.Word(0);

    // 16-bit items: little-endian in one order, big-endian in the other.
    auto bytes = [&](bool bigEndian)
    {
        Spelled words;
        for (const auto& item : stored.items)
            if (item.first == 2)
            {
                // Index 2 becomes the bytes 00 02 in big-endian order and 02 00 in little-endian
                // order.
                const uint16_t index = uint16_t(item.second);
                words.Byte(uint8_t(bigEndian ? index >> 8 : index & 0xFF));
                words.Byte(uint8_t(bigEndian ? index & 0xFF : index >> 8));
            }
            else
                words.items.push_back(item);
        return words.Bytes(bigEndian);
    };

    // The native spelling is what the writer writes.
    Mesh* native = MakeMesh();
    // Without this step, a mistake in the list could not be told from a fault in the swapped read.
    // It takes the machine's own order to be little-endian.
    Read(*native, bytes(false));
    EXPECT_EQ(Write(*native), bytes(false));

    Mesh* swapped = MakeMesh();
    dynamic_array<uint8_t> array(kMemTempAlloc);
    for (uint8_t byte : bytes(true))
        array.push_back(byte);
    MemoryCacheReader backend(array);
    // The reader is set up by hand because the fixture's Read takes bytes in native order. The
    // array and the backend must stay alive until End.
    BinaryStreamReaderSwapped reader(kTransferSwapBytes, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, array.size());
    LogCapture logs;
    swapped->TransferReadSwapped(reader);
    reader.GetCachedReader().End();
    EXPECT_TRUE(logs.Get().empty()) << logs.Get()[0];
    EXPECT_EQ(Write(*swapped), bytes(false));
    ASSERT_EQ(swapped->GetVertexCount(), 3u);
    EXPECT_EQ(Position(*swapped, 2, 0), 3.0f);
    EXPECT_EQ(Position(*swapped, 1, 2), -1.0f);
    const uint16_t* read = swapped->GetSubMeshIndexData(0);
    ASSERT_NE(read, nullptr);
    // Read without swapping, the bytes 00 02 would give 512.
    EXPECT_EQ(read[0], 2);
    EXPECT_EQ(read[2], 1);
    // The stored value is kept: bounds computed from the vertices would have a y extent of 0.
    EXPECT_EQ(swapped->GetBounds().m_Extent.y, 1.0f);
}

// Version 5 of the stored form: separate vertex arrays, colours as packed
// 32-bit values.
struct StoredColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

// A stand-alone writer of the older layout. The order of the calls is the order in the stream, and
// the strings are the stored field names. The alignment after the index bytes belongs to the
// layout, since those bytes need not fill whole words.
struct Version5Mesh
{
    dynamic_array<SubMesh> subMeshes{kMemTempAlloc};
    dynamic_array<uint8_t> indices{kMemTempAlloc};
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<StoredColor> colors{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(colors, "m_Colors");
    }
};

// The old arrays may differ in length: four positions and texture coordinates, but just two
// colours. The read must build one channel for each array and fill the missing colours with zero.
TEST_F(MeshSerialization, Version5VertexArraysFillTheirChannels)
{
    Version5Mesh old;
    for (uint32_t v = 0; v < 4; ++v)
    {
        old.vertices.push_back(Vector3f(float(v), 1.0f, 2.0f));
        old.uv.push_back(Vector2f(0.25f * float(v), 0.5f));
    }
    // The lowest byte is red in memory order on a little-endian machine, so the second colour lies
    // there as 5, 6, 7, 8.
    old.colors.push_back(StoredColor{0x04030201u});
    old.colors.push_back(StoredColor{0x08070605u});
    // The indices 0, 1 and 2 as little-endian 16-bit values.
    for (uint8_t byte : {0, 0, 1, 0, 2, 0})
        old.indices.push_back(byte);
    SubMesh submesh;
    submesh.indexCount = 3;
    submesh.vertexCount = 4;
    old.subMeshes.push_back(submesh);
    StoredObject stored(old, "Mesh");

    Mesh* mesh = MakeMesh();
    LogCapture logs;
    // The stored object brings its own description of the fields, and the mesh reads through the
    // matching path instead of the direct one that Read uses.
    stored.Read([&](TypeTreeMatchingReader& reader) { mesh->TransferMatchingRead(reader); });
    EXPECT_TRUE(logs.Get().empty()) << logs.Get()[0];
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    const uint32_t expected =
        (1u << kVertexChannelPosition) | (1u << kVertexChannelTexCoord0) | (1u << kVertexChannelColor);
    // An exact comparison: no channel may appear for which the old form had no array.
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), expected);
    EXPECT_EQ(Position(*mesh, 3, 0), 3.0f);
    const float* uv =
        reinterpret_cast<const float*>(mesh->GetVertexData().GetChannelDataPointer(kVertexChannelTexCoord0, 2).address);
    EXPECT_EQ(uv[0], 0.5f);
    const uint8_t* color0 = mesh->GetVertexData().GetChannelDataPointer(kVertexChannelColor, 1).address;
    EXPECT_EQ(color0[0], 5);
    EXPECT_EQ(color0[3], 8);
    for (uint32_t v : {2u, 3u})
    {
        const uint8_t* color = mesh->GetVertexData().GetChannelDataPointer(kVertexChannelColor, v).address;
        // The bitwise OR is 0 only if all four bytes are.
        EXPECT_EQ(color[0] | color[1] | color[2] | color[3], 0) << "vertex " << v << " had no colour";
    }
    EXPECT_EQ(mesh->GetPrimitiveCount(), 1u);
}
} // namespace
