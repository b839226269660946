#pragma once

// The table through which playables find the scene objects their assets
// name by property: {property name identifier, object reference} pairs,
// sorted by identifier, searched by lower bound.
//
// Threading: main thread (resolving reads objects).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

struct ExposedReference
{
    uint32_t propertyName;
    PPtr<Object> object;
};

struct ExposedPropertyResolver
{
    dynamic_array<ExposedReference> references{kMemDirector};

    // The object stored for `propertyName` (found set), else null (found
    // clear).
    Object* ResolveReferenceInternal(uint32_t propertyName, bool& found) const;
};
