#pragma once

// The text type of the path helpers: the engine string (label kMemString
// unless a function keeps its source's label).

#include "Runtime/Core/Utilities/CoreString.h"

typedef CoreString PathString;
