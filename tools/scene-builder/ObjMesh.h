#pragma once

// A mesh from the text of an OBJ file: "v" positions, "vt" texture
// coordinates, "vn" normals and "f" faces (polygons split into a fan of
// triangles; corners "v", "v/t", "v//n" or "v/t/n", negative numbers
// counting back from the last). Other statements are ignored. When some
// corners have normals, those without take their faces' normal. The file's
// right-handed coordinates become the engine's left-handed ones by negating
// x, and each triangle's corners are reversed so that the file's
// counter-clockwise front faces stay front faces (clockwise in the engine).
//
// Outside data: every number and index is checked; the first problem gives
// "line <n>: <message>".
//
// Threading: any thread; no engine state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ObjMeshData
{
    // Three floats a vertex, two for each texture coordinate.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uv;
    std::vector<int32_t> indices;
};

// The most vertices a mesh may have (a 32-bit index buffer well within it).
inline constexpr size_t kObjMaxVertices = size_t(1) << 22;

bool ReadObjMesh(const char* text, size_t length, ObjMeshData& mesh, std::string& error);
