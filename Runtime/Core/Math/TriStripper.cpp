/*
 * Turns an indexed triangle list into strips and then into one long strip. Init records the edges
 * of the faces and sorts them with chained radix sorts, so that equal edges fall side by side and
 * the faces sharing them can be linked. Compute visits the faces from fewest to most neighbours,
 * grows the longest of three candidate strips from each one still untagged, gathers vertices and
 * lengths in chunked lists and joins the strips. Init must succeed before Compute, and the arrays
 * in the result belong to the stripifier until its next Init, Compute or Release.
 */
#include "Runtime/Core/Math/TriStripper.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// An empty request still asks for one byte, so that callers can read a null result as failure even
// when count is 0.
template<class T>
T* AllocateArray(size_t count)
{
    return static_cast<T*>(ORVEX_MALLOC_NULL(kMemNewDelete, count * sizeof(T) + (count == 0 ? 1 : 0)));
}

void FreeArray(void* p)
{
    ORVEX_FREE(kMemNewDelete, p);
}

// Must agree with the order the byte passes produce: 0xFFFFFFFF is the largest key when unsigned,
// but -1 and so below 0 when signed.
bool LessKey(uint32_t a, uint32_t b, bool isSigned)
{
    return isSigned ? int32_t(a) < int32_t(b) : a < b;
}
} // namespace

// ---------------------------------------------------------------------------
// RadixSorter

RadixSorter::~RadixSorter()
{
    FreeArray(m_Ranks);
    FreeArray(m_Ranks2);
}

// Radix sort from the lowest byte to the highest that moves ranks and leaves the keys alone:
// afterwards keys[m_Ranks[0]] is the smallest. Every pass is stable, so equal keys keep the order
// of the previous sort, which is what chaining relies on. Fetch the ranks after the last Sort,
// because the two rank buffers trade places.
bool RadixSorter::Sort(const uint32_t* keys, uint32_t n, bool isSigned)
{
    if (n > m_Capacity)
    {
        FreeArray(m_Ranks);
        FreeArray(m_Ranks2);
        m_Ranks = AllocateArray<uint32_t>(n);
        m_Ranks2 = AllocateArray<uint32_t>(n);
        // Either both arrays exist or the capacity is 0, which makes the next non-empty call
        // allocate again.
        m_Capacity = (m_Ranks && m_Ranks2) ? n : 0;
        if (m_Capacity == 0)
            return false;
        // The new arrays hold no ranks yet; a last count of 0 forces the identity fill below.
        m_LastCount = 0;
    }
    // Chaining only makes sense over the same keys: ranks left by a sort of
    // another count may name entries beyond n, so start afresh then.
    if (n != m_LastCount)
    {
        for (uint32_t i = 0; i < n; ++i)
            m_Ranks[i] = i;
        m_LastCount = n;
    }

    // One read of the keys fills four 256-entry histograms, one per byte, and also tests whether
    // the current ranks already give ascending order, in which case no pass is needed.
    std::memset(m_Histogram, 0, sizeof(m_Histogram));
    bool sorted = true;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t k = keys[i];
        m_Histogram[k & 0xFF]++;
        m_Histogram[256 + ((k >> 8) & 0xFF)]++;
        m_Histogram[512 + ((k >> 16) & 0xFF)]++;
        m_Histogram[768 + (k >> 24)]++;
        if (i > 0 && LessKey(keys[m_Ranks[i]], keys[m_Ranks[i - 1]], isSigned))
            sorted = false;
    }
    if (n == 0 || sorted)
        return true;

    // Keys with a top byte of 128 or more are negative; their number is the slot where the
    // non-negative keys begin.
    uint32_t negatives = 0;
    if (isSigned)
        for (int v = 128; v < 256; ++v)
            negatives += m_Histogram[768 + v];

    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* count = m_Histogram + pass * 256;
        uint32_t firstNonZero = 0;
        for (int v = 0; v < 256; ++v)
        {
            if (count[v])
            {
                firstNonZero = count[v];
                break;
            }
        }
        // All keys share this byte, so the pass would copy the ranks unchanged. Neighbour counts
        // of 0 to 3 thus need the lowest pass at most.
        if (firstNonZero == n)
            continue;
        // In the signed top byte, buckets 128 to 255 come before 0 to 127. For the keys {5, -1}
        // negatives is 1, so 5 goes to slot 1 and -1, in bucket 255, to slot 0.
        if (pass == 3 && isSigned)
        {
            m_Offset[0] = negatives;
            for (int v = 1; v < 128; ++v)
                m_Offset[v] = m_Offset[v - 1] + count[v - 1];
            m_Offset[128] = 0;
            for (int v = 129; v < 256; ++v)
                m_Offset[v] = m_Offset[v - 1] + count[v - 1];
        }
        else
        {
            m_Offset[0] = 0;
            for (int v = 1; v < 256; ++v)
                m_Offset[v] = m_Offset[v - 1] + count[v - 1];
        }
        // Walking in rank order rather than key order is what keeps the pass stable.
        for (uint32_t i = 0; i < n; ++i)
        {
            uint32_t rank = m_Ranks[i];
            uint32_t byte = (keys[rank] >> (pass * 8)) & 0xFF;
            m_Ranks2[m_Offset[byte]++] = rank;
        }
        std::swap(m_Ranks, m_Ranks2);
    }
    return true;
}

// ---------------------------------------------------------------------------
// ChunkedByteList

ChunkedByteList::Chunk* ChunkedByteList::CreateChunk(size_t capacity)
{
    Chunk* chunk = AllocateArray<Chunk>(1);
    if (!chunk)
        return nullptr;
    chunk->buffer = AllocateArray<uint8_t>(capacity);
    if (!chunk->buffer)
    {
        // Gives the header back as well, so the caller gets a whole chunk or null.
        FreeArray(chunk);
        return nullptr;
    }
    chunk->next = nullptr;
    chunk->used = 0;
    chunk->capacity = capacity;
    return chunk;
}

// If the first chunk cannot be had, both pointers stay null: IsValid reports it and Append refuses
// every word.
ChunkedByteList::ChunkedByteList(size_t firstCapacity)
{
    m_Head = m_Tail = CreateChunk(firstCapacity);
}

ChunkedByteList::~ChunkedByteList()
{
    for (Chunk* c = m_Head; c;)
    {
        Chunk* next = c->next;
        FreeArray(c->buffer);
        FreeArray(c);
        c = next;
    }
    FreeArray(m_Flat);
}

bool ChunkedByteList::Append(uint32_t word)
{
    if (!m_Tail)
        return false;
    // A word is not split between chunks. A first chunk of 4096 bytes holds 1024 words, and the
    // 1025th opens a chunk of 8192 bytes.
    if (m_Tail->capacity - m_Tail->used < sizeof(word))
    {
        Chunk* chunk = CreateChunk(m_Tail->capacity * 2);
        if (!chunk)
            return false;
        m_Tail->next = chunk;
        m_Tail = chunk;
    }
    std::memcpy(m_Tail->buffer + m_Tail->used, &word, sizeof(word));
    m_Tail->used += sizeof(word);
    return true;
}

size_t ChunkedByteList::GetWordCount() const
{
    size_t bytes = 0;
    for (const Chunk* c = m_Head; c; c = c->next)
        bytes += c->used;
    return bytes / sizeof(uint32_t);
}

// Frees the previous copy first, so a pointer from an earlier call is dead afterwards. Null can
// mean an empty list or a failed allocation; GetWordCount tells them apart.
const uint32_t* ChunkedByteList::Flatten()
{
    FreeArray(m_Flat);
    m_Flat = nullptr;
    size_t words = GetWordCount();
    if (words == 0)
        return nullptr;
    m_Flat = AllocateArray<uint32_t>(words);
    if (!m_Flat)
        return nullptr;
    uint8_t* dst = reinterpret_cast<uint8_t*>(m_Flat);
    for (const Chunk* c = m_Head; c; c = c->next)
    {
        std::memcpy(dst, c->buffer, c->used);
        dst += c->used;
    }
    return m_Flat;
}

// ---------------------------------------------------------------------------
// TriangleAdjacency

TriangleAdjacency::~TriangleAdjacency()
{
    FreeArray(m_Faces);
    FreeArray(m_Edges);
}

// Reserves three edges per face, the most AddFace can record. Returns false when memory runs out
// or when BuildLinks meets an edge it cannot link.
bool TriangleAdjacency::Init(const uint16_t* indices16, const uint32_t* indices32, uint32_t faceCount)
{
    m_FaceCount = faceCount;
    m_Faces = AllocateArray<Face>(faceCount);
    m_Edges = AllocateArray<Edge>(size_t(faceCount) * 3);
    if (!m_Faces || !m_Edges)
        return false;
    for (uint32_t f = 0; f < faceCount; ++f)
    {
        if (indices16)
            AddFace(indices16[f * 3], indices16[f * 3 + 1], indices16[f * 3 + 2]);
        else
            AddFace(indices32[f * 3], indices32[f * 3 + 1], indices32[f * 3 + 2]);
    }
    return BuildLinks();
}

// The face takes its slot before the degenerate test, so face numbers keep matching the input
// order.
void TriangleAdjacency::AddFace(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t face = m_FaceCounter++;
    m_Faces[face] = {{a, b, c}, {kNoNeighbour, kNoNeighbour, kNoNeighbour}};
    // A face with a repeated corner covers no area and has no real edges:
    // it joins no strip, so it is kept out of the adjacency.
    if (a == b || a == c || b == c)
        return;
    // Storing the smaller corner first makes (5, 2) and (2, 5) the same edge, whichever way each
    // face runs along it.
    m_Edges[m_EdgeCount++] = {std::min(a, b), std::max(a, b), face};
    m_Edges[m_EdgeCount++] = {std::min(a, c), std::max(a, c), face};
    m_Edges[m_EdgeCount++] = {std::min(b, c), std::max(b, c), face};
}

// Returns the slot in link[] of the edge between x and y, in either direction, or -1 when the face
// lacks it.
int TriangleAdjacency::FindEdge(uint32_t face, uint32_t x, uint32_t y) const
{
    const uint32_t* v = m_Faces[face].v;
    auto is = [&](uint32_t p, uint32_t q) { return (p == x && q == y) || (p == y && q == x); };
    if (is(v[0], v[1]))
        return 0;
    if (is(v[0], v[2]))
        return 1;
    if (is(v[1], v[2]))
        return 2;
    return -1;
}

// Links two faces both ways. The low 30 bits hold the other face and the top two bits the slot of
// the shared edge there: face 5 reached at its edge 2 is stored as 0x80000005. Slots stop at 2, so
// a link cannot equal kNoNeighbour, whose top bits are 3.
bool TriangleAdjacency::LinkFaces(uint32_t f, uint32_t g, uint32_t x, uint32_t y)
{
    int ef = FindEdge(f, x, y);
    int eg = FindEdge(g, x, y);
    if (ef < 0 || eg < 0)
        return false;
    m_Faces[f].link[ef] = g | (uint32_t(eg) << 30);
    m_Faces[g].link[eg] = f | (uint32_t(ef) << 30);
    return true;
}

// Finds shared edges as runs of equal (ref0, ref1) pairs in sorted order. A run of one is a border
// edge and keeps kNoNeighbour, a run of two links its faces, and a longer run fails the build.
bool TriangleAdjacency::BuildLinks()
{
    const uint32_t n = m_EdgeCount;
    uint32_t* faces = AllocateArray<uint32_t>(n);
    uint32_t* smaller = AllocateArray<uint32_t>(n);
    uint32_t* larger = AllocateArray<uint32_t>(n);
    bool ok = faces && smaller && larger;
    if (ok)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            faces[i] = m_Edges[i].face;
            smaller[i] = m_Edges[i].ref0;
            larger[i] = m_Edges[i].ref1;
        }
        RadixSorter sorter;
        // The last key weighs most: edges end up ordered by larger corner, then smaller, then
        // face. Equal pairs are therefore neighbours in the ranks.
        ok = sorter.Sort(faces, n, true) && sorter.Sort(smaller, n, true) && sorter.Sort(larger, n, true);
        const uint32_t* ranks = sorter.GetRanks();

        uint32_t run[2] = {};
        uint32_t runLength = 0;
        uint32_t lastRef0 = 0, lastRef1 = 0;
        auto closeRun = [&]() { return runLength != 2 || LinkFaces(run[0], run[1], lastRef0, lastRef1); };
        for (uint32_t i = 0; ok && i < n; ++i)
        {
            const Edge& e = m_Edges[ranks[i]];
            if (runLength > 0 && e.ref0 == lastRef0 && e.ref1 == lastRef1)
            {
                if (runLength == 2)
                {
                    ok = false; // an edge of three faces
                    break;
                }
                run[runLength++] = e.face;
                continue;
            }
            // The finished run has to be linked before lastRef0 and lastRef1 are overwritten,
            // since closeRun reads them.
            ok = closeRun();
            run[0] = e.face;
            runLength = 1;
            lastRef0 = e.ref0;
            lastRef1 = e.ref1;
        }
        // No later edge closes the last run, so it is closed here.
        if (ok && n > 0)
            ok = closeRun();
    }
    FreeArray(faces);
    FreeArray(smaller);
    FreeArray(larger);
    // The edges serve only to build the links, so they go on success and on failure alike.
    FreeArray(m_Edges);
    m_Edges = nullptr;
    return ok;
}

// ---------------------------------------------------------------------------
// TriangleStripifier

namespace
{
bool IsDegenerate(const TriangleAdjacency::Face& f)
{
    return f.v[0] == f.v[1] || f.v[0] == f.v[2] || f.v[1] == f.v[2];
}

// True when the face's own winding passes from one corner straight to the other; (0, 1, 2) has 2
// to 0 but not 0 to 2.
bool HasDirectedEdge(const TriangleAdjacency::Face& f, uint32_t from, uint32_t to)
{
    return (f.v[0] == from && f.v[1] == to) || (f.v[1] == from && f.v[2] == to) || (f.v[2] == from && f.v[0] == to);
}

// Marks a missing corner, so a mesh cannot use this value as a vertex index.
const uint32_t kNoVertex = 0xFFFFFFFFu;
} // namespace

void TriangleStripifier::Release()
{
    ORVEX_DELETE(m_JoinedStrip, kMemNewDelete);
    ORVEX_DELETE(m_StripVertices, kMemNewDelete);
    ORVEX_DELETE(m_StripLengths, kMemNewDelete);
    FreeArray(m_Tags);
    ORVEX_DELETE(m_Adjacency, kMemNewDelete);
    m_JoinedStrip = m_StripVertices = m_StripLengths = nullptr;
    m_Tags = nullptr;
    m_Adjacency = nullptr;
    m_StripCount = 0;
    m_TotalLength = 0;
}

// Drops all earlier results first. On failure no adjacency remains, which makes Compute return
// false.
bool TriangleStripifier::Init(const TriangleStripInput& input)
{
    Release();
    m_Adjacency = ORVEX_NEW(TriangleAdjacency, kMemNewDelete);
    if (!m_Adjacency || !m_Adjacency->Init(input.indices16, input.indices32, input.faceCount))
    {
        ORVEX_DELETE(m_Adjacency, kMemNewDelete);
        m_Adjacency = nullptr;
        return false;
    }
    return true;
}

// Walks from face to face, starting across edge (a, b). Each face adds its one remaining corner f,
// and the walk leaves through (b, f). It ends at a border, a tagged face or a neighbour wound the
// wrong way. Returns the vertex count, which is the face count plus 2.
uint32_t TriangleStripifier::TrackStrip(uint32_t face, uint32_t a, uint32_t b, uint32_t* vertices, uint32_t* faces,
                                        uint8_t* tags, uint32_t parity) const
{
    const TriangleAdjacency::Face* all = m_Adjacency->m_Faces;
    vertices[0] = a;
    vertices[1] = b;
    uint32_t n = 2;
    uint32_t nf = 0;
    for (;;)
    {
        // Strip triangles alternate in winding, so the direction in which the next face must hold
        // the shared edge flips at each step.
        parity ^= 1u;
        const TriangleAdjacency::Face& cur = all[face];
        uint32_t f = kNoVertex;
        for (uint32_t v : cur.v)
            if (v != a && v != b)
                f = v;
        if (f == kNoVertex)
            break; // (a, b) is not an edge of this face: nothing to add
        vertices[n++] = f;
        faces[nf++] = face;
        // Tagging at once also stops a ring of faces from running into its own start.
        tags[face] = 1;

        int e = m_Adjacency->FindEdge(face, b, f);
        if (e < 0 || cur.link[e] == TriangleAdjacency::kNoNeighbour)
            break;
        uint32_t g = cur.link[e] & TriangleAdjacency::kFaceMask;
        bool wound = parity ? HasDirectedEdge(all[g], f, b) : HasDirectedEdge(all[g], b, f);
        if (!wound || tags[g])
            break;
        face = g;
        a = b;
        b = f;
    }
    return n;
}

// Grows a strip both ways from each edge of an untagged, non-degenerate face, keeps the longest
// and appends it with its first triangle correctly wound. Returns the number of faces used, or -1
// when memory runs out.
int TriangleStripifier::BuildBestStrip(uint32_t face)
{
    const uint32_t faceCount = m_Adjacency->m_FaceCount;
    const TriangleAdjacency::Face& start = m_Adjacency->m_Faces[face];
    // Each pair follows the face's own winding, as the parity of 0 in the first walk expects.
    const uint32_t tries[3][2] = {{start.v[0], start.v[1]}, {start.v[2], start.v[0]}, {start.v[1], start.v[2]}};

    uint32_t* vertices = AllocateArray<uint32_t>(faceCount + 5);
    uint32_t* faces = AllocateArray<uint32_t>(faceCount + 2);
    uint32_t* bestVertices = AllocateArray<uint32_t>(faceCount + 6);
    uint32_t* bestFaces = AllocateArray<uint32_t>(faceCount + 2);
    uint8_t* scratch = AllocateArray<uint8_t>(faceCount);
    int taken = -1;
    if (vertices && faces && bestVertices && bestFaces && scratch)
    {
        uint32_t bestLength = 0, bestForward = 0;
        for (const auto& edge : tries)
        {
            std::fill(vertices, vertices + faceCount + 5, kNoVertex);
            std::fill(faces, faces + faceCount + 2, kNoVertex);
            // Each try marks its own copy of the tags, so a rejected strip leaves no trace.
            std::memcpy(scratch, m_Tags, faceCount);
            uint32_t t = TrackStrip(face, edge[0], edge[1], vertices, faces, scratch, 0);
            // Reversing puts the start face last, so the second walk can begin on it and extend
            // the strip from its other end. That walk writes the same three vertices again, hence
            // the 3 taken off the length.
            std::reverse(vertices, vertices + t);
            std::reverse(faces, faces + (t - 2));
            uint32_t u =
                TrackStrip(face, vertices[t - 3], vertices[t - 2], vertices + (t - 3), faces + (t - 3), scratch, 1);
            uint32_t length = t + u - 3;
            if (length > bestLength)
            {
                bestLength = length;
                bestForward = t;
                std::memcpy(bestVertices, vertices, length * sizeof(uint32_t));
                std::memcpy(bestFaces, faces, (length - 2) * sizeof(uint32_t));
            }
        }

        uint32_t g = bestLength;
        // Counted before any padding vertex is added, so it is the number of real faces.
        taken = int(g - 2);
        for (uint32_t i = 0; i < g - 2; ++i)
            m_Tags[bestFaces[i]] = 1;
        // The start face sits at position bestForward - 3 with its corners reversed, which suits
        // an odd position only. An odd bestForward gives an even one, so the winding must be
        // turned.
        if (bestForward & 1u)
        {
            if (g == 3 || g == 4)
            {
                // With one or two triangles, swapping the middle corners is enough: f b a becomes
                // f a b.
                std::swap(bestVertices[1], bestVertices[2]);
            }
            else
            {
                std::reverse(bestVertices, bestVertices + g);
                // After the reversal the start face is at position g - bestForward. If that is
                // odd, doubling the first vertex shifts it by one; g = 6 and bestForward = 3 give
                // position 3, moved to 4, with 7 vertices.
                if ((g - bestForward) & 1u)
                {
                    std::memmove(bestVertices + 1, bestVertices, g * sizeof(uint32_t));
                    ++g;
                }
            }
        }
        bool appended = true;
        for (uint32_t i = 0; i < g; ++i)
            appended = appended && m_StripVertices->Append(bestVertices[i]);
        appended = appended && m_StripLengths->Append(g);
        if (!appended)
            taken = -1;
    }
    FreeArray(vertices);
    FreeArray(faces);
    FreeArray(bestVertices);
    FreeArray(bestFaces);
    FreeArray(scratch);
    return taken;
}

// Rebuilds tags and lists but only reads the adjacency, so it can run again after one Init.
bool TriangleStripifier::Compute(TriangleStripResult& result)
{
    if (!m_Adjacency)
        return false;
    const uint32_t faceCount = m_Adjacency->m_FaceCount;
    ORVEX_DELETE(m_StripLengths, kMemNewDelete);
    ORVEX_DELETE(m_StripVertices, kMemNewDelete);
    FreeArray(m_Tags);
    m_StripLengths = ORVEX_NEW(ChunkedByteList, kMemNewDelete, 4096);
    m_StripVertices = ORVEX_NEW(ChunkedByteList, kMemNewDelete, 4096);
    m_Tags = AllocateArray<uint8_t>(faceCount);
    uint32_t* neighbours = AllocateArray<uint32_t>(faceCount);
    m_StripCount = 0;
    RadixSorter sorter;
    bool ok = m_StripLengths && m_StripLengths->IsValid() && m_StripVertices && m_StripVertices->IsValid() && m_Tags &&
              neighbours;

    uint32_t total = 0;
    if (ok)
    {
        std::memset(m_Tags, 0, faceCount);
        for (uint32_t f = 0; f < faceCount; ++f)
        {
            const TriangleAdjacency::Face& face = m_Adjacency->m_Faces[f];
            neighbours[f] = 0;
            for (uint32_t link : face.link)
                neighbours[f] += link != TriangleAdjacency::kNoNeighbour ? 1 : 0;
            // Degenerate faces draw nothing: they are counted as done and
            // never start or join a strip.
            if (IsDegenerate(face))
            {
                m_Tags[f] = 1;
                ++total;
            }
        }
        // Faces with few neighbours come first, since they have the fewest ways to be reached by
        // another strip. Ties stay in face order.
        ok = sorter.Sort(neighbours, faceCount, true);
    }
    if (ok)
    {
        const uint32_t* order = sorter.GetRanks();
        for (uint32_t i = 0; i < faceCount && total < faceCount; ++i)
        {
            uint32_t f = order[i];
            if (m_Tags[f])
                continue;
            int taken = BuildBestStrip(f);
            if (taken < 0)
            {
                ok = false;
                break;
            }
            ++m_StripCount;
            total += uint32_t(taken);
        }
    }
    FreeArray(neighbours);
    FreeArray(m_Tags);
    m_Tags = nullptr;
    if (!ok)
        return false;

    result.stripCount = m_StripCount;
    result.lengths = m_StripLengths->Flatten();
    result.vertices = m_StripVertices->Flatten();
    // JoinStrips changes the result only once all words are appended; if it fails before that, the
    // separate strips stand and Compute still returns true.
    JoinStrips(result);
    return true;
}

// Bridges strips by repeating the last vertex of one and the first of the next, which yields only
// triangles without area. Strips {0, 1, 2} and {5, 6, 7} become 0 1 2 2 5 5 5 6 7. With no strips
// the result is one strip of length 0.
bool TriangleStripifier::JoinStrips(TriangleStripResult& result)
{
    ORVEX_DELETE(m_JoinedStrip, kMemNewDelete);
    m_JoinedStrip = ORVEX_NEW(ChunkedByteList, kMemNewDelete, 4096);
    if (!m_JoinedStrip || !m_JoinedStrip->IsValid())
        return false;
    uint32_t total = 0;
    const uint32_t* p = result.vertices;
    const uint32_t* previousLast = nullptr;
    bool ok = true;
    for (uint32_t s = 0; s < result.stripCount && ok; ++s)
    {
        uint32_t length = result.lengths[s];
        // Taken before p and length may change below, so it still points at the following strip.
        const uint32_t* next = p + length;
        if (s > 0)
        {
            ok = m_JoinedStrip->Append(*previousLast) && m_JoinedStrip->Append(p[0]);
            total += 2;
            // A strip must start at an even position to keep its winding. At an odd one, a doubled
            // first vertex is dropped if the strip has one; otherwise one more is added.
            if (total & 1u)
            {
                if (length >= 2 && p[0] == p[1])
                {
                    ++p;
                    --length;
                }
                else
                {
                    ok = ok && m_JoinedStrip->Append(p[0]);
                    ++total;
                }
            }
        }
        for (uint32_t i = 0; i < length && ok; ++i)
            ok = m_JoinedStrip->Append(p[i]);
        total += length;
        previousLast = p + length - 1;
        p = next;
    }
    if (!ok)
        return false;
    m_TotalLength = total;
    result.stripCount = 1;
    // Points into this object, so the result must not outlive it.
    result.lengths = &m_TotalLength;
    result.vertices = m_JoinedStrip->Flatten();
    return true;
}
