/*
 * Parses OBJ text line by line into raw position, normal and texture coordinate lists, then turns
 * face corners into mesh vertices, one for each distinct combination of the three. The helpers
 * split lines and check numbers, while ReadObjMesh holds the lists and the corner map. Missing
 * normals are filled in after the last line, once all triangles are known. Until then, normals and
 * texture coordinates are padded with zeros to keep the arrays parallel, and an array that no
 * corner used is emptied at the end.
 */
#include "tools/scene-builder/ObjMesh.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <tuple>

namespace
{
// The whole word must be consumed, so "1.5x" fails, as do "nan" and "inf"; `out` is written only
// on success.
bool ParseFloat(const std::string& word, float& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // Checked before the conversion, which a value beyond a float's range
    // would not survive.
    if (end != word.c_str() + word.size() || !std::isfinite(value) ||
        std::fabs(value) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(value);
    return true;
}

// A 1-based or negative index into `count` items; -1 when absent (empty).
bool ParseIndex(const std::string& word, size_t count, int64_t& out)
{
    out = -1;
    if (word.empty())
        return true;
    char* end = nullptr;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size() || value == 0)
        return false;
    // With 8 items, "8" and "-1" both give 7, while "9" and "-9" fall outside the range and fail.
    // An overflowing number is clamped by strtoll and fails the same way.
    const long long index = value > 0 ? value - 1 : (long long)count + value;
    if (index < 0 || index >= (long long)count)
        return false;
    out = index;
    return true;
}

// With `skipEmpty` false, empty fields keep their place: "5//2" gives "5", "" and "2", so the
// normal stays third.
std::vector<std::string> Split(const std::string& line, char separator, bool skipEmpty)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line)
    {
        // A space separator also covers tabs and carriage returns, so files with CRLF line ends
        // read the same.
        const bool split = separator == ' ' ? (c == ' ' || c == '\t' || c == '\r') : c == separator;
        if (!split)
        {
            word += c;
            continue;
        }
        if (!skipEmpty || !word.empty())
            words.push_back(word);
        word.clear();
    }
    if (!skipEmpty || !word.empty())
        words.push_back(word);
    return words;
}
} // namespace

// `mesh` must come in empty: vertex numbers are taken from its size, while `hasNormal` counts from
// zero. After a failure it may hold part of the result.
bool ReadObjMesh(const char* text, size_t length, ObjMeshData& mesh, std::string& error)
{
    std::vector<float> positions, normals, uv;
    std::map<std::tuple<int64_t, int64_t, int64_t>, int32_t> corners;
    size_t lineNumber = 0;
    size_t start = 0;
    bool anyNormal = false, anyUV = false;
    std::vector<bool> hasNormal;
    auto fail = [&](const std::string& message)
    {
        error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (start < length)
    {
        size_t end = start;
        while (end < length && text[end] != '\n')
            ++end;
        ++lineNumber;
        std::string line(text + start, end - start);
        start = end + 1;
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        const std::vector<std::string> words = Split(line, ' ', true);
        if (words.empty())
            continue;
        const std::string& statement = words[0];
        if (statement == "v" || statement == "vn" || statement == "vt")
        {
            // Numbers beyond those wanted are ignored, such as a third texture coordinate.
            const size_t wanted = statement == "vt" ? 2 : 3;
            if (words.size() < wanted + 1)
                return fail("\"" + statement + "\" needs " + std::to_string(wanted) + " numbers");
            std::vector<float>& target = statement == "v" ? positions : statement == "vn" ? normals : uv;
            for (size_t i = 0; i < wanted; ++i)
            {
                float value;
                if (!ParseFloat(words[i + 1], value))
                    return fail("\"" + words[i + 1] + "\" is not a number");
                // Right-handed to left-handed: x negated.
                target.push_back(i == 0 && statement != "vt" ? -value : value);
            }
            continue;
        }
        if (statement != "f")
            continue;
        if (words.size() < 4)
            return fail("a face needs three corners");
        std::vector<int32_t> face;
        for (size_t i = 1; i < words.size(); ++i)
        {
            const std::vector<std::string> parts = Split(words[i], '/', false);
            if (parts.size() > 3)
                return fail("the corner \"" + words[i] + "\" has more than three numbers");
            int64_t v = -1, t = -1, n = -1;
            // Indices are checked against the items read so far, so a face can only use lines
            // above it. The test for a negative `v` rejects a corner like "/2", whose empty
            // position ParseIndex accepts as absent.
            if (!ParseIndex(parts[0], positions.size() / 3, v) || v < 0)
                return fail("the corner \"" + words[i] + "\" names no position");
            if (parts.size() > 1 && !ParseIndex(parts[1], uv.size() / 2, t))
                return fail("the corner \"" + words[i] + "\" names no texture coordinate");
            if (parts.size() > 2 && !ParseIndex(parts[2], normals.size() / 3, n))
                return fail("the corner \"" + words[i] + "\" names no normal");
            // An absent part is -1 in the key, so "1" and "1//2" become separate vertices, while a
            // repeated "1//2" reuses the first.
            auto found = corners.find({v, t, n});
            if (found == corners.end())
            {
                if (mesh.positions.size() / 3 >= kObjMaxVertices)
                    return fail("more than " + std::to_string(kObjMaxVertices) + " vertices");
                found = corners.emplace(std::make_tuple(v, t, n), int32_t(mesh.positions.size() / 3)).first;
                mesh.positions.insert(mesh.positions.end(), positions.begin() + v * 3, positions.begin() + v * 3 + 3);
                anyNormal |= n >= 0;
                hasNormal.push_back(n >= 0);
                anyUV |= t >= 0;
                for (int64_t k = 0; k < 3; ++k)
                    mesh.normals.push_back(n >= 0 ? normals[size_t(n * 3 + k)] : 0.0f);
                for (int64_t k = 0; k < 2; ++k)
                    mesh.uv.push_back(t >= 0 ? uv[size_t(t * 2 + k)] : 0.0f);
            }
            face.push_back(found->second);
        }
        // A face with corners 0 1 2 3 gives the triangles 0 2 1 and 0 3 2. The swap makes up for
        // the negated x, which mirrors the winding.
        for (size_t i = 1; i + 1 < face.size(); ++i)
            mesh.indices.insert(mesh.indices.end(), {face[0], face[i + 1], face[i]});
    }
    if (mesh.indices.empty())
        return fail("the file has no faces");
    // Corners without a normal of their own take the sum of their faces'
    // (each face's cross product, so larger faces weigh more), normalised.
    if (anyNormal)
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        {
            const float* p[3];
            for (size_t k = 0; k < 3; ++k)
                p[k] = &mesh.positions[size_t(mesh.indices[i + k]) * 3];
            const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const float v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            // The engine's front faces: u x v points outwards.
            const float face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            // Normals from the file are left as read; only vertices without one add up their
            // faces.
            for (size_t k = 0; k < 3; ++k)
                if (!hasNormal[size_t(mesh.indices[i + k])])
                    for (size_t c = 0; c < 3; ++c)
                        mesh.normals[size_t(mesh.indices[i + k]) * 3 + c] += face[c];
        }
    for (size_t vertex = 0; anyNormal && vertex < hasNormal.size(); ++vertex)
    {
        float* n = &mesh.normals[vertex * 3];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Triangles without area can leave a zero sum, which stays zero rather than being divided
        // by zero.
        if (!hasNormal[vertex] && length > 0.0f && std::isfinite(length))
            for (size_t c = 0; c < 3; ++c)
                n[c] /= length;
    }
    if (!anyNormal)
        mesh.normals.clear();
    if (!anyUV)
        mesh.uv.clear();
    return true;
}
