#pragma once

// The fixture material of the procedural text targets: inputs of every value
// kind (a clamped float, a boolean, a colour, two integers, the size and seed
// inputs, an image), some with labels, made without an archive and in the
// 'BakeAndDiscard' behaviour so that applying values queues no render.

#include <cstring>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace proceduralfuzz
{
inline SubstanceInput FixtureInput(const char* name, const char* label, int32_t type, int32_t internalType,
                                   float value)
{
    SubstanceInput input;
    input.name = name;
    input.label = label;
    input.type = type;
    input.internalType = internalType;
    for (float& scalar : input.value.scalar)
        scalar = value;
    return input;
}

inline void FillFixtureMaterial(ProceduralMaterial& material)
{
    material.SetName("Fixture");
    material.SetLoadingBehavior(kProceduralLoadingGenerate);
    material.SetFlags(0);
    std::vector<SubstanceInput>& inputs = material.GetData().inputs;
    inputs.clear();
    inputs.push_back(FixtureInput("a", "Amount", kProceduralFloat, kSubstanceInputFloat, 0.7f));
    inputs.back().flags = kSubstanceInputClamp;
    inputs.back().minimum = -1.0f;
    inputs.back().maximum = 2.0f;
    inputs.push_back(FixtureInput("b", "Enabled", kProceduralBoolean, kSubstanceInputInteger, 1.0f));
    inputs.push_back(FixtureInput("tint", "", 4, kSubstanceInputFloat4, 0.5f));
    inputs.push_back(FixtureInput("cells", "", 5, kSubstanceInputInteger2, 3.0f));
    inputs.back().flags = kSubstanceInputClamp;
    inputs.back().minimum = 1.0f;
    inputs.back().maximum = 16.0f;
    inputs.push_back(FixtureInput("$outputsize", "Size", 5, kSubstanceInputInteger2, 8.0f));
    inputs.push_back(FixtureInput("$randomseed", "", 6, kSubstanceInputInteger, 0.0f));
    inputs.push_back(FixtureInput("image", "", kProceduralTexture, kSubstanceInputImage, 0.0f));
}
// Runs the system's queued work to its end (its own wait loop).
inline void FinishQueuedWork()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForQueue();
}
} // namespace proceduralfuzz
