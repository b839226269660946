#pragma once

// Triangle stripifier: builds face adjacency by radix-sorting the edges,
// grows strips greedily from the faces with the fewest neighbours and joins
// all strips into one with repeated vertices at the seams. All memory is
// taken under the NewDelete label.

#include <cstddef>
#include <cstdint>

// Orders 32-bit keys; successive sorts of the same count chain, the last
// call's key being the most significant.
class RadixSorter
{
public:
    RadixSorter() = default;
    ~RadixSorter();
    RadixSorter(const RadixSorter&) = delete;
    RadixSorter& operator=(const RadixSorter&) = delete;

    // false only when memory runs out.
    bool Sort(const uint32_t* keys, uint32_t count, bool isSigned);
    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    uint32_t m_Histogram[4 * 256] = {};
    uint32_t m_Offset[256] = {};
    uint32_t* m_Ranks = nullptr;
    uint32_t* m_Ranks2 = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_LastCount = 0;
};

// Chain of doubling chunks collecting 32-bit words.
class ChunkedByteList
{
public:
    explicit ChunkedByteList(size_t firstCapacity = 4096);
    ~ChunkedByteList();
    ChunkedByteList(const ChunkedByteList&) = delete;
    ChunkedByteList& operator=(const ChunkedByteList&) = delete;

    bool IsValid() const { return m_Head != nullptr; }
    bool Append(uint32_t word);
    // One contiguous copy of all appended words (null when empty), owned by
    // the list and replaced by the next call.
    const uint32_t* Flatten();
    size_t GetWordCount() const;

private:
    struct Chunk
    {
        Chunk* next;
        uint8_t* buffer;
        size_t used;
        size_t capacity;
    };
    static Chunk* CreateChunk(size_t capacity);

    Chunk* m_Head = nullptr;
    Chunk* m_Tail = nullptr;
    uint32_t* m_Flat = nullptr;
};

class TriangleAdjacency
{
public:
    enum : uint32_t
    {
        kNoNeighbour = 0xFFFFFFFFu,
        kFaceMask = 0x3FFFFFFFu,
    };
    struct Face
    {
        uint32_t v[3];
        uint32_t link[3]; // edge 0 (c0, c1), 1 (c0, c2), 2 (c1, c2)
    };
    struct Edge
    {
        uint32_t ref0, ref1, face;
    };

    ~TriangleAdjacency();

    bool Init(const uint16_t* indices16, const uint32_t* indices32, uint32_t faceCount);
    void AddFace(uint32_t a, uint32_t b, uint32_t c);
    bool BuildLinks();
    bool LinkFaces(uint32_t f, uint32_t g, uint32_t x, uint32_t y);
    int FindEdge(uint32_t face, uint32_t x, uint32_t y) const;

    uint32_t m_EdgeCount = 0;
    uint32_t m_FaceCounter = 0;
    Edge* m_Edges = nullptr;
    uint32_t m_FaceCount = 0;
    Face* m_Faces = nullptr;
};

struct TriangleStripInput
{
    uint32_t faceCount;
    const uint32_t* indices32;
    const uint16_t* indices16; // used instead of indices32 when not null
};

struct TriangleStripResult
{
    uint32_t stripCount;
    const uint32_t* lengths;
    const uint32_t* vertices;
};

class TriangleStripifier
{
public:
    TriangleStripifier() = default;
    ~TriangleStripifier() { Release(); }
    TriangleStripifier(const TriangleStripifier&) = delete;
    TriangleStripifier& operator=(const TriangleStripifier&) = delete;

    bool Init(const TriangleStripInput& input);
    bool Compute(TriangleStripResult& result);
    void Release();

private:
    uint32_t TrackStrip(uint32_t face, uint32_t a, uint32_t b, uint32_t* vertices, uint32_t* faces, uint8_t* tags,
                        uint32_t parity) const;
    int BuildBestStrip(uint32_t face);
    bool JoinStrips(TriangleStripResult& result);

    TriangleAdjacency* m_Adjacency = nullptr;
    uint8_t* m_Tags = nullptr;
    uint32_t m_StripCount = 0;
    ChunkedByteList* m_StripLengths = nullptr;
    ChunkedByteList* m_StripVertices = nullptr;
    uint32_t m_TotalLength = 0;
    ChunkedByteList* m_JoinedStrip = nullptr;
};
