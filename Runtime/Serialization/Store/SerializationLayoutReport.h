#pragma once

// The error logged when reading an object consumed a different number of
// bytes than its file stored for it.

#include <cstdint>

class Object;

// `object` (may be null) lets a script behaviour name its script.
void ReportSerializationLayoutMismatch(int32_t persistentTypeID, int64_t bytesRead, int64_t expectedBytes,
                                       Object* object);
