/*
 * Moves probe data between its stored form and memory and lets it be replaced at run time. Reading
 * and SetProbeData take the same path: m_Data is filled, CheckLoadedMesh asks IsMeshConsistent and
 * drops the cells if it fails, and only then is lightProbesChanged raised, so listeners see the
 * mesh after the check. The two coefficient setters leave the mesh alone and skip the check. Probe
 * set lookup stands apart: RebuildProbeSetTable has to sort the table before
 * FindProbeSetFirstProbe searches it, and neither Transfer nor SetProbeData does that sorting.
 */
#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SphericalHarmonicsSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(LightProbes, 258)

// Stored row by row ("e00" "e01" "e02" "e03" "e10" ...), held column by
// column.
template<>
struct SerializeTraits<Matrix3x4f> : SerializeTraitsValueRecord<Matrix3x4f>
{
    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix3x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[3][4] = {
            {"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row][column]);
    }
};

namespace
{
// A fixed list of four stored as an array ("staticvector"): written with
// its four elements; a stored list keeps its first four and pads with
// `padding`.
template<class T, class TransferFunction>
void TransferStaticVector(TransferFunction& transfer, T (&values)[LightProbeOcclusion::kSlotCount], T padding,
                          const char* name)
{
    // Goes through a temporary list because the stored length may differ from the four slots in
    // memory. Light indices stored as {7, 2} with padding -1 are read as 7, 2, -1, -1; a fifth
    // stored element would be ignored.
    dynamic_array<T> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        for (const T& value : values)
            stored.push_back(value);
    transfer.TransferWithTypeString(stored, name, "staticvector", kNoTransferFlags);
    if constexpr (TransferFunction::IsReading())
        for (size_t i = 0; i < LightProbeOcclusion::kSlotCount; ++i)
            values[i] = i < stored.size() ? stored[i] : padding;
}

bool IsIndexIn(int32_t index, size_t count)
{
    // The sign is tested before the cast, so a negative index never takes part in the unsigned
    // comparison. With a count of 0 no index passes.
    return index >= 0 && size_t(index) < count;
}
} // namespace

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    // The brackets are part of the field names: each element is stored as a field of its own, not
    // as an array. All four indices come before the four neighbours, so merging the two loops
    // below would change the stored order.
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int k = 0; k < 4; ++k)
        transfer.Transfer(indices[k], kIndexNames[k]);
    for (int k = 0; k < 4; ++k)
        transfer.Transfer(neighbors[k], kNeighborNames[k]);
    transfer.Transfer(matrix, "matrix");
}

template<class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

template<class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.TransferWithTypeString(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap",
                                    "map", kNoTransferFlags);
}

bool LightProbeData::IsMeshConsistent(CoreString* problem) const
{
    const dynamic_array<Tetrahedron>& cells = m_Tetrahedralization.m_Tetrahedra;
    // A mesh without cells passes whatever the other arrays hold, since there is nothing to walk.
    // That is also the state CheckLoadedMesh leaves behind after a failure.
    if (cells.empty())
        return true;
    const size_t probes = m_Positions.size();
    char text[160];
    // An empty text means no problem so far. Both loops below test it, so the scan ends at the
    // first fault and the message describes that one.
    text[0] = '\0';
    // Rays are looked up by probe number, so the array must cover inner probes as well as hull
    // probes. Surplus rays are accepted.
    if (m_Tetrahedralization.m_HullRays.size() < probes)
        std::snprintf(text, sizeof(text), "%u hull rays for %u probes", unsigned(m_Tetrahedralization.m_HullRays.size()),
                      unsigned(probes));
    for (size_t i = 0; i < cells.size() && text[0] == '\0'; ++i)
    {
        const Tetrahedron& cell = cells[i];
        for (int k = 0; k < 4 && text[0] == '\0'; ++k)
        {
            // Neighbours are checked for outer cells too, because the walk can leave through them.
            // With 5 probes, indices {0, 1, 4, -1} pass as an outer cell, {0, 1, 5, -1} fail on
            // probe 5, and a negative value in the first three places fails as well.
            if (!IsIndexIn(cell.neighbors[k], cells.size()))
                std::snprintf(text, sizeof(text), "cell %u names neighbour %d of %u cells", unsigned(i),
                              cell.neighbors[k], unsigned(cells.size()));
            else if (!IsIndexIn(cell.indices[k], probes) && !(k == 3 && cell.indices[k] < 0))
                std::snprintf(text, sizeof(text), "cell %u names probe %d of %u probes", unsigned(i), cell.indices[k],
                              unsigned(probes));
        }
    }
    if (text[0] == '\0')
        return true;
    // The caller's string is written only on failure and otherwise keeps its old content.
    if (problem != nullptr)
        *problem = text;
    return false;
}

template<class TransferFunction>
void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    // The casts on the paddings matter: the template deduces T from both the array and the
    // padding, and the two must agree.
    TransferStaticVector(transfer, m_ProbeOcclusionLightIndex, int32_t(-1), "m_ProbeOcclusionLightIndex");
    TransferStaticVector(transfer, m_Occlusion, 1.0f, "m_Occlusion");
    TransferStaticVector(transfer, m_OcclusionMaskChannel, int8_t(-1), "m_OcclusionMaskChannel");
}

LightProbes::LightProbes(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_BakedCoefficients(label), m_BakedLightOcclusion(label)
{
}

LightProbes::~LightProbes() = default;

void LightProbes::SetProbeData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& coefficients,
                               const dynamic_array<LightProbeOcclusion>& occlusion)
{
    m_Data = data;
    m_BakedCoefficients = coefficients;
    m_BakedLightOcclusion = occlusion;
    // Works on the member copy, so a rejected mesh loses its cells here while the caller's data
    // stays whole.
    CheckLoadedMesh("");
    GetGlobalCallbacks().lightProbesChanged.Invoke();
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int32_t count)
{
    // A zero or negative count empties the array and skips the copy, so the pointer is not read
    // then. The source must not point into m_BakedCoefficients itself, because the resize comes
    // before the copy.
    m_BakedCoefficients.resize_initialized(count > 0 ? size_t(count) : 0);
    if (count > 0)
        std::memcpy(m_BakedCoefficients.data(), coefficients, size_t(count) * sizeof(SphericalHarmonicsL2));
    GetGlobalCallbacks().lightProbesChanged.Invoke();
}

void LightProbes::SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    // No array always detaches; an array is taken only at the probe count.
    if (coefficients != nullptr && coefficients->size() != size_t(GetProbeCount()))
        return;
    // Graphics jobs may still read the previous array.
    SyncAsyncJobsOnCurrentDevice();
    // Only the pointer is kept, so the array must stay alive until another one or null replaces
    // it. Its size was compared with the probe count just above and is not looked at again here.
    m_RealtimeCoefficients = coefficients;
    GetGlobalCallbacks().lightProbesChanged.Invoke();
}

void LightProbes::RebuildProbeSetTable()
{
    // Each entry carries its own offset, so sorting the table moves no probes. The sort is stable:
    // of two entries with equal hashes the earlier one stays first, and that is the one the lookup
    // finds.
    std::stable_sort(m_Data.m_ProbeSets.begin(), m_Data.m_ProbeSets.end(),
                     [](const ProbeSetIndex& a, const ProbeSetIndex& b) { return a.m_Hash < b.m_Hash; });
}

int32_t LightProbes::FindProbeSetFirstProbe(const dynamic_array<ProbeSetIndex>& table, const Hash128& hash)
{
    const ProbeSetIndex* found =
        std::lower_bound(table.begin(), table.end(), hash,
                         [](const ProbeSetIndex& entry, const Hash128& key) { return entry.m_Hash < key; });
    // The search yields the first entry not below the key, which may be a larger one or the end,
    // hence both tests. With hashes written as 10, 20, 20, 30, key 20 gives the second entry's
    // offset, while key 25 lands on 30 and gives -1.
    return found != table.end() && found->m_Hash == hash ? found->m_Offset : -1;
}

void LightProbes::CheckLoadedMesh(const char* pathName)
{
    CoreString problem;
    if (m_Data.IsMeshConsistent(&problem))
        return;
    ORVEX_REPORT(kLogModeError, GetInstanceID(),
                 "Corrupt light probes '%s' in '%s': %s; the probes are sampled as the ambient probe", GetName(),
                 pathName != nullptr ? pathName : "", problem.c_str());
    // Only the cells go; positions, hull rays and coefficients stay, so the probe count is
    // unchanged while the cell count becomes 0.
    m_Data.m_Tetrahedralization.m_Tetrahedra.clear();
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
    // The branch is compiled only for reading transfers, so the other kinds need no
    // GetCachedReader and leave the cells as they are.
    if constexpr (TransferFunction::IsReading())
        CheckLoadedMesh(transfer.GetCachedReader().GetPathName());
    GetGlobalCallbacks().lightProbesChanged.Invoke();
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

LightProbes* GetSceneLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}
