#include "Runtime/GfxDevice/vulkan/expression/Expression.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionParser.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionScanner.h"

Expression::Expression(const CoreString& source, MemoryLabel label)
    : m_Label(label), m_Source(source), m_Parsed(false), m_Context(nullptr)
{
    void* memory = AllocateAlignedWithLabel(sizeof(ExpressionParseContext), label, 16, "", 0);
    m_Context = new (memory) ExpressionParseContext(label);
}

Expression::~Expression()
{
    m_Context->~ExpressionParseContext();
    FreeWithLabel(m_Context, m_Label);
}

bool Expression::Parse(ExpressionVariableNames& variableNames, CoreString* errorText)
{
    m_Context->SetVariableNames(&variableNames);
    m_Context->SetErrorText(errorText);
    ExpressionScanState* scanner = nullptr;
    ExpressionBeginScan(m_Source.data(), m_Source.size(), &scanner);
    const int result = ExpressionParser::Parse(scanner, *m_Context);
    ExpressionEndScan(scanner);
    m_Context->SetErrorText(nullptr);
    if (result != ExpressionParser::kAccepted)
        return false;
    m_Parsed = true;
    return true;
}

void Expression::Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const
{
    // Without an accepted parse there may be no program, or one over a text the parser refused.
    const ProgramNode* program = m_Parsed ? m_Context->GetProgram() : nullptr;
    if (program == nullptr)
    {
        result = ExpressionValue();
        return;
    }
    const dynamic_array<ExpressionNode*>& statements = program->GetStatementList().GetStatements();
    ExpressionValue scratch;
    for (size_t i = 0; i + 1 < statements.size(); ++i)
        statements[i]->Evaluate(scratch, variables);
    statements[statements.size() - 1]->Evaluate(result, variables);
}
