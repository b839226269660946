#pragma once

// The fast emissive-colour update of one material of a system: its emission
// made dynamic in the system's material workspace and set to the colour
// (made linear per channel, alpha kept, whatever the colour space), then
// the emissive buffer initialised again from the system's emissive image.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/Hash128.h"

struct RadiosityData;

// False for a null record, a record without material data or whose material
// buffers cannot be made, or when the kit refuses a step.
bool SetSystemEmissiveColour(const Hash128& materialId, RadiosityData* record, const ColorRGBAf& colour);
