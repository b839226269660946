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
