#pragma once

// Token codes of the expression language (what the scanner returns and the
// parser translates to its symbols; 0 is the end of the input) and the
// semantic value every symbol carries on the parser's stacks. The grammar
// itself, with its precedences and preference numbers, is declared in
// tools/expression-tables, which generates ExpressionGrammarTables.inc.

#include <cstdint>

class ExpressionNode;
class ExpressionStatementList;
class ProgramNode;
class Swizzle;

enum ExpressionToken : int
{
    kExpressionTokenEnd = 0,
    kExpressionTokenFloat = 258,
    kExpressionTokenBoolean = 259,
    kExpressionTokenInteger = 260,
    kExpressionTokenIdentifier = 261,
    kExpressionTokenSwz = 262,
    kExpressionTokenComma = 263,
    kExpressionTokenSemicolon = 264,
    kExpressionTokenAssignment = 265,
    kExpressionTokenAnd = 266,
    kExpressionTokenOr = 267,
    kExpressionTokenEquals = 268,
    kExpressionTokenNotEquals = 269,
    kExpressionTokenLess = 270,
    kExpressionTokenLessEqual = 271,
    kExpressionTokenGreater = 272,
    kExpressionTokenGreaterEqual = 273,
    kExpressionTokenPlus = 274,
    kExpressionTokenMinus = 275,
    kExpressionTokenMul = 276,
    kExpressionTokenDiv = 277,
    kExpressionTokenNot = 278,
    kExpressionTokenNeg = 279,
    kExpressionTokenLeft = 280,
    kExpressionTokenRight = 281,
    kExpressionTokenReturn = 282,
    kExpressionTokenFloatCast = 283,
    kExpressionTokenIntCast = 284,
    kExpressionTokenBoolCast = 285,
    kExpressionTokenFVec2 = 286,
    kExpressionTokenFVec3 = 287,
    kExpressionTokenFVec4 = 288,
    kExpressionTokenIVec2 = 289,
    kExpressionTokenIVec3 = 290,
    kExpressionTokenIVec4 = 291,
    kExpressionTokenBVec2 = 292,
    kExpressionTokenBVec3 = 293,
    kExpressionTokenBVec4 = 294,
    kExpressionTokenSwz1 = 295,
    kExpressionTokenSwz2 = 296,
    kExpressionTokenSwz3 = 297,
    kExpressionTokenSwz4 = 298,
};

// The longest identifier kept: longer ones are cut, so the text area always
// ends with a zero byte.
constexpr int kExpressionMaxIdentifierLength = 127;

union ExpressionSemanticValue
{
    float floatValue;
    int32_t intValue;
    uint8_t boolValue;
    char text[128]; // IDENTIFIER: the name; SWZ: the letters; zero-terminated
    Swizzle* swizzle;
    ExpressionNode* node;
    ExpressionStatementList* statements;
    ProgramNode* program;
};

static_assert(sizeof(ExpressionSemanticValue) == 128, "a semantic value is a 128-byte record");
