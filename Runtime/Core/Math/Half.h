#pragma once

// Conversion between 32-bit floats and 16-bit half floats (IEEE binary16),
// table driven. The tables are built by static initialization and by a
// start-up registration entry, and are read-only afterwards.
//
// FloatToHalf reports overflow through a replaceable signal
// (SetFloatOverflowSignal, CoreHooks.h).

#include <cstdint>

#include "Runtime/Core/CoreHooks.h"

typedef uint16_t Half;

uint32_t HalfToFloat(Half h);                     // float bits, computed
uint32_t HalfToFloatTable(Half h);                // float bits, one table lookup
Half FloatToHalf(uint32_t floatBits);             // rounding, ties away from zero
Half FloatToHalfRoundingFast(uint32_t floatBits); // exponent table, FloatToHalf outside it
Half FloatToHalfFast(uint32_t floatBits);         // truncating, two tables

float HalfToFloatValue(Half h);
Half FloatValueToHalf(float f);
// The truncating conversion of a float value (FloatToHalfFast): 65520
// stays finite (0x7BFF), values below 2^-24 become zero.
Half FloatToHalfTruncating(float f);

void InitializeHalfTables();
void BuildFloatToHalfFastTables();

// Raises the overflow signal of FloatToHalf (CoreHooks.h: SetFloatOverflowSignal).
void SignalFloatOverflow();
