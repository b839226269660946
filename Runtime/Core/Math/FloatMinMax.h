#pragma once

// std::fmin and std::fmax written out, so that they compile to a compare and
// a select instead of a call into the C run time (without finite-math
// options compilers do not expand them). The results are those of the C
// run time for every input: a NaN operand gives the other one, and of two
// equal operands (+0 and -0 among them) the second is returned.

inline float MinNumber(float a, float b)
{
    return a < b || b != b ? a : b;
}

inline float MaxNumber(float a, float b)
{
    return a > b || b != b ? a : b;
}
