/*
 * Finds the entry for a property name by binary search, so `references` must stay sorted; `found`
 * tells whether an entry matched, whatever its reference then resolves to.
 */
#include "Runtime/Animation/Director/ExposedPropertyResolver.h"

#include <algorithm>

Object* ExposedPropertyResolver::ResolveReferenceInternal(uint32_t propertyName, bool& found) const
{
    const ExposedReference* begin = references.begin();
    const ExposedReference* end = references.end();
    const ExposedReference* at =
        std::lower_bound(begin, end, propertyName,
                         [](const ExposedReference& entry, uint32_t name) { return entry.propertyName < name; });
    found = at != end && at->propertyName == propertyName;
    return found ? at->object.Resolve() : nullptr;
}
