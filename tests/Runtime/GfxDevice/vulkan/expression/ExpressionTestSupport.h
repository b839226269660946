/*
 * Turns a text and a list of named values into a parsed and evaluated expression, and gives the
 * suites the means to compare and print the result. Run enters the given names before parsing, so
 * their values, read by ReadValue, sit at the same positions in the value array when the
 * expression is evaluated. Names and values are kept as parallel arrays in the Outcome, which lets
 * a test look up what an assignment stored.
 */
#pragma once

// Shared helpers of the expression suites: parse and evaluate a text against
// named variables, and read the value notation of the golden file.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/vulkan/expression/Expression.h"

namespace exprtest
{
struct Outcome
{
    bool parsed = false;
    std::string messages;
    ExpressionValue value;
    ExpressionVariableNames names{kMemString};
    ExpressionVariableValues variables{kMemTempAlloc};

    // Gives null for a name that was not entered. The pointer is into `variables` and lasts as
    // long as this Outcome.
    const ExpressionValue* Variable(const char* name) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (std::strcmp(names[i].c_str(), name) == 0)
                return &variables[i];
        return nullptr;
    }
};

// "int 1 2", "float 1.0 nan", "bool 1 0", "none": the value the golden file writes.
inline ExpressionValue ReadValue(const std::string& text, bool* wantsNegativeNan = nullptr)
{
    std::istringstream in(text);
    std::string type;
    in >> type;
    ExpressionValue v;
    // Any other word, "none" included, gives type 0.
    v.baseType = type == "bool" ? 1 : type == "int" ? 2 : type == "float" ? 3 : 0;
    std::string component;
    // Stops once all four slots are filled; further components are ignored.
    while (in >> component && v.count < 4)
    {
        if (v.baseType == kExpressionTypeFloat)
        {
            v.SetFloat(v.count, std::strtof(component.c_str(), nullptr));
            if (wantsNegativeNan && component == "-nan")
                *wantsNegativeNan = true;
        }
        else if (v.baseType == kExpressionTypeInt)
            v.SetInt(v.count, int32_t(std::strtol(component.c_str(), nullptr, 0)));
        else
            v.slots[v.count] = uint32_t(std::strtoul(component.c_str(), nullptr, 0));
        ++v.count;
    }
    return v;
}

// Parses `text` with the given variables ("name=<value>" pairs) entered first,
// then evaluates it once.
inline Outcome Run(const std::string& text, const std::vector<std::pair<std::string, std::string>>& variables = {})
{
    Outcome out;
    // Entered in order, so variable i of the list has index i.
    for (const auto& variable : variables)
        out.names.push_back(CoreString(variable.first.c_str()));
    Expression expression(CoreString(text.c_str(), CoreString::size_type(text.size())), kMemUtility);
    CoreString errors(kMemString);
    out.parsed = expression.Parse(out.names, &errors);
    out.messages.assign(errors.c_str(), errors.size());
    // Sized only now, because the parse may have added names of its own.
    out.variables.resize_initialized(out.names.size(), kMemTempAlloc);
    for (size_t i = 0; i < variables.size(); ++i)
        out.variables[i] = ReadValue(variables[i].second);
    expression.Evaluate(out.value, out.variables);
    return out;
}

// Compares bits, including slots past the count: 0.0 and -0.0 differ, while identical NaNs match.
inline bool SameValue(const ExpressionValue& a, const ExpressionValue& b)
{
    return a.baseType == b.baseType && a.count == b.count && std::memcmp(a.slots, b.slots, sizeof(a.slots)) == 0;
}

inline std::string Describe(const ExpressionValue& v)
{
    std::ostringstream out;
    out << "type " << v.baseType << " count " << v.count << " slots";
    for (uint32_t slot : v.slots)
        out << " 0x" << std::hex << slot << std::dec;
    return out.str();
}
} // namespace exprtest
