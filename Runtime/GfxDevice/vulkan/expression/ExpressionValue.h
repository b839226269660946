#pragma once

// ExpressionValue: the run-time value of the GPU program expression language,
// a scalar or a vector of up to four components of one base type (bool, int,
// float), 24 bytes, passed around by value.
//
// Packing: every component takes one 32-bit slot, component i in slot i, for
// every base type; a bool component is 0 or 1 in the low byte of its slot
// (the other three bytes zero when the value was made here). Uniform values
// copied in by the Vulkan back end use the same slots, and a mask bit reads the
// first byte of a result, which is the first bool. A value made by an
// operation has every slot past its count cleared, so those read 0; a none
// value (base type 0) has count 0.
//
// The base type codes are also the promotion order: a wider type has the
// larger code.

#include <bit>
#include <cstdint>
#include <cstring>

enum ExpressionBaseType : int32_t
{
    kExpressionTypeNone = 0,
    kExpressionTypeBool = 1,
    kExpressionTypeInt = 2,
    kExpressionTypeFloat = 3,
};

// The operator code a binary or unary operator node holds.
enum ExpressionOperator : int32_t
{
    kExpressionOpAnd = 0,
    kExpressionOpOr = 1,
    kExpressionOpEquals = 2,
    kExpressionOpNotEquals = 3,
    kExpressionOpLess = 4,
    kExpressionOpLessEqual = 5,
    kExpressionOpGreater = 6,
    kExpressionOpGreaterEqual = 7,
    kExpressionOpNot = 8,
    kExpressionOpNeg = 9,
    kExpressionOpPlus = 10,
    kExpressionOpMinus = 11,
    kExpressionOpMul = 12,
    kExpressionOpDiv = 13,
};

struct ExpressionValue
{
    uint32_t slots[4] = {0, 0, 0, 0};
    int32_t baseType = kExpressionTypeNone;
    uint32_t count = 0;

    void Clear() { slots[0] = slots[1] = slots[2] = slots[3] = 0; }

    uint8_t GetBool(uint32_t i) const { return uint8_t(slots[i] & 0xFFu); }
    int32_t GetInt(uint32_t i) const { return int32_t(slots[i]); }
    float GetFloat(uint32_t i) const { return std::bit_cast<float>(slots[i]); }
    void SetBool(uint32_t i, bool v) { slots[i] = v ? 1u : 0u; }
    void SetInt(uint32_t i, int32_t v) { slots[i] = uint32_t(v); }
    void SetFloat(uint32_t i, float v) { slots[i] = std::bit_cast<uint32_t>(v); }

    static ExpressionValue Scalar(int32_t type, uint32_t bits)
    {
        ExpressionValue v;
        v.baseType = type;
        v.count = 1;
        v.slots[0] = bits;
        return v;
    }
};

static_assert(sizeof(ExpressionValue) == 24, "an expression value is 16 bytes of slots, a type and a count");
