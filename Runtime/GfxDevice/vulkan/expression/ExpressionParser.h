#pragma once

// The parser of the expression language: a generalized LR driver over the
// LALR(1) tables that tools/expression-tables generates from the grammar
// (ExpressionGrammarTables.inc).
//
// While the tables give one action per state and token it runs as a plain LR
// parser and runs each rule's action at once. The tables keep one kind of
// conflict, a swizzle after an operand that could still be reduced; there the
// driver follows every possibility on a stack of its own, all stacks sharing
// one array of items, defers the actions, merges stacks that reach the same
// state over the same input, and, once a single stack is left, runs the
// deferred actions of the surviving derivation. Two derivations of one symbol
// over the same tokens are ordered by their rules' preference numbers; when
// they cannot be ordered the parse is ambiguous.
//
// Messages (syntax errors, "syntax is ambiguous", "memory exhausted") go to
// the parse context's error text; the derivations of an ambiguity are also
// printed on the console. The item array is capped at 10000 items, so a
// hostile text ends with "memory exhausted", never with a failed allocation.
// All state lives in one call; only constant tables are shared.

class ExpressionParseContext;
struct ExpressionScanState;

class ExpressionParser
{
public:
    enum Result
    {
        kAccepted = 0,
        kSyntaxError = 1, // a syntax error or an ambiguity
        kMemoryExhausted = 2,
    };
    static constexpr int kMaxStackItems = 10000;

    static int Parse(ExpressionScanState* scanner, ExpressionParseContext& context);
};
