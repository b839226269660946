// Render settings read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the settings' own type tree; bit 1: swapped
// byte order); the rest is the stored data. Whatever the data: the kept
// settings have their load-time clamps (reflection bounces 1..5, resolution
// at least 2), and the settings written back read again to the same
// writing.

#include <vector>

#include "Runtime/Lighting/RenderSettings.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
TypeTree* s_Tree = nullptr;

void CheckKept(const RenderSettings& settings)
{
    FUZZ_CHECK(settings.GetReflectionBounces() >= 1 && settings.GetReflectionBounces() <= 5);
    FUZZ_CHECK(settings.GetDefaultReflectionResolution() >= 2);
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), s_Tree = fuzzobjects::MakeClassTypeTree<RenderSettings>()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    fuzzobjects::ReadCheckAndRewrite<RenderSettings>(*s_Tree, stored, mode, CheckKept);
    return 0;
}
