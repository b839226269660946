// The terrain module's registration (kModuleTerrain) and the internal calls
// of OrvexEngine.Terrain and TerrainExtensions (the first terrain table,
// which ends with Tree's calls from TreeBindings.cpp; the second,
// TerrainData's, is TerrainDataBindings.cpp). Its classes
// register from their own files (TerrainData, then Terrain). The
// initialise entry makes the module's interface object (TerrainModule.h),
// which the "terrain" wiring entry puts in the terrain slot; the clean-up
// entry destroys it.
//
// A null or destroyed terrain raises NullReferenceException without a
// message; setters store their value and the terrain's own setters keep
// their rules.
//
// Threading: main thread.

#include "Bindings/TerrainBindings.h"

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/TerrainRendering.h"

using Bindings::GetOwnedRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;

namespace
{
constexpr const char* kBiasMessage = "treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.";

// --- plain fields -----------------------------------------------------------------------------

template<class T, T Terrain::*Field>
T GetField(MonoObject* self)
{
    const Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    return terrain != nullptr ? terrain->*Field : T();
}

template<class T, T Terrain::*Field>
void SetField(MonoObject* self, T value)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->*Field = value;
}

template<bool Terrain::*Field>
void SetFlag(MonoObject* self, uint8_t value)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->*Field = value != 0;
}

template<class T, auto Getter>
T GetWith(MonoObject* self)
{
    const Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    return terrain != nullptr ? T((terrain->*Getter)()) : T();
}

// --- the asset, lightmaps and materials --------------------------------------------------------

MonoObject* Terrain_get_terrainData(MonoObject* self)
{
    const Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    return terrain != nullptr ? Scripting::ScriptingWrapperFor(terrain->GetTerrainData()) : nullptr;
}

void Terrain_set_terrainData(MonoObject* self, MonoObject* data)
{
    Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    if (terrain == nullptr)
        return;
    PPtr<TerrainData> reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFromWrapper(data));
    terrain->SetTerrainData(reference);
}

void Terrain_set_detailObjectDensity(MonoObject* self, float density)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->SetDetailObjectDensity(density);
}

template<int32_t Which>
int32_t Terrain_get_lightmapIndex(MonoObject* self)
{
    const Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    if (terrain == nullptr)
        return 0;
    return Which == 0 ? terrain->GetLightmapIndex() : terrain->GetLightmapIndexDynamic();
}

template<int32_t Which>
void Terrain_set_lightmapIndex(MonoObject* self, int32_t index)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->SetLightmapIndex(index, Which);
}

template<int32_t Which>
void Terrain_get_lightmapScaleOffset(MonoObject* self, Vector4f* out)
{
    if (const Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        WriteStruct(Which == 0 ? terrain->GetLightmapScaleOffset() : terrain->GetLightmapScaleOffsetDynamic(), out);
}

template<int32_t Which>
void Terrain_set_lightmapScaleOffset(MonoObject* self, const Vector4f* in)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->SetLightmapScaleOffset(ReadStruct(in), Which);
}

void Terrain_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* list)
{
    const Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    if (terrain == nullptr)
        return;
    dynamic_array<ReflectionProbeBlendInfo> found(kMemTempAlloc);
    terrain->FindClosestReflectionProbes(found);
    Bindings::FillReflectionProbeBlendList(list, found.data(), uint32_t(found.size()));
}

void Terrain_set_materialType(MonoObject* self, int32_t type)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->SetMaterialType(type);
}

MonoObject* Terrain_get_materialTemplate(MonoObject* self)
{
    const Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    return terrain != nullptr ? Scripting::ScriptingWrapperFor(terrain->GetMaterialTemplate()) : nullptr;
}

void Terrain_set_materialTemplate(MonoObject* self, MonoObject* material)
{
    Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    if (terrain == nullptr)
        return;
    PPtr<Material> reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFromWrapper(material));
    terrain->SetMaterialTemplate(reference);
}

void Terrain_get_legacySpecular(MonoObject* self, ColorRGBAf* out)
{
    const Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    if (terrain == nullptr)
        return;
    const ColorRGBA32 packed = terrain->GetLegacySpecular();
    WriteStruct(ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f), out);
}

void Terrain_set_legacySpecular(MonoObject* self, const ColorRGBAf* in)
{
    Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    if (terrain == nullptr)
        return;
    const ColorRGBAf color = ReadStruct(in);
    const auto toByte = [](float value)
    {
        const float scaled = value * 255.0f + 0.5f;
        return uint8_t(scaled >= 255.0f ? 255 : (scaled > 0.0f ? int32_t(scaled) : 0));
    };
    terrain->SetLegacySpecular(ColorRGBA32(toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a)));
}

void Terrain_set_legacyShininess(MonoObject* self, float shininess)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->SetLegacyShininess(shininess);
}

// --- heights, trees and neighbours ---------------------------------------------------------------

float Terrain_SampleHeight(MonoObject* self, const Vector3f* position)
{
    const Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    return terrain != nullptr ? terrain->SampleHeight(ReadStruct(position)) : 0.0f;
}

void Terrain_ApplyDelayedHeightmapModification(MonoObject* self)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->ApplyDelayedHeightmapModification();
}

void Terrain_AddTreeInstance(MonoObject* self, const TreeInstance* tree)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->AddTreeInstance(ReadStruct(tree));
}

void Terrain_SetNeighbors(MonoObject* self, MonoObject* left, MonoObject* top, MonoObject* right, MonoObject* bottom)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->SetNeighbors(NativeObjectOf<Terrain>(left), NativeObjectOf<Terrain>(top),
                              NativeObjectOf<Terrain>(right), NativeObjectOf<Terrain>(bottom));
}

void Terrain_set_treeLODBiasMultiplier(MonoObject* self, float value)
{
    Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    if (terrain == nullptr)
        return;
    if (value <= 0.0f)
    {
        ORVEX_REPORT(kLogModeWarning, terrain->GetInstanceID(), "%s", kBiasMessage);
        value = 0.001f;
    }
    terrain->SetTreeLODBiasMultiplier(value);
}

void Terrain_set_editorRenderFlags(MonoObject* self, int32_t flags)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->SetEditorRenderFlags(flags);
}

void Terrain_GetPosition(MonoObject* self, Vector3f* out)
{
    if (const Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        WriteStruct(terrain->GetPosition(), out);
}

void Terrain_Flush(MonoObject* self)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        DropAllRendererSets(*terrain);
}

void Terrain_RemoveTrees(MonoObject* self, const Vector2f* position, float radius, int32_t prototypeIndex)
{
    if (Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->RemoveTrees(ReadStruct(position), radius, prototypeIndex);
}

// --- the splat property block ------------------------------------------------------------------

void Terrain_SetSplatMaterialPropertyBlock(MonoObject* self, MonoObject* block)
{
    Terrain* terrain = NativeObjectOrRaise<Terrain>(self);
    if (terrain == nullptr)
        return;
    terrain->SetSplatMaterialPropertyBlock(
        block != nullptr ? static_cast<const ShaderPropertySheet*>(Bindings::GetNativePointer(block)) : nullptr);
}

void Terrain_Internal_GetSplatMaterialPropertyBlock(MonoObject* self, MonoObject* destination)
{
    ShaderPropertySheet* sheet = GetOwnedRef<ShaderPropertySheet>(destination);
    if (sheet == nullptr)
        return;
    if (const Terrain* terrain = NativeObjectOrRaise<Terrain>(self))
        terrain->GetSplatMaterialPropertyBlock(*sheet);
}

// --- the active terrains -----------------------------------------------------------------------

MonoObject* Terrain_get_activeTerrain()
{
    TerrainModuleInterface* module = GetTerrainModuleInterface();
    return module != nullptr ? Scripting::ScriptingWrapperFor(module->GetActiveTerrain()) : nullptr;
}

MonoArray* Terrain_get_activeTerrains()
{
    MonoClass* terrainClass = GetTerrainScriptingClasses().terrain;
    if (terrainClass == nullptr)
        return nullptr;
    TerrainModuleInterface* module = GetTerrainModuleInterface();
    const uintptr_t count = module != nullptr ? module->GetActiveTerrains().size() : 0;
    MonoArray* array = Scripting::NewArray(terrainClass, count);
    for (uintptr_t i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(array, i, Scripting::ScriptingWrapperFor(module->GetActiveTerrains()[i]));
    return array;
}

MonoObject* Terrain_CreateTerrainGameObject(MonoObject* data)
{
    TerrainModuleInterface* module = GetTerrainModuleInterface();
    if (module == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(module->CreateTerrainGameObject(NativeObjectOf<TerrainData>(data)));
}

// Nothing happens, and the terrain is not looked at, without realtime GI.
void TerrainExtensions_UpdateGIMaterialsForTerrain(MonoObject* terrain, const Vector4f* uvBounds)
{
    if (GIModuleInterface* gi = GetGIModuleInterface())
        gi->UpdateGIMaterialsForTerrain(terrain != nullptr ? Scripting::GetInstanceIDFromWrapper(terrain) : 0,
                                        ReadStruct(uvBounds));
}

void RegisterTerrainTable()
{
    using T = Terrain;
    const BindingEntry terrain[] = {
        {"GetTerrainDataInternal", BindingFunction(&Terrain_get_terrainData)},
        {"get_terrainData", BindingFunction(&Terrain_get_terrainData)},
        {"set_terrainData", BindingFunction(&Terrain_set_terrainData)},
        {"get_treeDistance", BindingFunction(&GetField<float, &T::m_TreeDistance>)},
        {"set_treeDistance", BindingFunction(&SetField<float, &T::m_TreeDistance>)},
        {"get_treeBillboardDistance", BindingFunction(&GetField<float, &T::m_TreeBillboardDistance>)},
        {"set_treeBillboardDistance", BindingFunction(&SetField<float, &T::m_TreeBillboardDistance>)},
        {"get_treeCrossFadeLength", BindingFunction(&GetField<float, &T::m_TreeCrossFadeLength>)},
        {"set_treeCrossFadeLength", BindingFunction(&SetField<float, &T::m_TreeCrossFadeLength>)},
        {"get_treeMaximumFullLODCount", BindingFunction(&GetField<int32_t, &T::m_TreeMaximumFullLODCount>)},
        {"set_treeMaximumFullLODCount", BindingFunction(&SetField<int32_t, &T::m_TreeMaximumFullLODCount>)},
        {"get_detailObjectDistance", BindingFunction(&GetField<float, &T::m_DetailObjectDistance>)},
        {"set_detailObjectDistance", BindingFunction(&SetField<float, &T::m_DetailObjectDistance>)},
        {"get_detailObjectDensity", BindingFunction(&GetWith<float, &T::GetDetailObjectDensity>)},
        {"set_detailObjectDensity", BindingFunction(&Terrain_set_detailObjectDensity)},
        {"get_heightmapPixelError", BindingFunction(&GetField<float, &T::m_HeightmapPixelError>)},
        {"set_heightmapPixelError", BindingFunction(&SetField<float, &T::m_HeightmapPixelError>)},
        {"get_heightmapMaximumLOD", BindingFunction(&GetField<int32_t, &T::m_HeightmapMaximumLOD>)},
        {"set_heightmapMaximumLOD", BindingFunction(&SetField<int32_t, &T::m_HeightmapMaximumLOD>)},
        {"get_basemapDistance", BindingFunction(&GetField<float, &T::m_SplatMapDistance>)},
        {"set_basemapDistance", BindingFunction(&SetField<float, &T::m_SplatMapDistance>)},
        {"get_lightmapIndex", BindingFunction(&Terrain_get_lightmapIndex<0>)},
        {"set_lightmapIndex", BindingFunction(&Terrain_set_lightmapIndex<0>)},
        {"get_realtimeLightmapIndex", BindingFunction(&Terrain_get_lightmapIndex<1>)},
        {"set_realtimeLightmapIndex", BindingFunction(&Terrain_set_lightmapIndex<1>)},
        {"INTERNAL_get_lightmapScaleOffset", BindingFunction(&Terrain_get_lightmapScaleOffset<0>)},
        {"INTERNAL_set_lightmapScaleOffset", BindingFunction(&Terrain_set_lightmapScaleOffset<0>)},
        {"INTERNAL_get_realtimeLightmapScaleOffset", BindingFunction(&Terrain_get_lightmapScaleOffset<1>)},
        {"INTERNAL_set_realtimeLightmapScaleOffset", BindingFunction(&Terrain_set_lightmapScaleOffset<1>)},
        {"get_castShadows", BindingFunction(&GetField<bool, &T::m_CastShadows>)},
        {"set_castShadows", BindingFunction(&SetFlag<&T::m_CastShadows>)},
        {"get_reflectionProbeUsage", BindingFunction(&GetField<int32_t, &T::m_ReflectionProbeUsage>)},
        {"set_reflectionProbeUsage", BindingFunction(&SetField<int32_t, &T::m_ReflectionProbeUsage>)},
        {"GetClosestReflectionProbesInternal", BindingFunction(&Terrain_GetClosestReflectionProbesInternal)},
        {"get_materialType", BindingFunction(&GetWith<int32_t, &T::GetMaterialType>)},
        {"set_materialType", BindingFunction(&Terrain_set_materialType)},
        {"get_materialTemplate", BindingFunction(&Terrain_get_materialTemplate)},
        {"set_materialTemplate", BindingFunction(&Terrain_set_materialTemplate)},
        {"INTERNAL_get_legacySpecular", BindingFunction(&Terrain_get_legacySpecular)},
        {"INTERNAL_set_legacySpecular", BindingFunction(&Terrain_set_legacySpecular)},
        {"get_legacyShininess", BindingFunction(&GetWith<float, &T::GetLegacyShininess>)},
        {"set_legacyShininess", BindingFunction(&Terrain_set_legacyShininess)},
        {"get_drawHeightmap", BindingFunction(&GetField<bool, &T::m_DrawHeightmap>)},
        {"set_drawHeightmap", BindingFunction(&SetFlag<&T::m_DrawHeightmap>)},
        {"get_drawTreesAndFoliage", BindingFunction(&GetField<bool, &T::m_DrawTreesAndFoliage>)},
        {"set_drawTreesAndFoliage", BindingFunction(&SetFlag<&T::m_DrawTreesAndFoliage>)},
        {"INTERNAL_CALL_SampleHeight", BindingFunction(&Terrain_SampleHeight)},
        {"ApplyDelayedHeightmapModification", BindingFunction(&Terrain_ApplyDelayedHeightmapModification)},
        {"INTERNAL_CALL_AddTreeInstance", BindingFunction(&Terrain_AddTreeInstance)},
        {"SetNeighbors", BindingFunction(&Terrain_SetNeighbors)},
        {"get_treeLODBiasMultiplier", BindingFunction(&GetWith<float, &T::GetTreeLODBiasMultiplier>)},
        {"set_treeLODBiasMultiplier", BindingFunction(&Terrain_set_treeLODBiasMultiplier)},
        {"get_collectDetailPatches", BindingFunction(&GetField<bool, &T::m_CollectDetailPatches>)},
        {"set_collectDetailPatches", BindingFunction(&SetFlag<&T::m_CollectDetailPatches>)},
        {"get_editorRenderFlags", BindingFunction(&GetWith<int32_t, &T::GetEditorRenderFlags>)},
        {"set_editorRenderFlags", BindingFunction(&Terrain_set_editorRenderFlags)},
        {"INTERNAL_CALL_GetPosition", BindingFunction(&Terrain_GetPosition)},
        {"Flush", BindingFunction(&Terrain_Flush)},
        {"INTERNAL_CALL_RemoveTrees", BindingFunction(&Terrain_RemoveTrees)},
        {"SetSplatMaterialPropertyBlock", BindingFunction(&Terrain_SetSplatMaterialPropertyBlock)},
        {"Internal_GetSplatMaterialPropertyBlock", BindingFunction(&Terrain_Internal_GetSplatMaterialPropertyBlock)},
        {"get_activeTerrain", BindingFunction(&Terrain_get_activeTerrain)},
        {"get_activeTerrains", BindingFunction(&Terrain_get_activeTerrains)},
        {"CreateTerrainGameObject", BindingFunction(&Terrain_CreateTerrainGameObject)},
    };
    static_assert(sizeof(terrain) / sizeof(terrain[0]) == 64, "the Terrain calls of the first table");
    RegisterBindings("OrvexEngine.Terrain", terrain);
    const BindingEntry extensions[] = {
        {"INTERNAL_CALL_UpdateGIMaterialsForTerrain", BindingFunction(&TerrainExtensions_UpdateGIMaterialsForTerrain)},
    };
    RegisterBindings("OrvexEngine.TerrainExtensions", extensions);
    RegisterTreeInternalCalls();
}

// The two terrain tables, in their order.
void RegisterTerrainInternalCalls()
{
    RegisterTerrainTable();
    RegisterTerrainDataInternalCalls();
}

ModuleEntryPoints TerrainEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterTerrainInternalCalls;
    entries.initialize = &CreateTerrainModule;
    entries.cleanup = &DestroyTerrainModule;
    return entries;
}

const ModuleRegistration s_TerrainModule(kModuleTerrain, TerrainEntryPoints());
} // namespace
