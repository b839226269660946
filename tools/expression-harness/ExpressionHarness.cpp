// Parses and evaluates expression texts for the outside check
// (tools/check/expr_ref.py), which compares every result with its own
// evaluator.
//
// Usage: expression-harness <cases file> <results file>. The cases file holds
// blocks of lines: "case", then "var <name> <type> <count> <slot0..3 in hex>"
// for each variable (entered into the name table first, in order), then
// "text <program>". For each block the results file gets one line:
// "<parsed 0|1> <type> <count> <slot0..3 in hex>". Results go to a file of
// their own, since an ambiguity report is printed on the console.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/vulkan/expression/Expression.h"

namespace
{
struct Variable
{
    std::string name;
    ExpressionValue value;
};

void RunCase(const std::vector<Variable>& variables, const std::string& text, FILE* out)
{
    ExpressionVariableNames names(kMemString);
    for (const Variable& v : variables)
        names.push_back(CoreString(v.name.c_str()));
    Expression expression(CoreString(text.c_str(), CoreString::size_type(text.size())), kMemUtility);
    const bool parsed = expression.Parse(names, nullptr);
    ExpressionVariableValues values(names.size(), ExpressionValue(), kMemTempAlloc);
    for (size_t i = 0; i < variables.size(); ++i)
        values[i] = variables[i].value;
    ExpressionValue result;
    expression.Evaluate(result, values);
    std::fprintf(out, "%d %d %u %08x %08x %08x %08x\n", parsed ? 1 : 0, result.baseType, result.count,
                 result.slots[0], result.slots[1], result.slots[2], result.slots[3]);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: expression-harness <cases file> <results file>\n");
        return 2;
    }
    InitializeCore();
    FILE* in = std::fopen(argv[1], "r");
    FILE* out = std::fopen(argv[2], "w");
    if (in == nullptr || out == nullptr)
    {
        std::fprintf(stderr, "expression-harness: cannot open %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    std::vector<Variable> variables;
    std::vector<char> line(1 << 16);
    while (std::fgets(line.data(), int(line.size()), in))
    {
        std::string text(line.data());
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (text == "case")
            variables.clear();
        else if (text.rfind("var ", 0) == 0)
        {
            char name[256];
            Variable v;
            if (std::sscanf(text.c_str(), "var %255s %" SCNd32 " %" SCNu32 " %" SCNx32 " %" SCNx32 " %" SCNx32
                                          " %" SCNx32,
                            name, &v.value.baseType, &v.value.count, &v.value.slots[0], &v.value.slots[1],
                            &v.value.slots[2], &v.value.slots[3]) == 7)
            {
                v.name = name;
                variables.push_back(v);
            }
        }
        else if (text.rfind("text ", 0) == 0)
            RunCase(variables, text.substr(5), out);
    }
    std::fclose(in);
    std::fclose(out);
    return 0;
}
