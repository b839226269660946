// RectTransform objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: the
// rectangle of a transform without a father (an empty rectangle at the
// origin) is, for finite values, the size delta around the pivot (the
// rectangle is in the transform's own space); the transform written back
// reads again to the same writing.

#include <cmath>

#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
bool Finite(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

void CheckKept(RectTransform& transform)
{
    const Rectf rect = transform.GetRect();
    const Vector2f size = transform.GetSizeDelta(), pivot = transform.GetPivot();
    if (!Finite(size) || !Finite(pivot) || !Finite(transform.GetAnchoredPosition()) ||
        !Finite(transform.GetAnchorMin()) || !Finite(transform.GetAnchorMax()))
        return;
    FUZZ_CHECK(rect.width == size.x && rect.height == size.y);
    FUZZ_CHECK(rect.x == -pivot.x * size.x && rect.y == -pivot.y * size.y);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(RectTransform, CheckKept)

// The seeds: mode byte, then the stored RectTransform with values of its own for each
// reader, and a default one.
void SeedRectTransform(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<RectTransform> rect;
    rect.object->SetAnchorMin(Vector2f(0.25f, 0.0f));
    rect.object->SetAnchorMax(Vector2f(0.75f, 1.0f));
    rect.object->SetAnchoredPosition(Vector2f(12.0f, -4.0f));
    rect.object->SetSizeDelta(Vector2f(100.0f, 30.0f));
    rect.object->SetPivot(Vector2f(0.5f, 0.0f));
    fuzzobjects::SeedEachReader(folder, "rect_transform", "laid-out", *rect.object);
    fuzzobjects::TypedObjectHolder<RectTransform> plainRect;
    FuzzSeed(folder, "rect_transform", "default", FuzzWith(0, fuzzobjects::Write(*plainRect.object)));
}
FUZZ_SEEDS(SeedRectTransform)
