#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/NormalTangentKernels.h"

namespace
{
// A strided channel in a buffer of exactly its bytes: the last element ends
// the buffer, so AddressSanitizer sees any access past it.
template<int kFloats>
class Channel
{
public:
    Channel(uint32_t count, uint32_t stride) : m_Stride(stride), m_Bytes(size_t(count - 1) * stride + kFloats * 4, 0xCD)
    {
    }
    void Set(uint32_t i, std::vector<float> v)
    {
        std::memcpy(m_Bytes.data() + size_t(i) * m_Stride, v.data(), kFloats * 4);
    }
    std::vector<float> Get(uint32_t i) const
    {
        std::vector<float> v(kFloats);
        std::memcpy(v.data(), m_Bytes.data() + size_t(i) * m_Stride, kFloats * 4);
        return v;
    }
    uint8_t* Data() { return m_Bytes.data(); }
    uint32_t Stride() const { return m_Stride; }

private:
    uint32_t m_Stride;
    std::vector<uint8_t> m_Bytes;
};

// Vertex 0 is shared by a triangle in the xy plane (area 1, normal +z) and
// one in the xz plane (area 2, normal -y); vertex 5 is used by no triangle;
// the last two triangles name vertices that do not exist.
TEST(RecalculateNormalsKernel, SharedNormalsWeighByAreaAndUnusedVerticesStayZero)
{
    Channel<3> positions(6, 16);
    positions.Set(0, {0, 0, 0});
    positions.Set(1, {1, 0, 0});
    positions.Set(2, {0, 2, 0});
    positions.Set(3, {2, 0, 0});
    positions.Set(4, {0, 0, 2});
    positions.Set(5, {5, 5, 5});
    const std::vector<int32_t> indices = {0, 1, 2, 0, 3, 4, 0, 1, 6, -1, 0, 1};
    Channel<3> normals(6, 20);
    RecalculateNormalsKernel(positions.Data(), positions.Stride(), indices.data(), 6, 4, normals.Data(),
                             normals.Stride());

    const std::vector<float> shared = normals.Get(0);
    EXPECT_NEAR(shared[0], 0.0f, 1e-6f);
    EXPECT_NEAR(shared[1] / shared[2], -2.0f, 1e-5f) << "twice the area, twice the weight";
    EXPECT_NEAR(shared[1] * shared[1] + shared[2] * shared[2], 1.0f, 1e-5f);
    EXPECT_EQ(normals.Get(2), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(normals.Get(4), (std::vector<float>{0, -1, 0}));
    EXPECT_EQ(normals.Get(5), (std::vector<float>{0, 0, 0}));
}

// A unit quad in the xy plane facing +z, two triangles; `uvs` per corner.
struct Quad
{
    Channel<3> positions{4, 12};
    Channel<3> normals{4, 24};
    Channel<2> uvs{4, 8};
    Channel<4> tangents{4, 28};

    explicit Quad(const std::vector<std::vector<float>>& uv)
    {
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (uint32_t i = 0; i < 4; ++i)
        {
            positions.Set(i, {corners[i][0], corners[i][1], 0});
            normals.Set(i, {0, 0, 1});
            uvs.Set(i, uv[i]);
        }
    }
    void Run(const std::vector<int32_t>& indices, uint32_t indexCount)
    {
        RecalculateTangentsKernel(positions.Data(), positions.Stride(), normals.Data(), normals.Stride(), uvs.Data(),
                                  uvs.Stride(), indices.data(), 4, indexCount, tangents.Data(), tangents.Stride());
    }
};

// The tangent runs along +u, w tells whether v runs along normal x tangent;
// equal texture coordinates add nothing, leaving the axis frame of the
// normal; triangles naming missing vertices and indices past the last whole
// triangle are skipped.
TEST(RecalculateTangentsKernel, TangentsFollowTheTextureMapping)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> uvs;
        std::vector<float> tangent;
    };
    const Case cases[] = {
        {"u along x", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 0, 0, 1}},
        {"u mirrored", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {-1, 0, 0, -1}},
        {"u along y", {{0, 0}, {0, -1}, {1, -1}, {1, 0}}, {0, 1, 0, 1}},
        {"all equal", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, {0, 1, 0, -1}},
    };
    for (const Case& c : cases)
    {
        Quad quad(c.uvs);
        const std::vector<int32_t> indices = {0, 1, 2, 0, 2, 3, 0, 1, 4, 1, 2, -7, 3, 0};
        quad.Run(indices, uint32_t(indices.size()));
        for (uint32_t v = 0; v < 4; ++v)
        {
            const std::vector<float> t = quad.tangents.Get(v);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(t[k], c.tangent[k], 1e-6f) << c.name << " vertex " << v << " component " << k;
        }
    }
}
} // namespace
