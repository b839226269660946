#pragma once

// The node tree of one expression program and the parse context that owns it.
//
// Every object parsing creates (nodes, swizzles, the statement list, the
// program) is allocated under the context's memory label and appends itself
// to the context's tree-object list when constructed; the context frees them
// all in one pass, in creation order, so nodes never own their children and a
// parse that fails half way leaves nothing behind. Node constructors compute
// the static type (base type and component count, used only by the checks
// made while the tree is built) and report static type errors into the
// caller's error text; those errors do not fail the parse.
//
// Evaluation reads the tree and writes only the caller's result and variable
// value table; it allocates nothing and reports nothing. Two evaluations of
// one tree may run at once with separate value tables.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionValue.h"

class ExpressionTreeObject;
class ProgramNode;

typedef dynamic_array<CoreString> ExpressionVariableNames;
typedef dynamic_array<ExpressionValue> ExpressionVariableValues;

// Index of `name` in the table (same length and bytes), appended when absent.
int FindOrAddVariableName(ExpressionVariableNames& names, const CoreString& name);

class ExpressionParseContext
{
public:
    explicit ExpressionParseContext(MemoryLabel label);
    ~ExpressionParseContext();
    ExpressionParseContext(const ExpressionParseContext&) = delete;
    ExpressionParseContext& operator=(const ExpressionParseContext&) = delete;

    // Appends the message and a line end to the error text, when there is one.
    void ReportError(const char* message);
    // Appends text as it stands (the vector constructor messages carry their own line end).
    void AppendErrorText(const char* text);

    // Allocates a tree object under the context's label; its constructor registers it.
    template<class T, class... Args>
    T* Create(Args&&... args);
    void Register(ExpressionTreeObject* object) { m_TreeObjects.push_back(object); }

    MemoryLabel GetLabel() const { return m_Label; }
    ProgramNode* GetProgram() const { return m_Program; }
    void SetProgram(ProgramNode* program) { m_Program = program; }
    ExpressionVariableNames* GetVariableNames() const { return m_VariableNames; }
    void SetVariableNames(ExpressionVariableNames* names) { m_VariableNames = names; }
    CoreString* GetErrorText() const { return m_ErrorText; }
    void SetErrorText(CoreString* text) { m_ErrorText = text; }
    size_t GetTreeObjectCount() const { return m_TreeObjects.size(); }

private:
    void* AllocateObject(size_t size);

    MemoryLabel m_Label;
    dynamic_array<ExpressionTreeObject*> m_TreeObjects;
    ProgramNode* m_Program = nullptr;
    ExpressionVariableNames* m_VariableNames = nullptr;
    CoreString* m_ErrorText = nullptr;
};

class ExpressionTreeObject
{
public:
    explicit ExpressionTreeObject(ExpressionParseContext& context) { context.Register(this); }
    virtual ~ExpressionTreeObject() = default;
    ExpressionTreeObject(const ExpressionTreeObject&) = delete;
    ExpressionTreeObject& operator=(const ExpressionTreeObject&) = delete;
};

template<class T, class... Args>
T* ExpressionParseContext::Create(Args&&... args)
{
    static_assert(alignof(T) <= 16, "tree objects are allocated 16-byte aligned");
    return new (AllocateObject(sizeof(T))) T(*this, static_cast<Args&&>(args)...);
}

class ExpressionNode : public ExpressionTreeObject
{
public:
    ExpressionNode(ExpressionParseContext& context, int32_t baseType, uint32_t count)
        : ExpressionTreeObject(context), m_Context(&context), m_BaseType(baseType), m_Count(count)
    {
    }
    virtual void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const = 0;

    int32_t GetBaseType() const { return m_BaseType; }
    uint32_t GetCount() const { return m_Count; }

protected:
    ExpressionParseContext* m_Context;
    int32_t m_BaseType;
    uint32_t m_Count;
};

// The statements of a program in source order.
class ExpressionStatementList : public ExpressionTreeObject
{
public:
    explicit ExpressionStatementList(ExpressionParseContext& context)
        : ExpressionTreeObject(context), m_Statements(context.GetLabel())
    {
    }
    void Append(ExpressionNode* statement) { m_Statements.push_back(statement); }
    const dynamic_array<ExpressionNode*>& GetStatements() const { return m_Statements; }

private:
    dynamic_array<ExpressionNode*> m_Statements;
};

class ProgramNode : public ExpressionTreeObject
{
public:
    ProgramNode(ExpressionParseContext& context, ExpressionStatementList* statements)
        : ExpressionTreeObject(context), m_Statements(statements)
    {
    }
    const ExpressionStatementList& GetStatementList() const { return *m_Statements; }
    // The last statement, whose value is the program's.
    const ExpressionNode* GetResultStatement() const;

private:
    ExpressionStatementList* m_Statements;
};

// Component letters as indices (x 0, y 1, z 2, w 3), one to four of them.
class Swizzle : public ExpressionTreeObject
{
public:
    Swizzle(ExpressionParseContext& context, const char* letters);
    uint8_t indices[5];
    uint32_t count;
};

class ConstantNode : public ExpressionNode
{
public:
    ConstantNode(ExpressionParseContext& context, const ExpressionValue& value)
        : ExpressionNode(context, value.baseType, 1), m_Value(value)
    {
    }
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const override;

private:
    ExpressionValue m_Value;
};

class VariableNode : public ExpressionNode
{
public:
    VariableNode(ExpressionParseContext& context, const char* name);
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const override;
    const CoreString& GetName() const { return m_Name; }
    int GetIndex() const { return m_Index; }

private:
    CoreString m_Name;
    int m_Index;
};

class AssignmentNode : public ExpressionNode
{
public:
    AssignmentNode(ExpressionParseContext& context, VariableNode* target, ExpressionNode* value, Swizzle* mask);
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const override;

private:
    VariableNode* m_Target;
    ExpressionNode* m_Value;
    Swizzle* m_Mask;
};

class SwizzleNode : public ExpressionNode
{
public:
    SwizzleNode(ExpressionParseContext& context, ExpressionNode* operand, Swizzle* swizzle)
        : ExpressionNode(context, operand->GetBaseType(), swizzle->count), m_Operand(operand), m_Swizzle(swizzle)
    {
    }
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const override;

private:
    ExpressionNode* m_Operand;
    Swizzle* m_Swizzle;
};

// A cast to a scalar of the node's base type.
class CastNode : public ExpressionNode
{
public:
    CastNode(ExpressionParseContext& context, ExpressionNode* operand, int32_t baseType)
        : ExpressionNode(context, baseType, 1), m_Operand(operand)
    {
    }
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const override;

private:
    ExpressionNode* m_Operand;
};

class BoolCastNode : public CastNode
{
public:
    BoolCastNode(ExpressionParseContext& context, ExpressionNode* operand)
        : CastNode(context, operand, kExpressionTypeBool)
    {
    }
};

class IntCastNode : public CastNode
{
public:
    IntCastNode(ExpressionParseContext& context, ExpressionNode* operand)
        : CastNode(context, operand, kExpressionTypeInt)
    {
    }
};

class FloatCastNode : public CastNode
{
public:
    FloatCastNode(ExpressionParseContext& context, ExpressionNode* operand)
        : CastNode(context, operand, kExpressionTypeFloat)
    {
    }
};

class VectorConstructorNode : public ExpressionNode
{
public:
    // `arguments` holds `count` (2 to 4) nodes.
    VectorConstructorNode(ExpressionParseContext& context, int32_t baseType, ExpressionNode* const* arguments,
                          uint32_t count);
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const override;

private:
    ExpressionNode* m_Arguments[4];
};

class BinaryOpNode : public ExpressionNode
{
public:
    BinaryOpNode(ExpressionParseContext& context, ExpressionNode* left, ExpressionNode* right, int32_t op);
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const override;

private:
    ExpressionNode* m_Left;
    ExpressionNode* m_Right;
    int32_t m_Operator;
};

class UnaryOpNode : public ExpressionNode
{
public:
    UnaryOpNode(ExpressionParseContext& context, ExpressionNode* operand, int32_t op);
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const override;

private:
    ExpressionNode* m_Operand;
    int32_t m_Operator;
};
