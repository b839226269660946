#pragma once

// The work the SubstanceSystem hands to the linking and render steps: the
// packing of a batch of material copies (PackPending), the render of one copy
// (RenderMaterial: true when the copy's textures are to be replaced, the
// images it fetched having been added with SubstanceSystem::AddCurrentImage)
// and the main thread's texture-input service (Update step 4). The defaults
// are the real ones (PackSubstances, ProceduralMaterialData::Generate,
// ServeProceduralTextureInput); tests install fakes.
//
// Threading: packSubstances and generate on the system's worker;
// serviceTextureInputRequest on the main thread.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/HookMembers.h"

class ImageReference;
class ProceduralMaterialData;

struct ProceduralWorkHooks
{
    void (*packSubstances)(std::vector<ProceduralMaterialData*>& copies) = nullptr;
    bool (*generate)(ProceduralMaterialData& copy) = nullptr;
    // Fills `image` with the texture's pixels for the material; false leaves
    // the system to clear it to opaque red.
    bool (*serviceTextureInputRequest)(int32_t material, int32_t texture, ImageReference& image) = nullptr;
};

// Null members restore their defaults; null restores all.
void SetProceduralWorkHooks(const ProceduralWorkHooks* hooks);
const ProceduralWorkHooks& GetProceduralWorkHooks();
ORVEX_HOOK_PROVIDERS(ProceduralWorkHooks, "the package linker, render step and texture-input service (orvex_procedural)")
ORVEX_HOOK_MEMBERS(ProceduralWorkHooks, packSubstances, generate, serviceTextureInputRequest)
