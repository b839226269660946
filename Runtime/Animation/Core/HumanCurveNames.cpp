/*
 * Builds two name tables and answers lookups between index, name and CRC-32 identifier. The human
 * curve names are composed from parts in index order, then hashed into a sorted list that
 * FindHumanCurveIndex searches by bisection; the predefined names are a literal list whose hashes
 * are filled in on first use. Position is the index in both tables, so reordering a list or a loop
 * renumbers the curves or names after it.
 */
#include "Runtime/Animation/Core/HumanCurveNames.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Core/Utilities/Crc32.h"

namespace
{
struct HumanCurveTable
{
    // Room for 39 characters and the terminator. A longer name would be cut by snprintf and so
    // hash to a different identifier; the longest finger name, "RightHand.Middle.3 Stretched",
    // takes 28.
    static constexpr int kNameBytes = 40;
    char names[kHumanCurveCount][kNameBytes] = {};
    // (identifier, index) of the named curves, sorted by identifier.
    std::pair<uint32_t, int32_t> byIdentifier[kHumanCurveCount];
    int32_t namedCount = 0;

    HumanCurveTable()
    {
        int32_t index = 0;
        // Joins up to four parts into the next free slot. It does not check the index, so the
        // loops below must add exactly kHumanCurveCount names: 14 + 28 + 55 + 40 + 24 = 161.
        auto add = [&](const char* a, const char* b = "", const char* c = "", const char* d = "")
        { std::snprintf(names[index++], kNameBytes, "%s%s%s%s", a, b, c, d); };
        for (const char* name :
             {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w", "RootT.x",
              "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"})
            add(name);
        // Seven curves per goal, T before Q: "LeftFootT.x" is 14, "RightFootT.x" is 21 and
        // "RightHandQ.w" is 41.
        for (const char* goal : {"LeftFoot", "RightFoot", "LeftHand", "RightHand"})
        {
            for (const char* axis : {".x", ".y", ".z"})
                add(goal, "T", axis);
            for (const char* axis : {".x", ".y", ".z", ".w"})
                add(goal, "Q", axis);
        }
        for (int32_t muscle = 0; muscle < HumanTrait::kBodyMuscleCount; ++muscle)
            add(HumanTrait::GetBodyMuscleName(muscle));
        // Index = 97 + 20 * hand + 4 * finger + kind, so "RightHand.Index.2 Stretched" is 97 + 20
        // + 4 + 2 = 123.
        for (const char* hand : {"LeftHand.", "RightHand."})
            for (const char* finger : {"Thumb", "Index", "Middle", "Ring", "Little"})
                for (const char* kind : {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"})
                    add(hand, finger, ".", kind);
        // Index = 137 + 3 * bone + axis, so "NeckTDOF.y" is 137 + 9 + 1 = 147.
        for (const char* bone :
             {"Spine", "Chest", "UpperChest", "Neck", "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder"})
            for (const char* axis : {".x", ".y", ".z"})
                add(bone, "TDOF", axis);
        // Empty names keep their index but stay out of the search list, which is why namedCount
        // can be lower than kHumanCurveCount.
        for (int32_t i = 0; i < kHumanCurveCount; ++i)
            if (names[i][0] != 0)
                byIdentifier[namedCount++] = std::make_pair(ComputeCRC32OfString(names[i]), i);
        std::sort(byIdentifier, byIdentifier + namedCount);
    }
};

const HumanCurveTable& Table()
{
    // A function-local static: the language makes concurrent first callers wait until the
    // constructor has finished.
    static const HumanCurveTable table;
    return table;
}

// Too many entries would not compile, but too few would leave null pointers at the end for the
// hashing loop to read, so change kPredefinedNameCount together with the list.
constexpr const char* kPredefinedNames[kPredefinedNameCount] = {
    "T",
    "Q",
    "S",
    "A",
    "B",
    "C",
    "D",
    "E",
    "X",
    "Y",
    "Z",
    "W",
    "Result",
    "Min",
    "Max",
    "Value",
    "MinMin",
    "MinMax",
    "MaxMin",
    "MaxMax",
    "In",
    "Out",
    "RangeA",
    "RangeB",
    "RangeC",
    "RangeD",
    "RangeE",
    "WeightA",
    "WeightB",
    "WeightC",
    "WeightD",
    "WeightE",
    "OutA",
    "OutB",
    "OutC",
    "OutD",
    "OutE",
    "Num",
    "Den",
    "Rem",
    "DampTime",
    "DeltaTime",
    "PreviousValue",
    "GravityWeight",
    "SrcRefX",
    "DstRefX",
    "SrcPivotX",
    "DstPivotX",
    "RefWeight",
    "PivotWeight",
    "XI",
    "XO",
    "Condition",
    "StateTime",
    "StateSpeed",
    "StateExitTime",
    "DoTransition",
    "NextStateStartTime",
    "TransitionDuration",
    "TransitionOffset",
    "TransitionStartTime",
    "StateMachineWeight",
    "TransitionTime",
    "BlendWeight",
    "StateWeight",
    "StabilizeFeet",
    "RootX",
    "LeftFoot.WeightT",
    "LeftFoot.WeightR",
    "RightFoot.WeightT",
    "RightFoot.WeightR",
    "ComputeSource",
    "LookAt",
    "LeftFootX",
    "RightFootX",
    "LeftFootSpeedT",
    "LeftFootSpeedQ",
    "RightFootSpeedT",
    "RightFootSpeedQ",
    "LeftFootStableT",
    "LeftFootStableQ",
    "RightFootStableT",
    "RightFootStableQ",
    "RootSpeedT",
    "RootSpeedQ",
    "RootStableT",
    "RootStableQ",
    "LeftFootProjX",
    "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX",
    "RightFootSafeX",
    "PositionX",
    "PositionY",
    "PositionZ",
    "QuaternionX",
    "QuaternionY",
    "QuaternionZ",
    "QuaternionW",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "DynamicCurve",
};
uint32_t s_PredefinedIDs[kPredefinedNameCount];
std::once_flag s_PredefinedOnce;
} // namespace

void InitializeHumanCurveNames()
{
    Table();
}

void ReleaseHumanCurveNames() {}

uint32_t GetPredefinedNameID(int32_t index)
{
    // Runs before the range test, so even an out-of-range first call fills the whole table.
    std::call_once(s_PredefinedOnce,
                   []
                   {
                       for (int32_t i = 0; i < kPredefinedNameCount; ++i)
                           s_PredefinedIDs[i] = ComputeCRC32OfString(kPredefinedNames[i]);
                   });
    return index >= 0 && index < kPredefinedNameCount ? s_PredefinedIDs[index] : 0u;
}

const char* GetPredefinedName(int32_t index)
{
    return index >= 0 && index < kPredefinedNameCount ? kPredefinedNames[index] : nullptr;
}

int32_t FindHumanCurveIndex(uint32_t identifier)
{
    const HumanCurveTable& table = Table();
    const auto* end = table.byIdentifier + table.namedCount;
    // Pairs sort by identifier, then index. Searching with index -1, below any real one, lands on
    // the first pair with this identifier, so the lowest index would win if two names shared a
    // hash.
    const auto* found = std::lower_bound(table.byIdentifier, end, std::make_pair(identifier, int32_t(-1)));
    return found != end && found->first == identifier ? found->second : -1;
}

const char* GetHumanCurveName(int32_t index)
{
    // The range test comes first because it guards the array read. The returned pointer is into
    // static storage, so the caller does not free it.
    if (index < 0 || index >= kHumanCurveCount || Table().names[index][0] == 0)
        return nullptr;
    return Table().names[index];
}
