#pragma once

// TerrainData's stored forms for the tests and the fuzz target: a filled
// asset (every part holding data), and the older layouts, which keep the
// fields and differ in their node versions (the heightmap, the detail
// database and its prototypes at version 1), made from the class's own tree
// so they follow its layout.
//
// Threading: main thread. Ownership: the alphamap textures the filled asset
// makes belong to the caller (DestroySampleTextures).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

namespace terrainforms
{
// The tree of `terrainData`'s class with the heightmap, the detail database
// and each detail prototype at version 1; false when a node is missing.
inline bool MakeVersion1Tree(Object& terrainData, TypeTree& tree)
{
    GenerateTypeTreeForObject(terrainData, tree, 0);
    const char* const paths[] = {"m_Heightmap", "m_DetailDatabase", "m_DetailDatabase.m_DetailPrototypes.Array.data"};
    for (const char* path : paths)
    {
        const TypeTreeIterator node = tree.Root().FindByPath(path);
        if (node.IsNull())
            return false;
        tree.GetNode(node.GetNodeIndex()).m_Version = 1;
    }
    return true;
}

// Every part with data: a 33 x 33 ramp of heights, `splatLayers` empty
// layers (their alphamap textures made), 2 x 2 detail patches of 8 samples
// with two prototypes and one layer painted, and three trees of two
// prototypes.
inline void FillSample(TerrainData& terrain, int32_t splatLayers)
{
    Heightmap& heightmap = terrain.GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(64, 20, 64));
    float ramp[33 * 33];
    for (int32_t i = 0; i < 33 * 33; ++i)
        ramp[i] = float(i % 33 + 2 * (i / 33)) / 128.0f;
    heightmap.SetHeights(0, 0, 33, 33, ramp, false);

    SplatPrototype layers[8];
    for (int32_t i = 0; i < splatLayers && i < 8; ++i)
        layers[i].tileSize = Vector2f(15.0f + float(i), 7.0f);
    terrain.GetSplatDatabase().SetSplatPrototypes(layers, splatLayers < 8 ? splatLayers : 8);

    DetailDatabase& details = terrain.GetDetailDatabase();
    details.SetDetailResolution(2, 8);
    DetailPrototype prototypes[2];
    prototypes[1].renderMode = kDetailVertexLit;
    prototypes[1].minWidth = 0.5f;
    details.SetDetailPrototypes(prototypes, 2);
    int32_t counts[12 * 4];
    for (int32_t i = 0; i < 12 * 4; ++i)
        counts[i] = i % 5;
    details.SetLayers(2, 6, 12, 4, 1, counts);

    TreeDatabase& trees = terrain.GetTreeDatabase();
    TreePrototype treePrototypes[2];
    treePrototypes[1].bendFactor = 0.25f;
    trees.SetTreePrototypes(treePrototypes, 2);
    for (int32_t i = 0; i < 3; ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f(0.25f * float(i + 1), 0.5f, 0.125f * float(i + 2));
        tree.widthScale = 1.0f + 0.5f * float(i);
        tree.rotation = float(i);
        tree.color = ColorRGBA32(10, 20, 30, 255);
        tree.index = i % 2;
        trees.GetInstances().push_back(tree);
    }
    trees.UpdateTreeInstances();
}

// The byte offset of the field at `path` ("m_Heightmap.m_Levels") in native
// data laid out by `tree`, walking arrays by their stored counts; -1 when
// the data do not follow the tree or the field is not met.
class FieldOffsetFinder
{
public:
    FieldOffsetFinder(const std::vector<uint8_t>& bytes, const char* path) : m_Bytes(bytes), m_Path(path) {}

    int64_t Find(const TypeTree& tree)
    {
        const TypeTreeIterator root = tree.Root();
        for (TypeTreeIterator child = root.Children(); !child.IsNull() && m_Found < 0; child = child.Next())
            if (!Node(child, child.GetFieldName()))
                return -1;
        return m_Found;
    }

private:
    bool Node(TypeTreeIterator node, const std::string& path)
    {
        if (path == m_Path)
        {
            m_Found = int64_t(m_At);
            return true;
        }
        const TypeTreeNode& record = node.GetNode();
        TypeTreeIterator child = node.Children();
        if (record.m_IsArray)
        {
            TypeTreeIterator data = child.IsNull() ? child : child.Next();
            int32_t count = 0;
            if (data.IsNull() || m_Bytes.size() - m_At < 4)
                return false;
            std::memcpy(&count, m_Bytes.data() + m_At, 4);
            m_At += 4;
            if (count < 0 || size_t(count) > m_Bytes.size())
                return false;
            for (int32_t i = 0; i < count && m_Found < 0; ++i)
                if (!Node(data, path + ".data"))
                    return false;
        }
        else if (child.IsNull())
        {
            if (record.m_ByteSize <= 0 || m_Bytes.size() - m_At < size_t(record.m_ByteSize))
                return false;
            m_At += size_t(record.m_ByteSize);
        }
        else
            for (; !child.IsNull() && m_Found < 0; child = child.Next())
                if (!Node(child, path + "." + child.GetFieldName()))
                    return false;
        if (record.m_MetaFlag & kTypeTreeAlignBytesFlag)
            m_At = (m_At + 3) & ~size_t(3);
        return true;
    }

    const std::vector<uint8_t>& m_Bytes;
    std::string m_Path;
    size_t m_At = 0;
    int64_t m_Found = -1;
};

// Destroys the alphamap textures FillSample made.
inline void DestroySampleTextures(TerrainData& terrain)
{
    SplatDatabase& splats = terrain.GetSplatDatabase();
    for (int32_t t = 0; t < splats.GetAlphaTextureCount(); ++t)
        DestroyAndFreeObject(splats.GetAlphamapTexture(t));
}
} // namespace terrainforms
