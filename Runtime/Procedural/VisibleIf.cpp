#include "Runtime/Procedural/VisibleIf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Procedural/ProceduralMaterial.h"

namespace
{
const char kErrorPrefix[] = "ProceduralInput VisibleIf evaluator error: ";

// Messages are built in a buffer of 1023 characters.
void LogVisibleIf(uint32_t mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogVisibleIf(uint32_t mode, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    ORVEX_REPORT(mode, 0, "%s", message);
}

VisibleIfToken Operator(uint8_t code)
{
    VisibleIfToken token;
    token.kind = kVisibleIfOperator;
    token.code = code;
    return token;
}

VisibleIfToken Boolean(bool value)
{
    VisibleIfToken token;
    token.kind = kVisibleIfBoolean;
    token.boolean = value;
    return token;
}

VisibleIfToken Number(float value)
{
    VisibleIfToken token;
    token.kind = kVisibleIfNumber;
    token.number = value;
    return token;
}

// Reads a name at `text` in the bracket form, else the dotted form; the
// characters consumed, or -1. `name` holds 127 characters and the end.
int ReadInputName(const char* text, char (&name)[128])
{
    int consumed = -1;
    name[0] = '\0';
    if (std::sscanf(text, " input[\"%127[a-zA-Z0-9_$]\"]%n", name, &consumed) == 1 && consumed >= 0)
        return consumed;
    consumed = -1;
    name[0] = '\0';
    if (std::sscanf(text, " input.%127[a-zA-Z0-9_$]%n", name, &consumed) == 1 && consumed >= 0)
        return consumed;
    return -1;
}

bool ToBoolean(const VisibleIfToken& token)
{
    switch (token.kind)
    {
    case kVisibleIfBoolean:
        return token.boolean;
    case kVisibleIfNumber:
        return token.number != 0.0f;
    case kVisibleIfInput:
        LogVisibleIf(kLogModeError, "%sProceduralInput token should have been converted to bool already.",
                     kErrorPrefix);
        return true;
    case kVisibleIfOperator:
        LogVisibleIf(kLogModeError, "%sconverting an operator to a bool is not supported.", kErrorPrefix);
        return true;
    default:
        LogVisibleIf(kLogModeError, "%sunknown operator type during to-bool conversion.", kErrorPrefix);
        return true;
    }
}

float ToNumber(const VisibleIfToken& token)
{
    switch (token.kind)
    {
    case kVisibleIfBoolean:
        return token.boolean ? 1.0f : 0.0f;
    case kVisibleIfNumber:
        return token.number;
    case kVisibleIfInput:
        LogVisibleIf(kLogModeError, "%sProceduralInput token should have been converted to float already.",
                     kErrorPrefix);
        return 1.0f;
    case kVisibleIfOperator:
        LogVisibleIf(kLogModeError, "%sconverting an operator to a float is not supported.", kErrorPrefix);
        return 1.0f;
    default:
        LogVisibleIf(kLogModeError, "%sunknown operator type during to-float conversion.", kErrorPrefix);
        return 1.0f;
    }
}

VisibleIfToken Resolve(const VisibleIfToken& token)
{
    if (token.kind != kVisibleIfInput || token.input == nullptr)
        return token;
    if (token.input->type == kProceduralBoolean)
        return Boolean(token.input->value.scalar[0] != 0.0f);
    return Number(token.input->value.scalar[token.code - kVisibleIfComponentX]);
}
} // namespace

int GetVisibleIfPrecedence(uint8_t code)
{
    static const int8_t kPrecedence[] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 8, 8};
    return code < sizeof(kPrecedence) ? kPrecedence[code] : 8;
}

bool ReadVisibleIfToken(const char* text, const ProceduralMaterial& material, VisibleIfToken& token, int& consumed,
                        bool& error)
{
    error = false;
    consumed = 0;
    char one[2] = {};
    int n = -1;
    // Signs first: they are never part of a number.
    if (std::sscanf(text, "%1s%n", one, &n) == 1 && n >= 0 && (one[0] == '+' || one[0] == '-'))
    {
        token = Operator(one[0] == '+' ? kVisibleIfAdd : kVisibleIfSubtract);
        consumed = n;
        return true;
    }
    float value = 0.0f;
    n = -1;
    if (std::sscanf(text, "%f%n", &value, &n) == 1 && n >= 0)
    {
        token = Number(value);
        consumed = n;
        return true;
    }
    static const char* const kPairs[] = {"||", "&&", "==", "!=", ">=", "<="};
    static const uint8_t kPairCodes[] = {kVisibleIfOr,       kVisibleIfAnd,          kVisibleIfEqual,
                                         kVisibleIfNotEqual, kVisibleIfGreaterEqual, kVisibleIfLessEqual};
    char two[3] = {};
    n = -1;
    if (std::sscanf(text, "%2s%n", two, &n) == 1 && n >= 0)
        for (size_t i = 0; i < 6; ++i)
            if (std::strncmp(two, kPairs[i], 2) == 0)
            {
                token = Operator(kPairCodes[i]);
                consumed = n;
                return true;
            }
    n = -1;
    if (std::sscanf(text, "%1s%n", one, &n) == 1 && n >= 0)
    {
        const char* const kSingles = "!([)]*/<>";
        static const uint8_t kSingleCodes[] = {kVisibleIfNot,        kVisibleIfOpenGroup,  kVisibleIfOpenGroup,
                                               kVisibleIfCloseGroup, kVisibleIfCloseGroup, kVisibleIfMultiply,
                                               kVisibleIfDivide,     kVisibleIfLess,       kVisibleIfGreater};
        if (const char* found = std::strchr(kSingles, one[0]); found != nullptr && one[0] != '\0')
        {
            token = Operator(kSingleCodes[found - kSingles]);
            consumed = n;
            return true;
        }
    }
    char name[128];
    n = ReadInputName(text, name);
    if (n >= 0)
    {
        const SubstanceInput* input = material.FindInput(name);
        if (input == nullptr)
        {
            token = Boolean(true);
            consumed = n;
            return true;
        }
        token = VisibleIfToken();
        token.kind = kVisibleIfInput;
        token.code = kVisibleIfComponentX;
        token.input = input;
        char component[2] = {};
        int m = -1;
        if (std::sscanf(text + n, ".%1[xyzw]%n", component, &m) == 1 && m >= 0)
        {
            token.code = static_cast<uint8_t>(kVisibleIfComponentX + std::strchr("xyzw", component[0]) - "xyzw");
            n += m;
            if (token.code - 16 > GetInternalTypeComponentCount(input->internalType))
            {
                LogVisibleIf(kLogModeError, "%scomponent %c does not exist for input %s.", kErrorPrefix, component[0],
                             name);
                error = true;
                return false;
            }
        }
        consumed = n;
        return true;
    }
    char four[5] = {};
    n = -1;
    if (std::sscanf(text, "%4s%n", four, &n) == 1 && n >= 0 && std::strncmp(four, "true", 4) == 0)
    {
        token = Boolean(true);
        consumed = n;
        return true;
    }
    char five[6] = {};
    n = -1;
    if (std::sscanf(text, "%5s%n", five, &n) == 1 && n >= 0 && std::strncmp(five, "false", 5) == 0)
    {
        token = Boolean(false);
        consumed = n;
        return true;
    }
    const char* rest = text;
    while (*rest == ' ' || (*rest >= '\t' && *rest <= '\r'))
        ++rest;
    if (*rest == '\0')
        return false;
    LogVisibleIf(kLogModeError, "%sunrecognized token at the end of the visibleIf expression: %s", kErrorPrefix, text);
    error = true;
    return false;
}

VisibleIfSequence ParseVisibleIf(const char* expression, const ProceduralMaterial& material)
{
    VisibleIfSequence output;
    VisibleIfSequence operators;
    VisibleIfToken previous = Operator(kVisibleIfOpenGroup);
    const char* position = expression != nullptr ? expression : "";
    for (;;)
    {
        VisibleIfToken token;
        int consumed = 0;
        bool error = false;
        if (!ReadVisibleIfToken(position, material, token, consumed, error))
        {
            if (error)
                return VisibleIfSequence();
            break;
        }
        position += consumed;
        if (token.kind == kVisibleIfOperator && previous.kind == kVisibleIfOperator &&
            previous.code <= kVisibleIfOpenGroup)
        {
            if (token.code == kVisibleIfSubtract)
                token.code = kVisibleIfNegate;
            else if (token.code == kVisibleIfAdd)
                token.code = kVisibleIfIdentity;
        }
        previous = token;
        if (token.kind != kVisibleIfOperator)
        {
            output.push_back(token);
            continue;
        }
        if (token.code == kVisibleIfOpenGroup)
        {
            operators.push_back(token);
            continue;
        }
        if (token.code == kVisibleIfCloseGroup)
        {
            for (;;)
            {
                if (operators.empty())
                {
                    LogVisibleIf(kLogModeError, "%smismatched parentheses.", kErrorPrefix);
                    return VisibleIfSequence();
                }
                const VisibleIfToken top = operators.back();
                operators.pop_back();
                if (top.code == kVisibleIfOpenGroup)
                    break;
                output.push_back(top);
            }
            continue;
        }
        const int precedence = GetVisibleIfPrecedence(token.code);
        while (!operators.empty() && operators.back().code != kVisibleIfOpenGroup &&
               GetVisibleIfPrecedence(operators.back().code) >= precedence)
        {
            output.push_back(operators.back());
            operators.pop_back();
        }
        operators.push_back(token);
    }
    while (!operators.empty())
    {
        output.push_back(operators.back());
        operators.pop_back();
    }
    return output;
}

bool EvaluateVisibleIf(const VisibleIfSequence& sequence)
{
    if (sequence.empty())
        return true;
    std::vector<VisibleIfToken> values;
    for (const VisibleIfToken& token : sequence)
    {
        if (token.kind != kVisibleIfOperator)
        {
            values.push_back(Resolve(token));
            continue;
        }
        const uint8_t code = token.code;
        if (code > kVisibleIfNot)
        {
            // Nothing sound can follow: the stack no longer matches the text.
            LogVisibleIf(kLogModeError, "%sunrecognized operand during RPN evaluation.", kErrorPrefix);
            return true;
        }
        const size_t needed = code >= kVisibleIfNegate ? 1 : 2;
        if (values.size() < needed)
        {
            LogVisibleIf(kLogModeError, "%snot enough operands during RPN evaluation.", kErrorPrefix);
            return true;
        }
        const VisibleIfToken right = values.back();
        values.pop_back();
        if (needed == 1)
        {
            if (code == kVisibleIfNegate)
                values.push_back(Number(-ToNumber(right)));
            else if (code == kVisibleIfIdentity)
                values.push_back(Number(ToNumber(right)));
            else
                values.push_back(Boolean(!ToBoolean(right)));
            continue;
        }
        const VisibleIfToken left = values.back();
        values.pop_back();
        switch (code)
        {
        case kVisibleIfOr:
            values.push_back(Boolean(ToBoolean(left) || ToBoolean(right)));
            break;
        case kVisibleIfAnd:
            values.push_back(Boolean(ToBoolean(left) && ToBoolean(right)));
            break;
        case kVisibleIfAdd:
        case kVisibleIfSubtract:
        case kVisibleIfMultiply:
        case kVisibleIfDivide:
        {
            const float a = ToNumber(left);
            const float b = ToNumber(right);
            const float result = code == kVisibleIfAdd        ? a + b
                                 : code == kVisibleIfSubtract ? a - b
                                 : code == kVisibleIfMultiply ? a * b
                                                              : a / b;
            values.push_back(Number(result));
            break;
        }
        default:
        {
            const float a = ToNumber(left);
            const float b = ToNumber(right);
            bool result = false;
            switch (code)
            {
            case kVisibleIfEqual: result = a == b; break;
            case kVisibleIfNotEqual: result = a != b; break;
            case kVisibleIfGreater: result = a > b; break;
            case kVisibleIfGreaterEqual: result = a >= b; break;
            case kVisibleIfLess: result = a < b; break;
            default: result = a <= b; break;
            }
            values.push_back(Boolean(result));
            break;
        }
        }
    }
    if (values.empty())
    {
        LogVisibleIf(kLogModeError, "%sempty stack at the end of RPN evaluation.", kErrorPrefix);
        return true;
    }
    if (values.size() > 1)
    {
        LogVisibleIf(kLogModeError, "%stoo many operands left in the stack at the end of RPN evaluation.",
                     kErrorPrefix);
        return true;
    }
    return ToBoolean(values.back());
}

bool IsProceduralPropertyVisible(const ProceduralMaterial& material, const char* key)
{
    const SubstanceInput* input = material.FindInput(key);
    if (input == nullptr)
    {
        LogVisibleIf(kLogModeWarning, "ProceduralMaterial %s does not have an input named or labeled '%s'.",
                     material.GetName(), key != nullptr ? key : "");
        return true;
    }
    if (input->visibleIf.empty())
        return true;
    return EvaluateVisibleIf(ParseVisibleIf(input->visibleIf.c_str(), material));
}
