#pragma once

// The output records of a procedural material: one per texture of its
// "m_Textures", bound from the textures (ProceduralMaterial::BindTextureSlots),
// reshaped into channel-shuffled outputs when the package is linked
// (ProceduralMaterialData::ShuffleOutputs, with the linker's UID changes
// through OnLinkerUIDChanged), chosen for each render
// (ProceduralMaterialData::SelectOutputs) and handed back to the textures
// (ProceduralMaterialData::StoreOutputsInTextures). The members are declared
// with their classes in ProceduralMaterial.h.
//
// Threading: binding and storing on the main thread; shuffling, UID changes
// and selection on the worker, on a data copy.

#include <cstdint>

class ProceduralMaterialData;

// The copy being added to the current link, whose records and inputs the
// linker's UID changes go to (a process-wide slot, the worker's only).
void SetCurrentPackingMaterial(ProceduralMaterialData* copy);
ProceduralMaterialData* GetCurrentPackingMaterial();

// Linker callback: kind 0 an output's package UID old now has the linked UID
// new; kind 1 the input whose internal identifier is old is linked as new.
void OnLinkerUIDChanged(unsigned int kind, unsigned int oldUID, unsigned int newUID);

// The kit format an engine texture format is rendered in.
unsigned int KitFormatFromEngineFormat(int32_t engineFormat);
