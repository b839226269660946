#pragma once

// Expression: one program of the GPU program expression language, a small
// typed language of bool, int and float scalars and vectors of up to four
// components. The Vulkan back end makes one per expression parameter of a GPU
// program, parses it once with the program's shared variable-name table, and
// evaluates it whenever the program's parameters are applied; a true result
// sets that expression's bit of the pipeline key.
//
// A program is a list of statements separated by ";", each an expression
// (assignments included); its value is the last statement's. Identifiers name
// variables: parsing enters each name into the caller's table (shared by all
// expressions of one GPU program), and evaluation reads and writes the
// caller's value table, entry i belonging to name i.
//
// Parse reports syntax errors, ambiguities and static type errors as text
// appended to the caller's error string (when given); only syntax errors,
// ambiguities and parser memory exhaustion make it return false. The texts
// come from game data, so a malformed one is ordinary input. Evaluate
// allocates nothing and reports nothing; an expression that never parsed
// evaluates to the none value.
//
// Threading: a parse touches this expression and the name table, so
// expressions sharing a table parse one after another. Evaluations may run
// at once with separate value tables.
//
// Pieces: ExpressionValue.h (values), ExpressionNodes.h (the tree),
// ExpressionOperators.cpp (operators), ExpressionScanner.h (tokens),
// ExpressionParser.h (the driver over the generated tables).

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionNodes.h"

class Expression
{
public:
    // Copies the text (keeping its label); the tree is allocated under `label`.
    Expression(const CoreString& source, MemoryLabel label);
    ~Expression();
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // True when the parser accepted the text. `errorText` may be null.
    bool Parse(ExpressionVariableNames& variableNames, CoreString* errorText);
    void Evaluate(ExpressionValue& result, ExpressionVariableValues& variables) const;

    bool IsParsed() const { return m_Parsed; }
    const CoreString& GetSource() const { return m_Source; }
    const ExpressionParseContext& GetParseContext() const { return *m_Context; }

private:
    MemoryLabel m_Label;
    CoreString m_Source;
    bool m_Parsed;
    ExpressionParseContext* m_Context;
};
