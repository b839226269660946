#include "Runtime/Text/TextMeshGeneratorCache.h"

#include "Runtime/Core/Utilities/DynamicArray.h"

namespace
{
dynamic_array<TextMeshGenerator*>& Generators()
{
    static dynamic_array<TextMeshGenerator*> generators(kMemFont);
    return generators;
}
} // namespace

TextMeshGenerator* GetTextMeshGenerator(const TextGeneratorRequest&)
{
    return nullptr;
}

void TrimTextMeshGeneratorCache()
{
    // Nothing is generated yet, so nothing ages out.
    (void)Generators();
}

void ClearTextMeshGeneratorCache()
{
    Generators().clear();
}

int32_t GetTextMeshGeneratorCount()
{
    return int32_t(Generators().size());
}
