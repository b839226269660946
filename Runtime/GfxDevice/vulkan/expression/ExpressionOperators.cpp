// Element-wise evaluation of the binary operators and the unary NOT and NEG.
//
// One ApplyElementwise instance per (operator, compute type, left type, right
// type): the type tests run once per node evaluation in the Select* switches,
// and the component loop of an instance converts and combines with no test.
// Component i of the result combines left component min(i, left count - 1)
// with right component min(i, right count - 1), so a scalar is repeated and a
// shorter vector repeats its last component. Float arithmetic runs in double
// precision and rounds to single, which gives the single-precision result.
// Integer arithmetic wraps; an integer division by zero gives 0 and
// INT_MIN / -1 gives INT_MIN, where the processor would trap.

#include <cstdint>

#include "Runtime/GfxDevice/vulkan/expression/ExpressionNodes.h"

namespace
{
// The compute type of AND and OR: the truth of each component.
constexpr int32_t kTruth = 0;

template<int32_t Type>
struct Component;

template<>
struct Component<kExpressionTypeBool>
{
    static uint8_t Read(const ExpressionValue& v, uint32_t i) { return v.GetBool(i); }
};
template<>
struct Component<kExpressionTypeInt>
{
    static int32_t Read(const ExpressionValue& v, uint32_t i) { return v.GetInt(i); }
};
template<>
struct Component<kExpressionTypeFloat>
{
    static float Read(const ExpressionValue& v, uint32_t i) { return v.GetFloat(i); }
};

// One component of type From, converted to the compute type.
template<int32_t Compute, int32_t From>
auto Convert(const ExpressionValue& v, uint32_t i)
{
    const auto c = Component<From>::Read(v, i);
    if constexpr (Compute == kTruth)
        return bool(c != 0); // float: +0.0 and -0.0 are false, NaN is true
    else if constexpr (Compute == kExpressionTypeBool)
        return uint8_t(c);
    else if constexpr (Compute == kExpressionTypeInt)
        return int32_t(c);
    else
        return float(c);
}

int32_t DivideInt(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (a == INT32_MIN && b == -1)
        return INT32_MIN;
    return a / b;
}

template<int32_t Op, int32_t Compute>
void Combine(ExpressionValue& out, uint32_t i, auto a, auto b)
{
    if constexpr (Op == kExpressionOpAnd)
        out.SetBool(i, a && b);
    else if constexpr (Op == kExpressionOpOr)
        out.SetBool(i, a || b);
    else if constexpr (Op <= kExpressionOpGreaterEqual)
    {
        // Comparisons: floats in double precision (the same outcome); NaN is
        // unordered, so only NEQUALS holds.
        if constexpr (Compute == kExpressionTypeFloat)
        {
            const double x = a, y = b;
            if constexpr (Op == kExpressionOpEquals)
                out.SetBool(i, x == y);
            else if constexpr (Op == kExpressionOpNotEquals)
                out.SetBool(i, x != y);
            else if constexpr (Op == kExpressionOpLess)
                out.SetBool(i, x < y);
            else if constexpr (Op == kExpressionOpLessEqual)
                out.SetBool(i, x <= y);
            else if constexpr (Op == kExpressionOpGreater)
                out.SetBool(i, x > y);
            else
                out.SetBool(i, x >= y);
        }
        else
        {
            if constexpr (Op == kExpressionOpEquals)
                out.SetBool(i, a == b);
            else if constexpr (Op == kExpressionOpNotEquals)
                out.SetBool(i, a != b);
            else if constexpr (Op == kExpressionOpLess)
                out.SetBool(i, a < b);
            else if constexpr (Op == kExpressionOpLessEqual)
                out.SetBool(i, a <= b);
            else if constexpr (Op == kExpressionOpGreater)
                out.SetBool(i, a > b);
            else
                out.SetBool(i, a >= b);
        }
    }
    else if constexpr (Compute == kExpressionTypeInt)
    {
        const uint32_t x = uint32_t(a), y = uint32_t(b);
        if constexpr (Op == kExpressionOpPlus)
            out.SetInt(i, int32_t(x + y));
        else if constexpr (Op == kExpressionOpMinus)
            out.SetInt(i, int32_t(x - y));
        else if constexpr (Op == kExpressionOpMul)
            out.SetInt(i, int32_t(x * y));
        else
            out.SetInt(i, DivideInt(a, b));
    }
    else
    {
        const double x = a, y = b;
        if constexpr (Op == kExpressionOpPlus)
            out.SetFloat(i, float(x + y));
        else if constexpr (Op == kExpressionOpMinus)
            out.SetFloat(i, float(x - y));
        else if constexpr (Op == kExpressionOpMul)
            out.SetFloat(i, float(x * y));
        else
            out.SetFloat(i, float(x / y));
    }
}

template<int32_t Op, int32_t Compute, int32_t Left, int32_t Right>
void ApplyElementwise(const ExpressionValue& l, const ExpressionValue& r, ExpressionValue& result, uint32_t n)
{
    ExpressionValue out;
    out.baseType = Op <= kExpressionOpGreaterEqual ? int32_t(kExpressionTypeBool) : Compute;
    out.count = n;
    if (l.count != 0)
    {
        const uint32_t lastL = l.count - 1;
        const uint32_t lastR = r.count == 0 ? 0 : r.count - 1;
        for (uint32_t i = 0; i < n; ++i)
            Combine<Op, Compute>(out, i, Convert<Compute, Left>(l, i < lastL ? i : lastL),
                                 Convert<Compute, Right>(r, i < lastR ? i : lastR));
    }
    result = out;
}

template<int32_t Op, int32_t Compute, int32_t Left>
void SelectByRightType(const ExpressionValue& l, const ExpressionValue& r, ExpressionValue& result, uint32_t n)
{
    switch (r.baseType)
    {
        case kExpressionTypeBool: return ApplyElementwise<Op, Compute, Left, kExpressionTypeBool>(l, r, result, n);
        case kExpressionTypeInt: return ApplyElementwise<Op, Compute, Left, kExpressionTypeInt>(l, r, result, n);
        case kExpressionTypeFloat: return ApplyElementwise<Op, Compute, Left, kExpressionTypeFloat>(l, r, result, n);
        default: result = l; return;
    }
}

template<int32_t Op, int32_t Compute>
void SelectByLeftType(const ExpressionValue& l, const ExpressionValue& r, ExpressionValue& result, uint32_t n)
{
    switch (l.baseType)
    {
        case kExpressionTypeBool: return SelectByRightType<Op, Compute, kExpressionTypeBool>(l, r, result, n);
        case kExpressionTypeInt: return SelectByRightType<Op, Compute, kExpressionTypeInt>(l, r, result, n);
        case kExpressionTypeFloat: return SelectByRightType<Op, Compute, kExpressionTypeFloat>(l, r, result, n);
        default: result = l; return;
    }
}

uint32_t ResultCount(const ExpressionValue& l, const ExpressionValue& r)
{
    return l.count > r.count ? l.count : r.count;
}

template<int32_t Op>
void SelectComparisonComputeType(const ExpressionValue& l, const ExpressionValue& r, ExpressionValue& result)
{
    const uint32_t n = ResultCount(l, r);
    switch (l.baseType > r.baseType ? l.baseType : r.baseType)
    {
        case kExpressionTypeBool: return SelectByLeftType<Op, kExpressionTypeBool>(l, r, result, n);
        case kExpressionTypeInt: return SelectByLeftType<Op, kExpressionTypeInt>(l, r, result, n);
        case kExpressionTypeFloat: return SelectByLeftType<Op, kExpressionTypeFloat>(l, r, result, n);
        default: result = l; return;
    }
}

template<int32_t Op>
void SelectArithmeticComputeType(const ExpressionValue& l, const ExpressionValue& r, ExpressionValue& result)
{
    const uint32_t n = ResultCount(l, r);
    switch (l.baseType > r.baseType ? l.baseType : r.baseType)
    {
        case kExpressionTypeInt: return SelectByLeftType<Op, kExpressionTypeInt>(l, r, result, n);
        case kExpressionTypeFloat: return SelectByLeftType<Op, kExpressionTypeFloat>(l, r, result, n);
        default: result = l; return; // bool with bool, or none: the left operand unchanged
    }
}

void ApplyNot(const ExpressionValue& v, ExpressionValue& result)
{
    ExpressionValue out;
    out.baseType = kExpressionTypeBool;
    out.count = v.count;
    switch (v.baseType)
    {
        case kExpressionTypeBool:
            for (uint32_t i = 0; i < v.count; ++i)
                out.SetBool(i, v.GetBool(i) == 0);
            break;
        case kExpressionTypeInt:
            for (uint32_t i = 0; i < v.count; ++i)
                out.SetBool(i, v.GetInt(i) == 0);
            break;
        case kExpressionTypeFloat:
            for (uint32_t i = 0; i < v.count; ++i)
                out.SetBool(i, v.GetFloat(i) == 0.0f);
            break;
        default: result = v; return;
    }
    result = out;
}

void ApplyNeg(const ExpressionValue& v, ExpressionValue& result)
{
    ExpressionValue out;
    out.baseType = v.baseType;
    out.count = v.count;
    switch (v.baseType)
    {
        case kExpressionTypeInt:
            for (uint32_t i = 0; i < v.count; ++i)
                out.slots[i] = 0u - v.slots[i];
            break;
        case kExpressionTypeFloat:
            for (uint32_t i = 0; i < v.count; ++i)
                out.slots[i] = v.slots[i] ^ 0x80000000u; // the sign bit, NaN payload kept
            break;
        default: result = v; return; // a bool or none is unchanged
    }
    result = out;
}
} // namespace

void BinaryOpNode::Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const
{
    // Both operands always, AND and OR included.
    ExpressionValue l, r;
    m_Left->Evaluate(l, variables);
    m_Right->Evaluate(r, variables);
    switch (m_Operator)
    {
        case kExpressionOpAnd: return SelectByLeftType<kExpressionOpAnd, kTruth>(l, r, result, ResultCount(l, r));
        case kExpressionOpOr: return SelectByLeftType<kExpressionOpOr, kTruth>(l, r, result, ResultCount(l, r));
        case kExpressionOpEquals: return SelectComparisonComputeType<kExpressionOpEquals>(l, r, result);
        case kExpressionOpNotEquals: return SelectComparisonComputeType<kExpressionOpNotEquals>(l, r, result);
        case kExpressionOpLess: return SelectComparisonComputeType<kExpressionOpLess>(l, r, result);
        case kExpressionOpLessEqual: return SelectComparisonComputeType<kExpressionOpLessEqual>(l, r, result);
        case kExpressionOpGreater: return SelectComparisonComputeType<kExpressionOpGreater>(l, r, result);
        case kExpressionOpGreaterEqual: return SelectComparisonComputeType<kExpressionOpGreaterEqual>(l, r, result);
        case kExpressionOpPlus: return SelectArithmeticComputeType<kExpressionOpPlus>(l, r, result);
        case kExpressionOpMinus: return SelectArithmeticComputeType<kExpressionOpMinus>(l, r, result);
        case kExpressionOpMul: return SelectArithmeticComputeType<kExpressionOpMul>(l, r, result);
        case kExpressionOpDiv: return SelectArithmeticComputeType<kExpressionOpDiv>(l, r, result);
        default:
            result.baseType = kExpressionTypeNone;
            result.count = 0;
            return;
    }
}

void UnaryOpNode::Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const
{
    ExpressionValue v;
    m_Operand->Evaluate(v, variables);
    if (m_Operator == kExpressionOpNot)
        ApplyNot(v, result);
    else if (m_Operator == kExpressionOpNeg)
        ApplyNeg(v, result);
    else
        result = v;
}
