/*
 * Turns the tokens from Expressionlex into an expression tree with a table-driven GLR parser. With
 * a single stack, Reduce runs rule actions at once and pops the array. When a table entry lists
 * conflicting rules, Parse switches to a second loop, where stacks split, share their lower states
 * and record reductions as options instead of running them. Once a shift leaves one stack,
 * ResolveStack picks one derivation per unresolved state and runs its actions, CompressStack makes
 * the items contiguous again, and the single-stack loop resumes. Nodes are made through the parse
 * context, which also receives the finished program and error messages.
 */
#include "Runtime/GfxDevice/vulkan/expression/ExpressionParser.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionGrammar.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionNodes.h"
#include "Runtime/GfxDevice/vulkan/expression/ExpressionScanner.h"

namespace
{
#include "Runtime/GfxDevice/vulkan/expression/ExpressionGrammarTables.inc"

using namespace expressiontables;

// Cannot clash with a real token, because Lookahead() turns negative scanner codes into 0 before
// storing them.
constexpr int kNoLookahead = -1;
// Marks a missing item index: the end of an option list, the state below the bottom one, a dead
// stack, or no split point.
constexpr int32_t kNull = -1;
constexpr int kInitialItems = 200;
constexpr int kInitialStacks = 16;
constexpr int kErrorSymbol = 1;
constexpr int kUndefinedSymbol = 2;

// Passed up through nearly every driver method. Anything but kFlowOk ends the parse, so callers
// return it at once without undoing their work.
enum Flow
{
    kFlowOk,
    kFlowAbort,     // a syntax error or an ambiguity: result 1
    kFlowExhausted, // result 2
};

// One entry of the item array: a parser state or a deferred derivation (an
// option) of a state whose value is not resolved yet. Items are addressed by
// index, so the array may move when it grows.
struct Item
{
    bool isState;
    bool resolved;    // state: `value` holds the semantic value
    int32_t lrState;  // state: its LR state number
    // An index lower than the state's own, since a state is made after the one it rests on.
    // CompressStack relies on this when it copies states downwards.
    int32_t pred;     // state: the state below it
    // Never decreases from the bottom of a stack to its top. A symbol covers the tokens from the
    // position of the state below plus 1 up to its own position.
    int32_t position; // state: tokens shifted when it was made
    int32_t firstOption; // unresolved state: its first derivation
    int32_t rule;     // option: the rule reduced
    int32_t rhsState; // option: the last state of the rule's right side
    // New options go in at the head, so a list runs from the highest item index to the lowest.
    // MergeOptionSets depends on that order.
    int32_t next;     // option: the next derivation of the same state
    // Meaningful only while `resolved` is true. Items live in raw memory that is reallocated and
    // copied, so this has to stay a plain value without constructor or destructor needs.
    ExpressionSemanticValue value;
};

// Valid only for rules 16 to 27, without a range check. The table follows the order of the grammar
// rules: rule 24 reads index 8 and gives kExpressionOpPlus. Reordering the binary rules in the
// grammar means reordering this table.
int32_t BinaryOperatorOfRule(int rule)
{
    static const int32_t kOperators[] = {
        kExpressionOpAnd,     kExpressionOpOr,        kExpressionOpEquals,  kExpressionOpNotEquals,
        kExpressionOpLess,    kExpressionOpLessEqual, kExpressionOpGreater, kExpressionOpGreaterEqual,
        kExpressionOpPlus,    kExpressionOpMinus,     kExpressionOpMul,     kExpressionOpDiv,
    };
    return kOperators[rule - 16];
}

// The action of each rule; v[i] is the value of right-side symbol i + 1.
ExpressionSemanticValue RunAction(ExpressionParseContext& context, int rule, const ExpressionSemanticValue* const* v)
{
    // The result starts as the first symbol's value, which is what rules without a case of their
    // own return. Since v[0] is read before the switch, a rule needs at least one right-side
    // symbol to come here.
    ExpressionSemanticValue out = *v[0];
    switch (rule)
    {
        case 2:
            out.program = context.Create<ProgramNode>(v[0]->statements);
            context.SetProgram(out.program);
            break;
        // Appends in place. The result still carries the list pointer of v[0], so one list grows
        // through the whole program.
        case 4: v[0]->statements->Append(v[2]->node); break;
        case 5:
            out.statements = context.Create<ExpressionStatementList>();
            out.statements->Append(v[0]->node);
            break;
        case 7: out.swizzle = context.Create<Swizzle>(v[0]->text); break;
        case 8:
            out.node = context.Create<ConstantNode>(ExpressionValue::Scalar(kExpressionTypeBool, v[0]->boolValue));
            break;
        case 9:
            out.node = context.Create<ConstantNode>(ExpressionValue::Scalar(kExpressionTypeInt, uint32_t(v[0]->intValue)));
            break;
        case 10:
        {
            ExpressionValue value = ExpressionValue::Scalar(kExpressionTypeFloat, 0);
            value.SetFloat(0, v[0]->floatValue);
            out.node = context.Create<ConstantNode>(value);
            break;
        }
        case 11: out.node = context.Create<VariableNode>(v[0]->text); break;
        case 12: out.node = context.Create<SwizzleNode>(v[0]->node, v[1]->swizzle); break;
        case 13: out.node = context.Create<BoolCastNode>(v[1]->node); break;
        case 14: out.node = context.Create<IntCastNode>(v[1]->node); break;
        case 15: out.node = context.Create<FloatCastNode>(v[1]->node); break;
        case 16: case 17: case 18: case 19: case 20: case 21:
        case 22: case 23: case 24: case 25: case 26: case 27:
            out.node = context.Create<BinaryOpNode>(v[0]->node, v[2]->node, BinaryOperatorOfRule(rule));
            break;
        case 28: out.node = context.Create<UnaryOpNode>(v[1]->node, int32_t(kExpressionOpNot)); break;
        case 29: out.node = context.Create<UnaryOpNode>(v[1]->node, int32_t(kExpressionOpNeg)); break;
        // The first and last symbols only enclose the expression, so the middle value replaces the
        // default copy of v[0].
        case 30: out = *v[1]; break;
        // Nine rules in rows of three: the row gives the argument count, from 4 down to 2, and the
        // column gives the type. Rule 36 has offset 4, so count is 4 - 4 / 3 = 3 and the type
        // index is 4 % 3 = 1, kExpressionTypeInt. Arguments sit at v[2], v[4] and v[6], with the
        // symbols between them skipped.
        case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40:
        {
            static const int32_t kTypes[] = {kExpressionTypeFloat, kExpressionTypeInt, kExpressionTypeBool};
            const uint32_t count = 4 - uint32_t(rule - 32) / 3;
            ExpressionNode* arguments[4] = {};
            for (uint32_t i = 0; i < count; ++i)
                arguments[i] = v[2 + 2 * i]->node;
            out.node = context.Create<VectorConstructorNode>(kTypes[(rule - 32) % 3], arguments, count);
            break;
        }
        case 41:
        case 42:
        {
            // The target is a variable of its own, so a name only ever assigned is entered too.
            VariableNode* target = context.Create<VariableNode>(v[0]->text);
            // Rule 42 has a swizzle at v[1], which moves the assigned expression from v[2] to
            // v[3]. Rule 41 passes a null swizzle.
            out.node = rule == 41 ? context.Create<AssignmentNode>(target, v[2]->node, static_cast<Swizzle*>(nullptr))
                                  : context.Create<AssignmentNode>(target, v[3]->node, v[1]->swizzle);
            break;
        }
        default: break; // $$ = $1
    }
    return out;
}

// Maps scanner codes to the symbol numbers that index the tables. Zero and below become symbol 0,
// and the token range starts at 3, behind the error and undefined symbols. The codes from
// kExpressionTokenFloat to kExpressionTokenSwz4 must therefore keep the same order as the symbols
// in the tables.
int TranslateToken(int code)
{
    if (code <= 0)
        return 0;
    if (code >= kExpressionTokenFloat && code <= kExpressionTokenSwz4)
        return code - kExpressionTokenFloat + 3;
    return code == 256 ? kErrorSymbol : kUndefinedSymbol;
}

// The action of a state on a token: > 0 shift, < 0 reduce, 0 error; `conflicts`
// receives the zero-terminated list of further rules to reduce.
int LookUpAction(int state, int symbol, const unsigned char** conflicts)
{
    const int entry = kActions[state][symbol];
    *conflicts = &kConflictRules[kConflictIndex[state][symbol]];
    // An empty entry falls back to the state's default reduction, negated like any reduce. If that
    // default is also 0, the result is 0, an error.
    return entry != 0 ? entry : -int(kDefaultReduction[state]);
}

// Nonterminals are numbered after the terminals, so subtracting kTerminalCount gives the table
// column.
int GotoState(int state, int lhs)
{
    return kGoto[state][lhs - kTerminalCount];
}

class GlrDriver
{
public:
    GlrDriver(ExpressionScanState* scanner, ExpressionParseContext& context) : m_Scanner(scanner), m_Context(context)
    {
        std::memset(&m_LookaheadValue, 0, sizeof(m_LookaheadValue));
    }

    // Also covers a parse that stopped halfway, since the three arrays belong to the driver from
    // the moment they are allocated. Tree nodes are not freed here, as they are created through
    // the context.
    ~GlrDriver()
    {
        FreeWithLabel(m_Items, kMemUtility);
        FreeWithLabel(m_Tops, kMemUtility);
        FreeWithLabel(m_LookaheadNeeds, kMemUtility);
    }

    int Run()
    {
        const Flow flow = Parse();
        // Only exhaustion is reported here. Each path that returns kFlowAbort has already reported
        // its own error, so a message for it here would be a second one.
        if (flow == kFlowExhausted)
        {
            m_Context.ReportError("memory exhausted");
            return ExpressionParser::kMemoryExhausted;
        }
        return flow == kFlowOk ? ExpressionParser::kAccepted : ExpressionParser::kSyntaxError;
    }

private:
    Flow Parse();
    Flow ProcessOneStack(int k, int32_t position);
    Flow Reduce(int k, int rule);
    Flow Shift(int k, int state, int32_t position, const ExpressionSemanticValue& value);
    Flow ShiftDeferred(int k, int state, int32_t position, int32_t rhs, int rule);
    Flow AddDeferredAction(int k, int32_t state, int32_t rhs, int rule);
    Flow NewItem(int32_t* index);
    Flow SplitStack(int k, int* newStack);
    void MarkStackDeleted(int k);
    void RemoveDeletes();
    void UndeleteLastStack();
    Flow ResolveStack();
    Flow ResolveStates(int32_t state, int count);
    Flow ResolveValue(int32_t state);
    Flow ResolveAction(int32_t option, ExpressionSemanticValue* value);
    bool IdenticalOptions(int32_t a, int32_t b) const;
    void MergeOptionSets(int32_t a, int32_t b);
    Flow ReportAmbiguity(int32_t a, int32_t b);
    void ReportTree(int32_t option, int indent) const;
    void CompressStack();
    void ReportSyntaxError();
    int Lookahead();

    ExpressionScanState* m_Scanner;
    ExpressionParseContext& m_Context;
    Item* m_Items = nullptr;
    int32_t m_ItemCount = 0;
    int32_t m_ItemCapacity = 0;
    int32_t* m_Tops = nullptr; // top state of each stack; kNull: a dead stack
    bool* m_LookaheadNeeds = nullptr;
    int m_StackCount = 0;
    int m_StackCapacity = 0;
    // While this is kNull, the single stack occupies consecutive items and m_ItemCount is its top
    // plus 1.
    int32_t m_SplitPoint = kNull; // the highest state all stacks share, while there are several
    // Top of the stack that died last, kept so that a syntax error can still be described after
    // every stack is gone.
    int32_t m_LastDeleted = kNull;
    int m_LookaheadCode = kNoLookahead;
    int m_LookaheadSymbol = 0;
    ExpressionSemanticValue m_LookaheadValue;
};

// Claims the item the caller has just filled in at m_ItemCount, and only then grows the array. The
// room kept here is why callers can write first. Growth may move the array, so no Item pointer or
// reference may be used after this call.
Flow GlrDriver::NewItem(int32_t* index)
{
    *index = m_ItemCount++;
    // Keep two items of room; the cap is checked before every doubling.
    if (m_ItemCapacity - m_ItemCount < 2)
    {
        if (m_ItemCount > ExpressionParser::kMaxStackItems - 2)
            return kFlowExhausted;
        // Goes from 200 to 400 to 800 and so on, with the last step cut to the cap. Past the check
        // above, even the cut size leaves two free items.
        int32_t grown = m_ItemCapacity * 2;
        if (grown > ExpressionParser::kMaxStackItems)
            grown = ExpressionParser::kMaxStackItems;
        void* moved = ReallocateWithLabel(m_Items, size_t(grown) * sizeof(Item), 16, kMemUtility,
                                          kAllocateOptionTolerateFailure, "", 0);
        if (moved == nullptr)
            return kFlowExhausted;
        // Stored only on success, so after a failed growth m_Items still names the block that the
        // destructor frees.
        m_Items = static_cast<Item*>(moved);
        m_ItemCapacity = grown;
    }
    return kFlowOk;
}

// Pushes a state whose value is already known: a token, or a rule whose action has run. The value
// is copied into the item, so several stacks can shift the same token value.
Flow GlrDriver::Shift(int k, int state, int32_t position, const ExpressionSemanticValue& value)
{
    int32_t index;
    const int32_t pred = m_Tops[k];
    Item& item = m_Items[m_ItemCount];
    item.isState = true;
    item.resolved = true;
    item.lrState = state;
    item.pred = pred;
    item.position = position;
    item.firstOption = kNull;
    item.value = value;
    m_Tops[k] = m_ItemCount;
    return NewItem(&index);
}

Flow GlrDriver::ShiftDeferred(int k, int state, int32_t position, int32_t rhs, int rule)
{
    int32_t index;
    Item& item = m_Items[m_ItemCount];
    item.isState = true;
    // The value stays unset and the state gets its first option below. ResolveValue fills it in
    // later if this state survives on the remaining stack.
    item.resolved = false;
    item.lrState = state;
    item.pred = m_Tops[k];
    item.position = position;
    item.firstOption = kNull;
    m_Tops[k] = m_ItemCount;
    const Flow flow = NewItem(&index);
    if (flow != kFlowOk)
        return flow;
    // Uses the index rather than `item`, because NewItem may have moved the array.
    return AddDeferredAction(k, index, rhs, rule);
}

// Records that `rule`, with `rhs` as its last right-side state, is one way to derive `state`.
// Nothing runs yet, so a derivation that is later dropped creates no nodes.
Flow GlrDriver::AddDeferredAction(int, int32_t state, int32_t rhs, int rule)
{
    int32_t index;
    Item& option = m_Items[m_ItemCount];
    option.isState = false;
    option.rule = rule;
    option.rhsState = rhs;
    option.next = m_Items[state].firstOption;
    m_Items[state].firstOption = m_ItemCount;
    return NewItem(&index);
}

Flow GlrDriver::SplitStack(int k, int* newStack)
{
    // At the first split the current top is the highest state both stacks share. Later splits
    // leave it alone, and Reduce lowers it when a rule reaches further down.
    if (m_SplitPoint == kNull)
        m_SplitPoint = m_Tops[k];
    if (m_StackCount >= m_StackCapacity)
    {
        const int grown = m_StackCapacity * 2;
        void* tops = ReallocateWithLabel(m_Tops, size_t(grown) * sizeof(int32_t), 16, kMemUtility,
                                         kAllocateOptionTolerateFailure, "", 0);
        if (tops == nullptr)
            return kFlowExhausted;
        // Stored before the second allocation is tried, so the destructor frees the right block if
        // that one fails. The capacity changes only after both arrays have grown.
        m_Tops = static_cast<int32_t*>(tops);
        void* needs = ReallocateWithLabel(m_LookaheadNeeds, size_t(grown) * sizeof(bool), 16, kMemUtility,
                                          kAllocateOptionTolerateFailure, "", 0);
        if (needs == nullptr)
            return kFlowExhausted;
        m_LookaheadNeeds = static_cast<bool*>(needs);
        m_StackCapacity = grown;
    }
    // Only the top index is copied. Both stacks then run through the same states below it, so a
    // split costs no items.
    m_Tops[m_StackCount] = m_Tops[k];
    m_LookaheadNeeds[m_StackCount] = m_LookaheadNeeds[k];
    *newStack = m_StackCount++;
    return kFlowOk;
}

// Clears the slot but keeps it in the array, since ProcessOneStack and its callers hold stack
// numbers. RemoveDeletes closes the gaps once the whole round is over.
void GlrDriver::MarkStackDeleted(int k)
{
    if (m_Tops[k] != kNull)
        m_LastDeleted = m_Tops[k];
    m_Tops[k] = kNull;
}

void GlrDriver::RemoveDeletes()
{
    int j = 0;
    for (int i = 0; i < m_StackCount; ++i)
    {
        if (m_Tops[i] == kNull)
            continue;
        m_Tops[j] = m_Tops[i];
        m_LookaheadNeeds[j] = m_LookaheadNeeds[i];
        ++j;
    }
    m_StackCount = j;
}

void GlrDriver::UndeleteLastStack()
{
    if (m_LastDeleted == kNull || m_StackCount != 0)
        return;
    // The index is still good because items are not released while stacks are split.
    m_Tops[0] = m_LastDeleted;
    m_StackCount = 1;
    m_LastDeleted = kNull;
}

// Reads a token only when one is needed and keeps it until a shift sets m_LookaheadCode back to
// kNoLookahead. Repeated calls during reductions, or from several stacks, see the same token.
int GlrDriver::Lookahead()
{
    if (m_LookaheadCode == kNoLookahead)
    {
        std::memset(&m_LookaheadValue, 0, sizeof(m_LookaheadValue));
        int code = Expressionlex(&m_LookaheadValue, m_Scanner);
        if (code < 0)
            code = 0;
        m_LookaheadCode = code;
        m_LookaheadSymbol = TranslateToken(code);
    }
    return m_LookaheadSymbol;
}

Flow GlrDriver::Reduce(int k, int rule)
{
    const int length = kRuleLength[rule];
    // A reduction consumes no token, so the new state takes the position of the last right-side
    // state.
    const int32_t position = m_Items[m_Tops[k]].position;
    if (m_SplitPoint == kNull)
    {
        // One stack: its states are the last items, so the right side is the top `length` of them.
        const ExpressionSemanticValue* values[kMaxRuleLength];
        const int32_t first = m_Tops[k] - length + 1;
        for (int i = 0; i < length; ++i)
            values[i] = &m_Items[first + i].value;
        // Must be a copy: Shift writes the new state into the slot of the first right-side item.
        // With the top at 9 and length 3, items 7 to 9 are dropped, item 6 becomes the top and the
        // result goes into item 7.
        const ExpressionSemanticValue value = RunAction(m_Context, rule, values);
        m_ItemCount = first;
        m_Tops[k] = first - 1;
        return Shift(k, GotoState(m_Items[m_Tops[k]].lrState, kRuleLhs[rule]), position, value);
    }

    const int32_t rhs = m_Tops[k];
    // With several stacks the right side may be scattered over the array, so it is walked through
    // `pred` instead of by index.
    int32_t base = rhs;
    for (int i = 0; i < length; ++i)
        base = m_Items[base].pred;
    // The rule reaches below the shared part, so this stack now branches off at `base`. The split
    // point has to follow, or walks that stop at it would miss it.
    if (m_SplitPoint > base)
        m_SplitPoint = base;
    const int newState = GotoState(m_Items[base].lrState, kRuleLhs[rule]);
    // Another stack that already reached this state from the same state below, among the
    // states made since the last shift, takes this derivation as another option.
    for (int i = 0; i < m_StackCount; ++i)
    {
        if (i == k || m_Tops[i] == kNull)
            continue;
        // States with a lower position were made before the latest token was shifted and cannot
        // equal the new state, so the walk ends there.
        for (int32_t p = m_Tops[i]; p != kNull && p != base && p != m_SplitPoint && m_Items[p].position >= position;
             p = m_Items[p].pred)
        {
            if (m_Items[p].lrState == newState && m_Items[p].pred == base)
            {
                const Flow flow = AddDeferredAction(k, p, rhs, rule);
                // The other stack now stands for both derivations. This one ends here, which keeps
                // the number of stacks from growing with each ambiguity.
                MarkStackDeleted(k);
                return flow;
            }
        }
    }
    m_Tops[k] = base;
    return ShiftDeferred(k, newState, position, rhs, rule);
}

// Reduces stack k until it is ready to shift the lookahead or dies. On a normal return the stack
// is either deleted or has a shift action for the current token, which the shift loop in Parse
// relies on.
Flow GlrDriver::ProcessOneStack(int k, int32_t position)
{
    // Tested again each round because Reduce may have merged this stack into another and cleared
    // its top.
    while (m_Tops[k] != kNull)
    {
        const int state = m_Items[m_Tops[k]].lrState;
        if (kDefaultedState[state])
        {
            const int rule = kDefaultReduction[state];
            if (rule == 0)
            {
                MarkStackDeleted(k);
                return kFlowOk;
            }
            const Flow flow = Reduce(k, rule);
            if (flow != kFlowOk)
                return flow;
            continue;
        }
        const unsigned char* conflicts;
        const int action = LookUpAction(state, Lookahead(), &conflicts);
        m_LookaheadNeeds[k] = true;
        // Each further rule gets its own copy of the stack, run to its end by recursion. This
        // comes before stack k takes its own action, because the copies must start from the top as
        // it is now.
        for (; *conflicts != 0; ++conflicts)
        {
            int newStack;
            Flow flow = SplitStack(k, &newStack);
            if (flow == kFlowOk)
                flow = Reduce(newStack, *conflicts);
            if (flow == kFlowOk)
                flow = ProcessOneStack(newStack, position);
            if (flow != kFlowOk)
                return flow;
        }
        if (action > 0)
            break;
        if (action == 0)
        {
            MarkStackDeleted(k);
            break;
        }
        const Flow flow = Reduce(k, -action);
        if (flow != kFlowOk)
            return flow;
    }
    return kFlowOk;
}

Flow GlrDriver::ResolveStack()
{
    if (m_SplitPoint == kNull)
        return kFlowOk;
    int count = 0;
    for (int32_t s = m_Tops[0]; s != m_SplitPoint; s = m_Items[s].pred)
        ++count;
    return ResolveStates(m_Tops[0], count);
}

// Works from the bottom up, so values lower on the stack are ready first and actions run in source
// order. Recursion is as deep as `count`.
Flow GlrDriver::ResolveStates(int32_t state, int count)
{
    if (count <= 0)
        return kFlowOk;
    const Flow flow = ResolveStates(m_Items[state].pred, count - 1);
    if (flow != kFlowOk)
        return flow;
    return m_Items[state].resolved ? kFlowOk : ResolveValue(state);
}

// Two options are the same derivation when they use the same rule and their right-side symbols end
// at the same tokens. They may still differ inside a symbol, which MergeOptionSets takes care of.
bool GlrDriver::IdenticalOptions(int32_t a, int32_t b) const
{
    if (m_Items[a].rule != m_Items[b].rule)
        return false;
    int32_t sa = m_Items[a].rhsState, sb = m_Items[b].rhsState;
    for (int n = kRuleLength[m_Items[a].rule]; n > 0; --n, sa = m_Items[sa].pred, sb = m_Items[sb].pred)
        if (m_Items[sa].position != m_Items[sb].position)
            return false;
    return true;
}

void GlrDriver::MergeOptionSets(int32_t a, int32_t b)
{
    // The right-side states of two identical derivations share their values or their options.
    int32_t sa = m_Items[a].rhsState, sb = m_Items[b].rhsState;
    for (int n = kRuleLength[m_Items[a].rule]; n > 0; --n, sa = m_Items[sa].pred, sb = m_Items[sb].pred)
    {
        Item& x = m_Items[sa];
        Item& y = m_Items[sb];
        // From here down both chains are the same states, so nothing is left to share.
        if (sa == sb)
            break;
        if (x.resolved)
        {
            y.resolved = true;
            y.value = x.value;
        }
        else if (y.resolved)
        {
            x.resolved = true;
            x.value = y.value;
        }
        else
        {
            // Union of the two option lists, both kept in decreasing item order.
            int32_t* link = &x.firstOption;
            int32_t z = y.firstOption;
            while (true)
            {
                if (z == *link || z == kNull)
                    break;
                if (*link == kNull)
                {
                    *link = z;
                    break;
                }
                // Inserts z before the smaller entry and goes on with the rest of y's list. For x
                // holding 9, 5 and y holding 12, 7, the result is 12, 9, 7, 5. Reaching an equal
                // entry ends the loop, as the tails are then the same.
                if (*link < z)
                {
                    const int32_t rest = *link;
                    *link = z;
                    z = m_Items[z].next;
                    m_Items[*link].next = rest;
                }
                link = &m_Items[*link].next;
            }
            y.firstOption = x.firstOption;
        }
    }
}

// Compares each option with the best so far, then runs the action of the winner only. The state
// must have at least one option, since the first is read without a check.
Flow GlrDriver::ResolveValue(int32_t state)
{
    int32_t best = m_Items[state].firstOption;
    int32_t previous = best;
    for (int32_t option = m_Items[best].next; option != kNull; option = m_Items[previous].next)
    {
        if (IdenticalOptions(best, option))
        {
            MergeOptionSets(best, option);
            // Unlinks the duplicate and leaves `previous` in place, so the loop goes on with the
            // option after it.
            m_Items[previous].next = m_Items[option].next;
            continue;
        }
        // The higher preference number wins; equal numbers, or a 0 on either side, are an ambiguity.
        const int pa = kRulePreference[m_Items[best].rule];
        const int pb = kRulePreference[m_Items[option].rule];
        if (pa == pb || pa == 0 || pb == 0)
            return ReportAmbiguity(best, option);
        if (pa < pb)
            best = option;
        previous = option;
    }
    ExpressionSemanticValue value;
    const Flow flow = ResolveAction(best, &value);
    if (flow != kFlowOk)
    {
        m_Items[state].firstOption = kNull;
        return flow;
    }
    m_Items[state].resolved = true;
    m_Items[state].value = value;
    return kFlowOk;
}

Flow GlrDriver::ResolveAction(int32_t option, ExpressionSemanticValue* value)
{
    const int rule = m_Items[option].rule;
    const int length = kRuleLength[rule];
    // The right-side values must exist before the action can read them, so this may resolve
    // further nested states. Resolving adds no items, which keeps the value pointers below valid.
    const Flow flow = ResolveStates(m_Items[option].rhsState, length);
    if (flow != kFlowOk)
        return flow;
    const ExpressionSemanticValue* values[kMaxRuleLength];
    int32_t s = m_Items[option].rhsState;
    for (int i = length - 1; i >= 0; --i, s = m_Items[s].pred)
        values[i] = &m_Items[s].value;
    *value = RunAction(m_Context, rule, values);
    return kFlowOk;
}

// Prints one derivation as an indented tree. For a nested unresolved state only its first option
// is shown, not the alternatives.
void GlrDriver::ReportTree(int32_t option, int indent) const
{
    const int rule = m_Items[option].rule;
    const int length = kRuleLength[rule];
    int32_t states[1 + kMaxRuleLength];
    int32_t s = m_Items[option].rhsState;
    for (int i = length; i > 0; --i, s = m_Items[s].pred)
        states[i] = s;
    // Slot 0 holds the state below the rule, whose position marks where the first symbol starts.
    // If that is 2 and the last state is at 5, the rule covers tokens 3 to 5.
    states[0] = s;
    const long first = (s == kNull ? 0 : m_Items[s].position) + 1;
    const long last = m_Items[m_Items[option].rhsState].position;
    const char* lhs = kSymbolNames[kRuleLhs[rule]];
    if (last < first)
        ConsolePrintf("%*s%s -> <Rule %d, empty>\n", indent, "", lhs, rule - 1);
    else
        ConsolePrintf("%*s%s -> <Rule %d, tokens %lu .. %lu>\n", indent, "", lhs, rule - 1, (unsigned long)first,
                      (unsigned long)last);
    for (int i = 1; i <= length; ++i)
    {
        const Item& item = m_Items[states[i]];
        if (item.resolved)
        {
            const long from = (states[i - 1] == kNull ? 0 : m_Items[states[i - 1]].position) + 1;
            const char* name = kSymbolNames[kAccessingSymbol[item.lrState]];
            if (from > item.position)
                ConsolePrintf("%*s%s <empty>\n", indent + 2, "", name);
            else
                ConsolePrintf("%*s%s <tokens %lu .. %lu>\n", indent + 2, "", name, (unsigned long)from,
                              (unsigned long)item.position);
        }
        else
            ReportTree(item.firstOption, indent + 2);
    }
}

Flow GlrDriver::ReportAmbiguity(int32_t a, int32_t b)
{
    ConsolePrintf("Ambiguity detected.\n");
    ConsolePrintf("Option 1,\n");
    ReportTree(a, 2);
    ConsolePrintf("\nOption 2,\n");
    ReportTree(b, 2);
    ConsolePrintf("\n");
    m_Context.ReportError("syntax is ambiguous");
    return kFlowAbort;
}

// Restores the consecutive layout that Reduce needs for a single stack. It must run after
// ResolveStack, because the options refer by index to items that are dropped or overwritten here.
void GlrDriver::CompressStack()
{
    if (m_StackCount != 1 || m_SplitPoint == kNull)
        return;
    // Reverse the chain above the split point, then copy it down next to it.
    int32_t reversed = kNull;
    for (int32_t p = m_Tops[0]; p != m_SplitPoint;)
    {
        const int32_t below = m_Items[p].pred;
        m_Items[p].pred = reversed;
        reversed = p;
        p = below;
    }
    m_ItemCount = m_SplitPoint + 1;
    m_Tops[0] = m_SplitPoint;
    while (reversed != kNull)
    {
        // Read before the copy, as the target may be this same item and its `pred` is about to
        // change. Targets never lie above their source, so states still waiting to be copied are
        // not overwritten.
        const int32_t above = m_Items[reversed].pred;
        m_Items[m_ItemCount] = m_Items[reversed];
        m_Items[m_ItemCount].pred = m_ItemCount - 1;
        m_Tops[0] = m_ItemCount++;
        reversed = above;
    }
    m_SplitPoint = kNull;
    // The old index would now name a different item or none.
    m_LastDeleted = kNull;
}

void GlrDriver::ReportSyntaxError()
{
    if (m_LookaheadCode == kNoLookahead)
    {
        m_Context.ReportError("syntax error");
        return;
    }
    // The tokens with an explicit action in this state, in symbol order; more than four are not listed.
    const int state = m_Items[m_Tops[0]].lrState;
    const char* names[5] = {kSymbolNames[m_LookaheadSymbol]};
    int count = 1;
    if (!kDefaultedState[state])
    {
        for (int symbol = 0; symbol < kTerminalCount; ++symbol)
        {
            if (kActions[state][symbol] == 0 || symbol == kErrorSymbol)
                continue;
            // The array holds the unexpected token and four expected ones. A fifth expected token
            // sets the count back to 1, so the message names only the unexpected one.
            if (count == 5)
            {
                count = 1;
                break;
            }
            names[count++] = kSymbolNames[symbol];
        }
    }
    CoreString message("syntax error, unexpected ", kMemString);
    message.Append(names[0]);
    for (int i = 1; i < count; ++i)
    {
        // Two expected tokens give "unexpected A, expecting B or C".
        message.Append(i == 1 ? ", expecting " : " or ");
        message.Append(names[i]);
    }
    m_Context.ReportError(message.c_str());
}

Flow GlrDriver::Parse()
{
    m_Items = static_cast<Item*>(
        AllocateWithLabel(kInitialItems * sizeof(Item), 16, kMemUtility, kAllocateOptionTolerateFailure, "", 0));
    m_Tops = static_cast<int32_t*>(
        AllocateWithLabel(kInitialStacks * sizeof(int32_t), 16, kMemUtility, kAllocateOptionTolerateFailure, "", 0));
    m_LookaheadNeeds = static_cast<bool*>(
        AllocateWithLabel(kInitialStacks * sizeof(bool), 16, kMemUtility, kAllocateOptionTolerateFailure, "", 0));
    if (m_Items == nullptr || m_Tops == nullptr || m_LookaheadNeeds == nullptr)
        return kFlowExhausted;
    // Set only after all three allocations worked. NewItem and SplitStack double these capacities,
    // so they must not be 0 when the first state is pushed.
    m_ItemCapacity = kInitialItems;
    m_StackCapacity = kInitialStacks;
    m_StackCount = 1;
    m_Tops[0] = kNull;
    m_LookaheadNeeds[0] = false;
    ExpressionSemanticValue empty;
    std::memset(&empty, 0, sizeof(empty));
    // The bottom state has LR state 0 and position 0. Its `pred` is kNull, taken from the top set
    // above.
    Flow flow = Shift(0, 0, 0, empty);
    if (flow != kFlowOk)
        return flow;
    int32_t position = 0;

    while (true)
    {
        // Deterministic operation: one stack, actions run at once.
        while (true)
        {
            const int state = m_Items[m_Tops[0]].lrState;
            if (state == kFinalState)
                return kFlowOk;
            // Such a state reduces without looking at a token, so the scanner is not asked for one
            // earlier than needed.
            if (kDefaultedState[state])
            {
                const int rule = kDefaultReduction[state];
                if (rule == 0)
                {
                    ReportSyntaxError();
                    return kFlowAbort;
                }
                flow = Reduce(0, rule);
            }
            else
            {
                const unsigned char* conflicts;
                const int action = LookUpAction(state, Lookahead(), &conflicts);
                // Leaves before anything is shifted or reduced. The lookahead stays stored, and
                // the loop below starts with the same state and token.
                if (*conflicts != 0)
                    break;
                if (action > 0)
                {
                    // Clears only the code. The token's value stays in m_LookaheadValue until the
                    // next read, so it can still be passed to Shift.
                    m_LookaheadCode = kNoLookahead;
                    flow = Shift(0, action, ++position, m_LookaheadValue);
                }
                else if (action == 0)
                {
                    ReportSyntaxError();
                    return kFlowAbort; // no error rules: recovery always fails
                }
                else
                    flow = Reduce(0, -action);
            }
            if (flow != kFlowOk)
                return flow;
        }

        // Nondeterministic operation: every stack reduces on the lookahead, then all shift it.
        while (true)
        {
            for (int k = 0; k < m_StackCount; ++k)
                m_LookaheadNeeds[k] = m_LookaheadCode != kNoLookahead;
            // The count is read again each time round, so stacks split off during the loop are
            // visited too.
            for (int k = 0; k < m_StackCount; ++k)
            {
                flow = ProcessOneStack(k, position);
                if (flow != kFlowOk)
                    return flow;
            }
            RemoveDeletes();
            if (m_StackCount == 0)
            {
                // Every stack failed on this token. The one that died last is brought back so that
                // the message can list what its state expected.
                UndeleteLastStack();
                if (m_StackCount == 0)
                {
                    m_Context.ReportError("syntax error");
                    return kFlowAbort;
                }
                // Runs the deferred actions of the revived stack. If it finds an ambiguity, that
                // is reported in place of the syntax error.
                flow = ResolveStack();
                if (flow != kFlowOk)
                    return flow;
                ReportSyntaxError();
                return kFlowAbort;
            }
            const int symbol = m_LookaheadSymbol;
            m_LookaheadCode = kNoLookahead;
            // Advances once per token, not once per stack, so positions can be compared between
            // stacks.
            ++position;
            for (int k = 0; k < m_StackCount; ++k)
            {
                const unsigned char* conflicts;
                // The stacks left here have a shift for this symbol, so the action is a positive
                // state number and can go straight to Shift.
                const int action = LookUpAction(m_Items[m_Tops[k]].lrState, symbol, &conflicts);
                flow = Shift(k, action, position, m_LookaheadValue);
                if (flow != kFlowOk)
                    return flow;
            }
            // With more than one stack left, options stay unresolved and the next token is read,
            // since it may rule some of the stacks out.
            if (m_StackCount == 1)
            {
                flow = ResolveStack();
                if (flow != kFlowOk)
                    return flow;
                CompressStack();
                break;
            }
        }
    }
}
} // namespace

// Uses a new driver for each call, so no parser state is carried over. The tree is handed over
// through context.SetProgram when rule 2 is reduced, and the return value only tells how the parse
// ended.
int ExpressionParser::Parse(ExpressionScanState* scanner, ExpressionParseContext& context)
{
    GlrDriver driver(scanner, context);
    return driver.Run();
}
