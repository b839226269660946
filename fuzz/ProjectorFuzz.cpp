// Projector objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data, after the
// load-time consistency check: a perspective near plane is at least 0.01
// and the far plane not before it, the field of view, aspect and
// orthographic size are 1e-8 or more away from 0 (or not a number), the
// render manager holds no projector read without a game object, and the
// projector written back reads again to the same writing.

#include <cmath>

#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/RenderManager.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
bool AwayFromZero(float value)
{
    return std::isnan(value) || std::fabs(value) >= 1e-8f;
}

void CheckKept(Projector& projector)
{
    projector.CheckConsistency();
    if (!projector.GetOrthographic())
    {
        FUZZ_CHECK(projector.GetNearClipPlane() >= 0.01f);
        FUZZ_CHECK(projector.GetFarClipPlane() >= projector.GetNearClipPlane());
    }
    FUZZ_CHECK(AwayFromZero(projector.GetFieldOfView()));
    FUZZ_CHECK(AwayFromZero(projector.GetAspectRatio()));
    FUZZ_CHECK(AwayFromZero(projector.GetOrthographicSize()));
    FUZZ_CHECK(GetRenderManager().GetProjectors().empty());
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(Projector, CheckKept)

// projector: mode byte, then a stored Projector (orthographic, ignored
// layers set) for each reader, one with both planes at 0 and one with a
// field of view of 0.
void SeedProjector(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<Projector> projector;
    projector.object->Reset();
    projector.object->SetOrthographic(true);
    projector.object->SetOrthographicSize(4.0f);
    projector.object->SetIgnoreLayers(0x30u);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*projector.object);
    FuzzSeedEachMode(folder, "projector", "orthographic", stored);
    fuzzobjects::TypedObjectHolder<Projector> flat;
    flat.object->Reset();
    // The planes (0.1, 100) and the field of view (60) as stored by default.
    std::vector<uint8_t> planes = fuzzobjects::Write(*flat.object);
    const float defaults[3] = {0.1f, 100.0f, 60.0f};
    size_t at = 0;
    while (at + sizeof(defaults) <= planes.size() && std::memcmp(&planes[at], defaults, sizeof(defaults)) != 0)
        at += 4;
    if (at + sizeof(defaults) > planes.size())
        return;
    std::vector<uint8_t> narrow = planes;
    const float zero[2] = {0.0f, 0.0f};
    std::memcpy(&planes[at], zero, sizeof(zero));
    FuzzSeed(folder, "projector", "zero-planes", FuzzWith(0, planes));
    std::memcpy(&narrow[at + 8], zero, sizeof(float));
    FuzzSeed(folder, "projector", "zero-field-of-view", FuzzWith(0, narrow));
}
FUZZ_SEEDS(SeedProjector)
