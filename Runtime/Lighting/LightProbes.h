#pragma once

// The scene's baked light probes (persistent id 258, registered as
// "LightProbes"): probe positions with second-order spherical-harmonics
// lighting and per-light baked occlusion, connected into a tetrahedral mesh
// closed on the outside by outer cells that reach outward along per-probe
// hull rays. The scene names its probes through the lightmap settings
// ("m_LightProbes"); rendering samples them through a LightProbeSampler
// (LightProbeSampler.h).
//
// Stored form: after the name, "m_Data" ("LightProbeData":
// "m_Tetrahedralization" {"m_Tetrahedra", "m_HullRays"}, "m_ProbeSets",
// "m_Positions", "m_NonTetrahedralizedProbeSetIndexMap" as a "map"),
// "m_BakedCoefficients" ("SphericalHarmonicsL2" elements, fields "sh[ 0]" ..
// "sh[26]") and "m_BakedLightOcclusion". A cell's "matrix" ("Matrix3x4f")
// stores its fields row by row ("e00" "e01" ...) while memory holds the
// values column by column. Each occlusion list is a "staticvector" written
// with 4 elements; a stored list of another length keeps its first 4
// elements and pads with the defaults (light -1, occlusion 1, channel -1).
//
// Loading checks the mesh: every neighbour a cell index, vertices 0..2
// probe indices, vertex 3 a probe index or negative (the outer-cell marker),
// and at least one hull ray per probe. A mesh that fails is reported with
// the asset as context and its cells are dropped, so sampling answers the
// ambient probe. Every transfer pass, of whatever kind, ends by raising
// lightProbesChanged (GlobalCallbacks.h).
//
// The realtime coefficients are a non-owning pointer that the realtime GI
// module replaces each frame; an array whose size differs from the probe
// count is ignored.
//
// Threading: main thread; samplers read the arrays from jobs while no
// writer runs.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Math/Matrix3x4.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class CoreString;

// One cell of the probe mesh. An outer cell has a negative indices[3]: -1
// marks a cubic cell, any other negative value a quadratic one; indices
// 0..2 then name the hull triangle and neighbors[3] the inner cell across
// it. neighbors[k] is the cell across the face opposite vertex k.
struct Tetrahedron
{
    int32_t indices[4] = {0, 0, 0, 0};
    int32_t neighbors[4] = {0, 0, 0, 0};
    // Inner cell: the 3 x 3 part maps (point - vertex 3) to weights 0..2.
    // Outer cell: row r applied to (point, 1) is coefficient r of the cell's
    // polynomial in t.
    Matrix3x4f matrix;

    bool IsOuter() const { return indices[3] < 0; }
    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra;
    // Indexed by probe: the outward direction of a hull probe.
    dynamic_array<Vector3f> m_HullRays;

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    dynamic_array<Vector3f> m_Positions;
    // Kept as stored (sorted by key in the data): nothing looks it up.
    dynamic_array<std::pair<Hash128, int32_t>> m_NonTetrahedralizedProbeSetIndexMap;

    int32_t GetProbeCount() const { return int32_t(m_Positions.size()); }
    int32_t GetTetrahedronCount() const { return int32_t(m_Tetrahedralization.m_Tetrahedra.size()); }
    // Whether the mesh may be walked (see the file comment); `problem` gets
    // what is wrong first.
    bool IsMeshConsistent(CoreString* problem = nullptr) const;

    static const char* GetTypeString() { return "LightProbeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Baked occlusion of up to four lights at one probe.
struct LightProbeOcclusion
{
    enum
    {
        kSlotCount = 4
    };
    // Baked light index of each slot; -1 = empty.
    int32_t m_ProbeOcclusionLightIndex[kSlotCount] = {-1, -1, -1, -1};
    // 1 = unoccluded.
    float m_Occlusion[kSlotCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Shadow-mask channel 0..3 of the slot's light; -1 = none.
    int8_t m_OcclusionMaskChannel[kSlotCount] = {-1, -1, -1, -1};

    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LightProbes : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    LightProbes(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbes() override;

    ORVEX_DECLARE_CLASS(LightProbes, NamedObject)

    const LightProbeData& GetData() const { return m_Data; }
    int32_t GetProbeCount() const { return m_Data.GetProbeCount(); }
    int32_t GetTetrahedronCount() const { return m_Data.GetTetrahedronCount(); }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    const dynamic_array<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    // Replaces the probe data and the baked arrays (writing tools, tests),
    // checked as a read is; then raises lightProbesChanged.
    void SetProbeData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& coefficients,
                      const dynamic_array<LightProbeOcclusion>& occlusion);
    // Replaces the baked coefficients with `count` values, then raises
    // lightProbesChanged. The count is the caller's to check.
    void SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int32_t count);
    // No array always detaches; an array is accepted only when its size is
    // the probe count. Either way the device's pending jobs complete, the
    // pointer is stored and lightProbesChanged raised; a refused array
    // changes nothing.
    void SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients);

    // Sorts the table of probe sets by hash, so that their first probes can
    // be looked up (FindProbeSetFirstProbe).
    void RebuildProbeSetTable();
    const dynamic_array<ProbeSetIndex>& GetProbeSetTable() const { return m_Data.m_ProbeSets; }
    // The first probe of the probe set of `hash` in a table sorted by hash
    // (RebuildProbeSetTable); negative when the set is not in it.
    static int32_t FindProbeSetFirstProbe(const dynamic_array<ProbeSetIndex>& table, const Hash128& hash);

private:
    // After a read: an inconsistent mesh is reported and loses its cells; a
    // short occlusion array stays (sampling treats missing probes as
    // unoccluded).
    void CheckLoadedMesh(const char* pathName);

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion;
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients = nullptr;
};

// The probes the scene's lightmap settings name, or null.
LightProbes* GetSceneLightProbes();
