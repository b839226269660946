#include "Runtime/GfxDevice/vulkan/expression/ExpressionNodes.h"

#include <cmath>

int FindOrAddVariableName(ExpressionVariableNames& names, const CoreString& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    names.push_back(name);
    return int(names.size() - 1);
}

ExpressionParseContext::ExpressionParseContext(MemoryLabel label) : m_Label(label), m_TreeObjects(label) {}

ExpressionParseContext::~ExpressionParseContext()
{
    for (size_t i = 0; i < m_TreeObjects.size(); ++i)
    {
        ExpressionTreeObject* object = m_TreeObjects[i];
        object->~ExpressionTreeObject();
        FreeWithLabel(object, m_Label);
        m_TreeObjects[i] = nullptr;
    }
}

void* ExpressionParseContext::AllocateObject(size_t size)
{
    return AllocateAlignedWithLabel(size, m_Label, 16, "", 0);
}

void ExpressionParseContext::ReportError(const char* message)
{
    if (m_ErrorText == nullptr)
        return;
    m_ErrorText->Append(message);
    m_ErrorText->Append("\n");
}

void ExpressionParseContext::AppendErrorText(const char* text)
{
    if (m_ErrorText != nullptr)
        m_ErrorText->Append(text);
}

const ExpressionNode* ProgramNode::GetResultStatement() const
{
    const dynamic_array<ExpressionNode*>& statements = m_Statements->GetStatements();
    return statements.empty() ? nullptr : statements[statements.size() - 1];
}

Swizzle::Swizzle(ExpressionParseContext& context, const char* letters) : ExpressionTreeObject(context), indices{}, count(0)
{
    // The scanner delivers one to four of the letters x, y, z, w.
    while (count < 4 && letters[count] != 0)
    {
        const char c = letters[count];
        indices[count] = uint8_t(c == 'w' ? 3 : c - 'x');
        ++count;
    }
}

void ConstantNode::Evaluate(ExpressionValue& result, ExpressionVariableValues&) const
{
    result = m_Value;
}

VariableNode::VariableNode(ExpressionParseContext& context, const char* name)
    : ExpressionNode(context, kExpressionTypeNone, 0), m_Name(name, kMemString), m_Index(0)
{
    m_Index = FindOrAddVariableName(*context.GetVariableNames(), m_Name);
}

void VariableNode::Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const
{
    result = variables[m_Index];
}

AssignmentNode::AssignmentNode(ExpressionParseContext& context, VariableNode* target, ExpressionNode* value,
                               Swizzle* mask)
    : ExpressionNode(context, value->GetBaseType(), mask ? mask->count : value->GetCount()), m_Target(target),
      m_Value(value), m_Mask(mask)
{
}

void AssignmentNode::Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const
{
    ExpressionValue value;
    m_Value->Evaluate(value, variables);
    ExpressionValue& entry = variables[m_Target->GetIndex()];
    if (m_Mask == nullptr)
    {
        entry = value;
    }
    else
    {
        // Slot by slot, without broadcasting; the entry keeps its type and count.
        for (uint32_t i = 0; i < m_Mask->count; ++i)
            entry.slots[m_Mask->indices[i]] = value.slots[i];
    }
    result = entry;
}

void SwizzleNode::Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const
{
    ExpressionValue value;
    m_Operand->Evaluate(value, variables);
    result.baseType = value.baseType;
    result.count = m_Swizzle->count;
    result.Clear();
    for (uint32_t i = 0; i < m_Swizzle->count; ++i)
        result.slots[i] = value.slots[m_Swizzle->indices[i]];
}

namespace
{
int32_t FloatToInt(float f)
{
    // Truncation toward zero; NaN and values outside the 32-bit range give INT_MIN.
    if (f >= -2147483648.0f && f < 2147483648.0f)
        return int32_t(f);
    return INT32_MIN;
}
} // namespace

void CastNode::Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const
{
    ExpressionValue value;
    m_Operand->Evaluate(value, variables);
    ExpressionValue out;
    out.baseType = m_BaseType;
    out.count = 1;
    switch (value.baseType)
    {
        case kExpressionTypeBool:
            if (m_BaseType == kExpressionTypeFloat)
                out.SetFloat(0, value.GetBool(0) ? 1.0f : 0.0f);
            else if (m_BaseType == kExpressionTypeInt)
                out.SetInt(0, value.GetBool(0));
            else
                out.slots[0] = value.GetBool(0);
            break;
        case kExpressionTypeInt:
            if (m_BaseType == kExpressionTypeFloat)
                out.SetFloat(0, float(value.GetInt(0)));
            else if (m_BaseType == kExpressionTypeInt)
                out.SetInt(0, value.GetInt(0));
            else
                out.SetBool(0, value.GetInt(0) != 0);
            break;
        case kExpressionTypeFloat:
            if (m_BaseType == kExpressionTypeFloat)
                out.SetFloat(0, value.GetFloat(0));
            else if (m_BaseType == kExpressionTypeInt)
                out.SetInt(0, FloatToInt(value.GetFloat(0)));
            else
                out.SetBool(0, value.GetFloat(0) != 0.0f);
            break;
        default:
            break; // from none: zero of the cast's type
    }
    result = out;
}

VectorConstructorNode::VectorConstructorNode(ExpressionParseContext& context, int32_t baseType,
                                             ExpressionNode* const* arguments, uint32_t count)
    : ExpressionNode(context, baseType, count), m_Arguments{}
{
    for (uint32_t i = 0; i < count; ++i)
    {
        m_Arguments[i] = arguments[i];
        const int32_t type = arguments[i]->GetBaseType();
        if (type != kExpressionTypeNone && type != baseType)
            context.AppendErrorText("Invalid vector constructor parameter\n");
        if (arguments[i]->GetCount() > 1)
            context.AppendErrorText("Invalid vector constructor parameter; elementcount > 1\n");
    }
}

void VectorConstructorNode::Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const
{
    // The first slot of each argument, copied unchanged (no conversion).
    ExpressionValue out;
    out.baseType = m_BaseType;
    out.count = m_Count;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        ExpressionValue argument;
        m_Arguments[i]->Evaluate(argument, variables);
        out.slots[i] = argument.slots[0];
    }
    result = out;
}

BinaryOpNode::BinaryOpNode(ExpressionParseContext& context, ExpressionNode* left, ExpressionNode* right, int32_t op)
    : ExpressionNode(context, kExpressionTypeNone, 0), m_Left(left), m_Right(right), m_Operator(op)
{
    const int32_t l = left->GetBaseType();
    const int32_t r = right->GetBaseType();
    if (l != kExpressionTypeNone && r != kExpressionTypeNone && l != r)
        context.ReportError("Mismatching base types for binary op");
    m_Count = left->GetCount() > right->GetCount() ? left->GetCount() : right->GetCount();
    const int32_t known = l != kExpressionTypeNone ? l : r;
    if (op == kExpressionOpAnd || op == kExpressionOpOr)
    {
        if (known != kExpressionTypeNone && known != kExpressionTypeBool)
            context.ReportError("Bin op AND requires boolean inputs");
        m_BaseType = kExpressionTypeBool;
    }
    else if (op >= kExpressionOpEquals && op <= kExpressionOpGreaterEqual)
        m_BaseType = kExpressionTypeBool;
    else if (op >= kExpressionOpPlus && op <= kExpressionOpDiv)
        m_BaseType = known;
}

UnaryOpNode::UnaryOpNode(ExpressionParseContext& context, ExpressionNode* operand, int32_t op)
    : ExpressionNode(context, op == kExpressionOpNot ? int32_t(kExpressionTypeBool) : operand->GetBaseType(),
                     operand->GetCount()),
      m_Operand(operand), m_Operator(op)
{
}
