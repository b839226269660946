// plane-test-probe: the engine's answers of the masked plane test for a check
// from outside (plane_test_check.py).
//   plane-test-probe <in> <out>: <in> holds little-endian cases, each an
//     int32 kind, an int32 plane count, then either 16 floats of a
//     world-to-clip matrix (kind 0: its six extracted planes, the count
//     being 6) or count * 4 floats of planes (kind 1: normal x, y, z, d),
//     then the box's centre and extents (6 floats). <out> receives one byte
//     per case: 1 when GeometryUtility::TestPlanesAABB says the box is
//     inside, else 0.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Meshes/Intersection.h"

namespace
{
class Reader
{
public:
    explicit Reader(const std::vector<char>& bytes) : m_Bytes(bytes) {}
    bool AtEnd() const { return m_Position >= m_Bytes.size(); }
    template<class T>
    bool Read(T& value)
    {
        if (m_Bytes.size() - m_Position < sizeof(T))
            return false;
        std::memcpy(&value, m_Bytes.data() + m_Position, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }

private:
    const std::vector<char>& m_Bytes;
    size_t m_Position = 0;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: plane-test-probe <in> <out>\n");
        return 2;
    }
    InitializeCore();
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reader reader(bytes);
    std::vector<uint8_t> answers;
    std::vector<Plane> planes;
    while (!reader.AtEnd())
    {
        int32_t kind = 0, count = 0;
        if (!reader.Read(kind) || !reader.Read(count) || count < -1000 || count > 1000)
            return 3;
        if (kind == 0)
        {
            Matrix4x4f m;
            for (float& element : m.m_Data)
            {
                if (!reader.Read(element))
                    return 3;
            }
            planes.resize(6);
            ExtractProjectionPlanes(m, planes.data());
        }
        else
        {
            planes.resize(count > 0 ? size_t(count) : 0u);
            for (Plane& plane : planes)
            {
                if (!reader.Read(plane.normal.x) || !reader.Read(plane.normal.y) || !reader.Read(plane.normal.z) ||
                    !reader.Read(plane.d))
                {
                    return 3;
                }
            }
        }
        AABB box;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (!reader.Read(box.m_Center[axis]))
                return 3;
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            if (!reader.Read(box.m_Extent[axis]))
                return 3;
        }
        answers.push_back(GeometryUtility::TestPlanesAABB(planes.data(), count, box) ? 1 : 0);
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(answers.data()), std::streamsize(answers.size()));
    return out ? 0 : 4;
}
