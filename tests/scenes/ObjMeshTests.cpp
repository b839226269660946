// The OBJ reader (tools/scene-builder/ObjMesh.h): corners shared by their
// numbers, polygons split into fans, the file's right-handed coordinates
// turned into the engine's with its front faces kept, normals made for the
// corners without one, and the line of each kind of fault.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tools/scene-builder/ObjMesh.h"

namespace
{
bool Read(const std::string& text, ObjMeshData& mesh, std::string& error)
{
    return ReadObjMesh(text.data(), text.size(), mesh, error);
}

TEST(ObjMeshTest, CornersAreSharedByTheirNumbersAndPolygonsSplitIntoFans)
{
    // A unit square (x right, y up, facing +z in the file) with its corners
    // given once as "v/t" and once through negative numbers.
    const std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "f 1/1 2/2 3/3 4/4\n"
                             "f -4/-4 -3/-3 -2/-2\n";
    ObjMeshData mesh;
    std::string error;
    ASSERT_TRUE(Read(text, mesh, error)) << error;
    EXPECT_EQ(mesh.positions.size(), 4u * 3);
    EXPECT_EQ(mesh.indices.size(), 3u * 3);
    EXPECT_EQ(mesh.uv.size(), 4u * 2);
    EXPECT_TRUE(mesh.normals.empty());
    // x negated: the file's (1, 0, 0) is the engine's (-1, 0, 0).
    EXPECT_EQ(mesh.positions[3], -1.0f);
    // The fan (1 2 3), (1 3 4) with each triangle's corners reversed, and
    // the second face's corners the same vertices as the first's.
    EXPECT_EQ(mesh.indices, (std::vector<int32_t>{0, 2, 1, 0, 3, 2, 0, 2, 1}));
}

TEST(ObjMeshTest, ACornerWithoutANormalTakesItsFacesFacingTheFrontSide)
{
    // A triangle counter-clockwise seen from +z in the file (its front side,
    // the side its given normal names); the third corner has no normal.
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3\n";
    ObjMeshData mesh;
    std::string error;
    ASSERT_TRUE(Read(text, mesh, error)) << error;
    ASSERT_EQ(mesh.normals.size(), 3u * 3);
    // Given: (0, 0, 1) with x negated, still +z. Made: the same side, unit
    // length.
    for (size_t vertex = 0; vertex < 3; ++vertex)
    {
        EXPECT_NEAR(mesh.normals[vertex * 3 + 0], 0.0f, 1e-6f) << vertex;
        EXPECT_NEAR(mesh.normals[vertex * 3 + 1], 0.0f, 1e-6f) << vertex;
        EXPECT_NEAR(mesh.normals[vertex * 3 + 2], 1.0f, 1e-6f) << vertex;
    }
}

TEST(ObjMeshTest, EachFaultNamesItsLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"v 0 0\n", "line 1: \"v\" needs 3 numbers"},
        {"# a comment\nv 0 0 zero\n", "line 2: \"zero\" is not a number"},
        {"v 0 0 1e39\n", "line 1: \"1e39\" is not a number"},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: a face needs three corners"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "line 4: the corner \"4\" names no position"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4\n", "line 4: the corner \"-4\" names no position"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2 3\n", "line 4: the corner \"1/1\" names no texture coordinate"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2 3\n", "line 4: the corner \"1//1\" names no normal"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\n", "line 4: the corner \"1/1/1/1\" has more than three numbers"},
        {"v 0 0 0\n", "line 1: the file has no faces"},
    };
    for (const Case& c : cases)
    {
        ObjMeshData mesh;
        std::string error;
        EXPECT_FALSE(Read(c.text, mesh, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
} // namespace
