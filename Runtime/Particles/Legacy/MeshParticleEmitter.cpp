/*
 * Starts new particles on the surface or vertices of a mesh and pushes them along its normals.
 * InitParticles reads the mesh into a MeshSource, picks one of four ways to choose a place
 * (origin, next vertex, random triangle point, random vertex) and passes each place to the shared
 * emitAt step. InitLife runs before emitAt, which can still wipe the record if the place is
 * unusable. The random generator is shared by all instances, while vertexCursor carries the
 * systematic order of one emitter from call to call.
 */
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"

#include <cmath>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/Legacy/LegacyParticleSupport.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
void ResetMeshRand()
{
    ResetLegacyParticleRand(kLegacyRandMesh);
}

void HandleMeshFilterChanged(Object* receiver, int32_t, MessageData&)
{
    // The cast relies on the registration in PostInitializeClass, which ties this handler to the
    // MeshParticleEmitter type.
    static_cast<MeshParticleEmitter*>(receiver)->OnMeshFilterChanged();
}

// What one InitParticles reads of the mesh, in place.
struct MeshSource
{
    uint32_t vertexCount = 0;
    // These pointers lead into the mesh's own buffers, so a MeshSource must not be kept after the
    // mesh changes.
    StridedPointer positions;
    StridedPointer normals;
    bool hasNormals = false;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    // Indices and counts checked: the triangle branches may read them.
    bool trianglesUsable = false;

    Vector3f Position(uint32_t index) const
    {
        // The index is not checked here; callers keep it below vertexCount. Widening it before the
        // multiplication keeps the byte offset from wrapping at 32 bits.
        const float* p = reinterpret_cast<const float*>(positions.address + size_t(index) * positions.stride);
        return Vector3f(p[0], p[1], p[2]);
    }
    Vector3f Normal(uint32_t index) const
    {
        if (!hasNormals)
            return Vector3f(0.0f, 0.0f, 0.0f);
        const float* n = reinterpret_cast<const float*>(normals.address + size_t(index) * normals.stride);
        return Vector3f(n[0], n[1], n[2]);
    }
};

// False without a usable mesh (the origin fallback then applies).
bool ReadMeshSource(const Mesh* mesh, MeshSource& out)
{
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return false;
    const SubMesh& submesh = mesh->GetSubMesh(0);
    const VertexData& vertices = mesh->GetVertexData();
    const uint16_t* indices = mesh->GetSubMeshIndexData(0);
    // Returning false sends every particle to the origin. Bad triangle data found further down
    // still returns true, because the vertex modes can work without the indices.
    if (submesh.indexCount == 0 || indices == nullptr || vertices.GetDataPtr() == nullptr)
        return false;
    const StridedRange positions = vertices.GetTypedChannelRange(kVertexChannelPosition);
    if (positions.begin.address == nullptr)
        return false;
    out.vertexCount = vertices.GetVertexCount();
    out.positions = positions.begin;
    const StridedRange normals = vertices.GetTypedChannelRange(kVertexChannelNormal);
    out.hasNormals = normals.begin.address != nullptr;
    out.normals = normals.begin;
    out.indices = indices;
    out.indexCount = submesh.indexCount;
    out.topology = submesh.topology;

    const uint64_t indexBytes = uint64_t(mesh->GetSharedMeshData().m_IndexBuffer.size());
    // The sum is done in 64 bits so that large stored values cannot wrap past the check. With
    // firstByte 10 and 6 indices, the buffer must hold at least 22 bytes.
    bool usable = out.indexCount >= 3 && uint64_t(submesh.firstByte) + uint64_t(out.indexCount) * 2u <= indexBytes;
    // Each index is compared with the vertex count until one fails, so the triangle code can read
    // positions without checks. This runs on every InitParticles call and costs time in proportion
    // to the index count.
    for (uint32_t i = 0; usable && i < out.indexCount; ++i)
        usable = out.indices[i] < out.vertexCount;
    out.trianglesUsable = usable;
    return true;
}

bool IsUsablePoint(const Vector3f& p)
{
    const float limit = LegacyStoredValues::kLimit;
    // NaN fails every comparison and is rejected along with infinities.
    return std::fabs(p.x) <= limit && std::fabs(p.y) <= limit && std::fabs(p.z) <= limit;
}

bool IsDegenerate(const uint16_t* I, uint32_t k)
{
    // k is the last of the three indices and must be at least 2. Strips repeat an index to join
    // pieces, as in 4, 4, 7, and such a triangle has no area.
    return I[k - 2] == I[k - 1] || I[k - 1] == I[k] || I[k - 2] == I[k];
}

// A strip triangle that is not degenerate, or -1 after one pass.
int32_t PickStripTriangle(Rand& rand, const MeshSource& source)
{
    // Needs at least 3 indices, which trianglesUsable guarantees.
    const int32_t count = int32_t(source.indexCount);
    int32_t k = rand.RangeInt(2, count);
    if (!IsDegenerate(source.indices, uint32_t(k)))
        return k;
    k = rand.RangeInt(2, count);
    // After a second draw the search walks forward. In the strip 0, 1, 1, 2, 3 a draw of k = 2
    // meets 0, 1, 1, then 1, 1, 2, and stops at k = 4 with 1, 2, 3.
    while (IsDegenerate(source.indices, uint32_t(k)) && k + 1 < count)
        ++k;
    if (!IsDegenerate(source.indices, uint32_t(k)))
        return k;
    // The walk reached the end, so the scan restarts at the front; -1 means that every triangle of
    // the strip is degenerate.
    for (k = 2; k < count; ++k)
        if (!IsDegenerate(source.indices, uint32_t(k)))
            return k;
    return -1;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(MeshParticleEmitter, 87, .initCallback = MeshParticleEmitter::InitializeClass,
                      .postInitCallback = MeshParticleEmitter::PostInitializeClass,
                      .cleanupCallback = MeshParticleEmitter::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)

void MeshParticleEmitter::InitializeClass()
{
    GetGlobalCallbacks().levelLoadedRandomReset.Register(&ResetMeshRand);
}

// The handler joins once the messages are numbered.
void MeshParticleEmitter::PostInitializeClass()
{
    if (kOnMeshFilterChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(MeshParticleEmitter::GetTypeStatic(), kOnMeshFilterChanged,
                                                    HandleMeshFilterChanged, kOnMeshFilterChanged.GetParameterType());
}

void MeshParticleEmitter::CleanupClass()
{
    GetGlobalCallbacks().levelLoadedRandomReset.Unregister(&ResetMeshRand);
}

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    // The two bools take single bytes, so the stream is realigned before the floats.
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
    if constexpr (TransferFunction::IsReading())
    {
        LegacyStoredValues values;
        // Without explicit limits the range is ±1e6; a value outside it becomes 0, which means no
        // push along the normal.
        values.Check(m_MinNormalVelocity, 0.0f);
        values.Check(m_MaxNormalVelocity, 0.0f);
        values.Report(transfer, GetType()->className, GetName());
    }
}

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    m_InterpolateTriangles = m_Systematic = false;
    // m_Mesh and vertexCursor are not touched here and keep their values.
    m_MinNormalVelocity = m_MaxNormalVelocity = 0.0f;
}

void MeshParticleEmitter::OnMeshFilterChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const auto* filter = static_cast<const MeshFilter*>(gameObject->QueryComponentByType(MeshFilter::GetTypeStatic()));
    if (filter == nullptr)
        return;
    // Comparing instance ids avoids resolving the mesh. A game object without a MeshFilter has
    // already returned, leaving the present mesh in place.
    const int32_t id = filter->GetSharedMesh().GetInstanceID();
    if (id != m_Mesh.GetInstanceID())
        m_Mesh = PPtr<Mesh>::FromInstanceID(id);
}

void MeshParticleEmitter::InitParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& matrix,
                                        uint32_t firstIndex)
{
    Rand& rand = GetLegacyParticleRand(kLegacyRandMesh);
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    const Matrix3x3f scale = transform != nullptr ? transform->GetWorldScale() : Matrix3x3f();
    Matrix3x3f normalMatrix = matrix;
    normalMatrix *= scale;
    // The inverse transpose keeps normals perpendicular under uneven scale. With a scale of (2, 1,
    // 1), the normal (1, 1, 0) becomes (0.5, 1, 0), still at right angles to the edge (1, -1, 0)
    // stretched to (2, -1, 0). Its length changes, so emitAt normalises again.
    normalMatrix.InvertTranspose();

    // From the offset step on: the vertex's place and the normal push.
    auto emitAt = [&](ParticleRecord& particle, const Vector3f& vertex, const Vector3f& normal)
    {
        const Vector3f offset = scale.MultiplyVector3(vertex);
        // Mesh data is game data: a place that is not a number or lies past
        // the stored values' range gives no particle, a normal that is not
        // a number no push.
        if (!IsUsablePoint(offset))
        {
            // This also clears what InitLife wrote, and the early return leaves the bounding box
            // unchanged.
            particle = ParticleRecord();
            return;
        }
        Vector3f n = normalMatrix.MultiplyVector3(normal);
        const float length = SqrMagnitude(n);
        n = length > 0.0f && std::isfinite(length) ? n / std::sqrt(length) : Vector3f(0.0f, 0.0f, 0.0f);
        InitPosition(particle, velocity, dt, rand);
        particle.position += matrix.MultiplyVector3(offset);
        const float r = rand.GetFloat();
        // r = 0 gives the maximum and r = 1 the minimum: with 1 and 3 stored, r = 0.25 gives 2.5.
        // Neither value has to be the larger one.
        const float speed = (1.0f - r) * m_MaxNormalVelocity + r * m_MinNormalVelocity;
        // n already went through normalMatrix, which contains matrix, so it is not transformed a
        // second time.
        particle.velocity = velocity + n * speed;
        InitMotion(particle, matrix, rand);
        InitSize(particle, rand);
        GetInfo().aabb.Encapsulate(particle.position);
    };
    // A point of triangle (i0, i1, i2) with two weights drawn.
    auto emitOnTriangle = [&](ParticleRecord& particle, const MeshSource& source, uint32_t i0, uint32_t i1, uint32_t i2)
    {
        float r1 = rand.GetFloat();
        float r2 = rand.GetFloat();
        // The two draws cover a square, and the half beyond the triangle is folded back: 0.9 and
        // 0.6 become 0.1 and 0.4, leaving 0.5 for the third weight. All weights stay between 0 and
        // 1, and the points spread evenly.
        if (r1 + r2 > 1.0f)
        {
            r1 = 1.0f - r1;
            r2 = 1.0f - r2;
        }
        const float w2 = 1.0f - r1 - r2;
        const Vector3f v = source.Position(i0) * r1 + source.Position(i1) * r2 + source.Position(i2) * w2;
        const Vector3f n = source.Normal(i0) * r1 + source.Normal(i1) * r2 + source.Normal(i2) * w2;
        emitAt(particle, v, n);
    };

    MeshSource source;
    if (!ReadMeshSource(m_Mesh.Resolve(), source))
    {
        // The mesh space's origin for every particle.
        for (uint32_t i = firstIndex; i < particles.size(); ++i)
        {
            InitLife(particles[i], dt, rand);
            emitAt(particles[i], Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        }
        return;
    }
    if (m_Systematic)
    {
        if (source.vertexCount == 0)
            return;
        for (uint32_t i = firstIndex; i < particles.size(); ++i)
        {
            // The cursor is checked before use because the mesh may have changed since the last
            // call. With 3 vertices the order is 0, 1, 2, 0, continuing across calls.
            if (vertexCursor < 0 || uint32_t(vertexCursor) >= source.vertexCount)
                vertexCursor = 0;
            const uint32_t vertex = uint32_t(vertexCursor++);
            InitLife(particles[i], dt, rand);
            emitAt(particles[i], source.Position(vertex), source.Normal(vertex));
        }
        return;
    }
    if (m_InterpolateTriangles)
    {
        const bool strip = source.topology == kPrimitiveTriangleStrip;
        // Returning here leaves the new records as the caller supplied them, unlike the origin
        // fallback above.
        if (!source.trianglesUsable || (!strip && source.topology != kPrimitiveTriangles))
            return;
        const uint16_t* I = source.indices;
        for (uint32_t i = firstIndex; i < particles.size(); ++i)
        {
            ParticleRecord& particle = particles[i];
            InitLife(particle, dt, rand);
            if (strip)
            {
                const int32_t k = PickStripTriangle(rand, source);
                if (k < 0)
                {
                    // InitLife has already filled the record, so it is cleared again to leave no
                    // live particle without a place.
                    particle = ParticleRecord();
                    continue;
                }
                emitOnTriangle(particle, source, I[k - 2], I[k - 1], I[k]);
            }
            else
            {
                // The integer division ignores leftover indices: 8 indices give 2 triangles, and t
                // = 1 reads indices 3, 4 and 5.
                const uint32_t t = uint32_t(rand.RangeInt(0, int32_t(source.indexCount / 3)));
                emitOnTriangle(particle, source, I[3 * t], I[3 * t + 1], I[3 * t + 2]);
            }
        }
        return;
    }
    // A mesh without vertices offers nothing to draw from, so the range passed to RangeInt below
    // is never empty.
    if (source.vertexCount == 0)
        return;
    for (uint32_t i = firstIndex; i < particles.size(); ++i)
    {
        const uint32_t vertex = uint32_t(rand.RangeInt(0, int32_t(source.vertexCount)));
        InitLife(particles[i], dt, rand);
        emitAt(particles[i], source.Position(vertex), source.Normal(vertex));
    }
}
