#pragma once

// The work the SubstanceSystem hands to the linking and render steps: the
// packing of a batch of material copies (PackPending), the render of one copy
// (RenderMaterial: true when the copy's textures are to be replaced, the
// images it fetched having been added with SubstanceSystem::AddCurrentImage)
// and the main thread's texture-input service (Update step 4). Until the
// package linker is installed the packer gives every copy the invalid bit
// (nothing can be linked, so a material that renders at load is skipped
// rather than queued again every frame), the render answers false and the
// service does nothing. Tests install fakes.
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
ORVEX_HOOK_PROVIDERS(ProceduralWorkHooks, "the package linker and the render step of the procedural materials (not built)",
                     "serviceTextureInputRequest: the texture inputs of the procedural materials (not built)")
ORVEX_HOOK_MEMBERS(ProceduralWorkHooks, packSubstances, generate, serviceTextureInputRequest)
