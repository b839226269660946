#pragma once

// Visibility expressions of procedural inputs ("visibleIf"): a small infix
// language over the current values of a material's inputs, e.g.
// `input.a > 0.5 && !input["b"].y`. The text is split into tokens with the C
// library's scanner, turned into postfix order (shunting-yard, every
// operator associating to the left, a sign after an operator or an open
// group being unary) and evaluated on a value stack. Nothing is cached:
// every question parses again. Every error is logged and answers "visible".
//
// Threading: main thread (reads the material's inputs).

#include <cstdint>
#include <deque>

class ProceduralMaterial;
struct SubstanceInput;

enum VisibleIfTokenKind : uint8_t
{
    kVisibleIfBoolean = 0,
    kVisibleIfNumber = 1,
    kVisibleIfInput = 2,
    kVisibleIfOperator = 3,
};

enum VisibleIfCode : uint8_t
{
    kVisibleIfOr = 0,
    kVisibleIfAnd = 1,
    kVisibleIfEqual = 2,
    kVisibleIfNotEqual = 3,
    kVisibleIfGreater = 4,
    kVisibleIfGreaterEqual = 5,
    kVisibleIfLess = 6,
    kVisibleIfLessEqual = 7,
    kVisibleIfAdd = 8,
    kVisibleIfSubtract = 9,
    kVisibleIfMultiply = 10,
    kVisibleIfDivide = 11,
    kVisibleIfNegate = 12,
    kVisibleIfIdentity = 13,
    kVisibleIfNot = 14,
    kVisibleIfOpenGroup = 15,
    kVisibleIfCloseGroup = 16,
    // Components of an input reference.
    kVisibleIfComponentX = 17,
    kVisibleIfComponentY = 18,
    kVisibleIfComponentZ = 19,
    kVisibleIfComponentW = 20,
};

struct VisibleIfToken
{
    uint8_t kind = kVisibleIfBoolean;
    // Operator code, or the component of an input reference.
    uint8_t code = 0;
    bool boolean = false;
    float number = 0.0f;
    const SubstanceInput* input = nullptr;
};

using VisibleIfSequence = std::deque<VisibleIfToken>;

// Binding strength of an operator or component code (higher binds tighter).
int GetVisibleIfPrecedence(uint8_t code);

// Reads one token at `text`; `consumed` gets the characters read (leading
// blanks included). False at the end of the text, or on an error (then
// `error` is set and the error is logged).
bool ReadVisibleIfToken(const char* text, const ProceduralMaterial& material, VisibleIfToken& token, int& consumed,
                        bool& error);
// The postfix sequence of an expression; empty after any error.
VisibleIfSequence ParseVisibleIf(const char* expression, const ProceduralMaterial& material);
// The value of a postfix sequence; true for an empty one and after errors.
bool EvaluateVisibleIf(const VisibleIfSequence& sequence);
// Whether the input named or labelled `key` is to be shown: true for a
// missing input (warned) and an empty expression.
bool IsProceduralPropertyVisible(const ProceduralMaterial& material, const char* key);
