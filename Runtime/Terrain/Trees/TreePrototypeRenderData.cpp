/*
 * Turns a tree prototype's prefab into the record its trees are drawn from. A build frees what the
 * record held and resets it, then takes the LOD path when the prefab has a LODGroup and the mesh
 * path otherwise. Both paths check the materials first and log a warning on the prefab when they
 * refuse it. The mesh path makes a copy and an imposter of each material, which the destroy call
 * later frees. The prefab scale comes last and touches the bounds only, so the billboard sizes
 * stay those of the unscaled mesh.
 */
#include "Runtime/Terrain/Trees/TreePrototypeRenderData.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace
{
const char* const kNoMaterial = "The tree %s couldn't be instanced because it has no material.";
const char* const kMissingMaterial = "The tree %s couldn't be instanced because one of the materials is missing.";
const char* const kBillboardNotLast =
    "The tree %s couldn't be instanced because billboard can only appear as the last LOD.";
const char* const kOtherRenderer = "The tree %s couldn't be instanced because one of its LODs contains renderer of "
                                   "type other than MeshRenderer and BillboardRenderer.";
const char* const kNoBounds = "The tree %s couldn't be instanced because bounds could not be determined.";
const char* const kNoMeshRenderer = "The tree %s couldn't be instanced because the prefab contains no valid mesh "
                                    "renderer.";
const char* const kNotSoftOcclusion = "The tree %s must use the Nature/Soft Occlusion shader. Otherwise "
                                      "billboarding/lighting will not work correctly.";

// The prefab's name is an argument, never the format.
void Warn(const GameObject& prefab, const char* format)
{
    ORVEX_REPORT(kLogModeWarning, prefab.GetInstanceID(), format, prefab.GetName());
}

// Checks the type before the cast, so an empty slot, a destroyed material and an object of another
// type all come back as null. BuildMeshTree dereferences the result without a test, relying on
// CheckMaterials having passed the same slots.
Material* MaterialAt(const Renderer& renderer, int32_t index)
{
    Object* object = renderer.GetMaterial(index).Resolve();
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic()) ? static_cast<Material*>(object)
                                                                                 : nullptr;
}

bool CheckMaterials(const GameObject& prefab, const Renderer& renderer)
{
    // Needs its own test: the loop below would run zero times and accept a renderer without
    // materials.
    if (renderer.GetMaterialCount() == 0)
    {
        Warn(prefab, kNoMaterial);
        return false;
    }
    for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
        if (MaterialAt(renderer, i) == nullptr)
        {
            Warn(prefab, kMissingMaterial);
            return false;
        }
    return true;
}

// Looks at every renderer of every level before it writes to the record, so a refused group leaves
// the kind at 0. A level without renderers is accepted.
bool BuildLODTree(TreePrototypeRenderRecord& record, const GameObject& prefab, LODGroup& group)
{
    BillboardRenderer* billboard = nullptr;
    const int32_t levels = group.GetLODCount();
    for (int32_t level = 0; level < levels; ++level)
        for (const LODRenderer& entry : group.GetLOD(level).renderers)
        {
            Renderer* renderer = entry.renderer.Resolve();
            if (renderer != nullptr && renderer->IsDerivedFrom(MeshRenderer::GetTypeStatic()))
            {
                if (!CheckMaterials(prefab, *renderer))
                    return false;
            }
            else if (renderer != nullptr && renderer->IsDerivedFrom(BillboardRenderer::GetTypeStatic()))
            {
                // With three levels a billboard may stand in level 2 only; one in level 0 or 1
                // refuses the whole tree. TreeRenderer gives the billboard the bit of the last
                // level and relies on this.
                if (level != levels - 1)
                {
                    Warn(prefab, kBillboardNotLast);
                    return false;
                }
                // Several billboards in the last level are accepted, and the one visited last is
                // kept.
                billboard = static_cast<BillboardRenderer*>(renderer);
            }
            else
            {
                // A null or destroyed renderer entry also ends here and gives the same warning.
                Warn(prefab, kOtherRenderer);
                return false;
            }
        }
    Vector3f minimum, maximum;
    group.CalculateLocalBoundsMinMax(minimum, maximum);
    const Vector3f size = maximum - minimum;
    // A NaN would pass the less-than tests, so finiteness is asked for first. A size of 0 on an
    // axis is accepted.
    if (!(std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z)) || size.x < 0.0f ||
        size.y < 0.0f || size.z < 0.0f)
    {
        Warn(prefab, kNoBounds);
        return false;
    }
    record.kind = kTreePrototypeLOD;
    record.lodGroup = PPtr<LODGroup>(&group);
    record.billboardRenderer = PPtr<BillboardRenderer>(billboard);
    record.boundsCenter = (minimum + maximum) * 0.5f;
    record.boundsExtent = size * 0.5f;
    return true;
}

// The refusals all come before the first push, so the arrays are either empty or hold one element
// per material.
bool BuildMeshTree(TreePrototypeRenderRecord& record, const GameObject& prefab)
{
    const auto* filter = static_cast<const MeshFilter*>(prefab.QueryComponentByType(MeshFilter::GetTypeStatic()));
    auto* renderer = static_cast<Renderer*>(prefab.QueryComponentByType(MeshRenderer::GetTypeStatic()));
    Object* meshObject = filter != nullptr ? filter->GetSharedMesh().Resolve() : nullptr;
    if (meshObject == nullptr || !meshObject->IsDerivedFrom(Mesh::GetTypeStatic()) || renderer == nullptr)
    {
        Warn(prefab, kNoMeshRenderer);
        return false;
    }
    if (!CheckMaterials(prefab, *renderer))
        return false;
    const auto* mesh = static_cast<const Mesh*>(meshObject);
    record.kind = kTreePrototypeMesh;
    record.mesh = PPtr<Mesh>(mesh);

    const int32_t colorName = FastPropertyName("_Color").index;
    const int32_t cutoffName = FastPropertyName("_Cutoff").index;
    const int32_t halfOverCutoffName = FastPropertyName("_HalfOverCutoff").index;
    const int32_t bendName = FastPropertyName("_TerrainEngineBendTree").index;
    const int32_t count = renderer->GetMaterialCount();
    // The four arrays grow by one element each per pass. A missing imposter is stored as null and
    // not skipped, because index i must mean the same material in all of them.
    for (int32_t i = 0; i < count; ++i)
    {
        Material& material = *MaterialAt(*renderer, i);
        ColorRGBAf color(1.0f, 1.0f, 1.0f, 1.0f);
        if (material.HasProperty(colorName))
        {
            const Vector4f value = material.GetColor(colorName);
            color = ColorRGBAf(value.x, value.y, value.z, value.w);
        }
        // A cutoff of 0.5 gives 1, the same as a material without the property; 0.25 gives 2.
        const float halfOverCutoff = material.HasProperty(cutoffName) ? 0.5f / material.GetFloat(cutoffName) : 1.0f;
        record.colors.push_back(color);
        record.halfOverCutoff.push_back(halfOverCutoff);
        record.materials.push_back(PPtr<Material>(Material::CreateFromMaterial(material, kHideAndDontSave)));

        Shader* billboardShader = material.GetShader() != nullptr ? material.GetShader()->GetDependency("BillboardShader")
                                                                  : nullptr;
        Material* imposter = nullptr;
        // Not a refusal: the tree still draws as a mesh and only this imposter stays null.
        if (billboardShader == nullptr)
            Warn(prefab, kNotSoftOcclusion);
        else
        {
            imposter = Material::CreateFromMaterial(material, kHideAndDontSave);
            imposter->SetShader(billboardShader);
            imposter->SetColor(colorName, Vector4f(color.r, color.g, color.b, color.a));
            imposter->SetFloat(halfOverCutoffName, halfOverCutoff);
            // A default matrix is the identity, so the imposter shows the tree unbent.
            imposter->SetMatrix(bendName, Matrix4x4f());
        }
        record.imposterMaterials.push_back(PPtr<Material>(imposter));
    }

    const AABB& bounds = mesh->GetBounds();
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    record.boundsCenter = c;
    record.boundsExtent = e;
    // A centre y of 2 and a half height of 3 give a height of 6 and a top of 5, since the top is
    // measured from the pivot and this mesh reaches 1 below it.
    record.billboardHeight = 2.0f * e.y;
    record.billboardTop = c.y + e.y;
    // The widest reach is taken from the pivot, not from the box centre. A centre x of 0.5 with a
    // half width of 2 reaches 2.5, and if z reaches less the width is 4.75.
    record.billboardWidth = 1.9f * std::max({std::fabs(c.x + e.x), std::fabs(c.x - e.x), std::fabs(c.z + e.z),
                                             std::fabs(c.z - e.z)});
    record.billboardAspect = record.billboardWidth / record.billboardHeight;
    return true;
}
} // namespace

void DestroyTreePrototypeRenderData(TreePrototypeRenderRecord& record)
{
    for (dynamic_array<PPtr<Material>>* list : {&record.materials, &record.imposterMaterials})
    {
        for (const PPtr<Material>& material : *list)
            if (Material* object = material.Resolve())
                DestroyAndFreeObject(object);
        list->clear();
    }
}

bool BuildTreePrototypeRenderData(TreePrototypeRenderRecord& record, const TreePrototype& prototype, bool unscaled)
{
    // Has to come before the reset, which would drop the only references to the owned materials
    // and leave them allocated.
    DestroyTreePrototypeRenderData(record);
    record = TreePrototypeRenderRecord();
    record.bendFactor = prototype.bendFactor;
    GameObject* prefab = prototype.prefab.Resolve();
    if (prefab == nullptr)
        return false;
    record.prefab = prefab->GetInstanceID();
    // A LODGroup decides the path alone: if it is refused, the mesh path is not tried.
    auto* group = static_cast<LODGroup*>(prefab->QueryComponentByType(LODGroup::GetTypeStatic()));
    const bool built = group != nullptr ? BuildLODTree(record, *prefab, *group) : BuildMeshTree(record, *prefab);
    if (!built)
    {
        // A refused record keeps its prefab identifier and bend factor, so test the kind and not
        // those fields.
        DestroyTreePrototypeRenderData(record);
        record.kind = kTreePrototypeUnusable;
        return false;
    }
    if (!unscaled)
    {
        const auto* transform = static_cast<const Transform*>(prefab->QueryTransform());
        if (transform != nullptr)
            record.prefabScale = transform->GetLossyScale();
    }
    // A half height of 3 under a prefab scale of 2 becomes 6 here, while billboardHeight stays 6,
    // the full height before scaling.
    const Vector3f& s = record.prefabScale;
    record.boundsCenter = Vector3f(record.boundsCenter.x * s.x, record.boundsCenter.y * s.y,
                                   record.boundsCenter.z * s.z);
    record.boundsExtent = Vector3f(record.boundsExtent.x * s.x, record.boundsExtent.y * s.y,
                                   record.boundsExtent.z * s.z);
    return true;
}
