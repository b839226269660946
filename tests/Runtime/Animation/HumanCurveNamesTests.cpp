/*
 * Checks the human curve names in both directions, index to name and CRC-32 identifier to index,
 * and the separate table of predefined names.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Core/HumanCurveNames.h"

// Identifiers from an outside CRC-32 (zlib's crc32).
TEST(HumanCurveNames, NamesSitAtTheirIndicesAndIdentifiersFindThem)
{
    InitializeHumanCurveNames();
    struct Case
    {
        int32_t index;
        const char* name;
    };
    // The cases sit at the edges of the groups, where a missing name would shift all that follow:
    // the left hand's fingers start at 97 and the right hand's at 117, 20 names apart.
    for (const Case& c : {Case{0, "MotionT.x"}, Case{13, "RootQ.w"}, Case{14, "LeftFootT.x"},
                          Case{41, "RightHandQ.w"}, Case{42, "Spine Front-Back"}, Case{96, "Right Hand In-Out"},
                          Case{97, "LeftHand.Thumb.1 Stretched"}, Case{116, "LeftHand.Little.3 Stretched"},
                          Case{117, "RightHand.Thumb.1 Stretched"}, Case{136, "RightHand.Little.3 Stretched"},
                          Case{137, "SpineTDOF.x"}, Case{160, "RightShoulderTDOF.z"}})
        EXPECT_EQ(std::string(GetHumanCurveName(c.index)), c.name) << c.index;
    for (int32_t i = 0; i < kHumanCurveCount; ++i)
        EXPECT_NE(GetHumanCurveName(i), nullptr) << i;
    EXPECT_EQ(GetHumanCurveName(161), nullptr);

    EXPECT_EQ(FindHumanCurveIndex(0x0934fea1u), 0);
    EXPECT_EQ(FindHumanCurveIndex(0x316cd34bu), 42);
    EXPECT_EQ(FindHumanCurveIndex(0x65f9c0e9u), 97);
    EXPECT_EQ(FindHumanCurveIndex(0xbf61630au), 160);
    // This is the identifier of GravityWeight, a predefined name but no human curve, so the search
    // must give -1.
    EXPECT_EQ(FindHumanCurveIndex(0x7d7fbe84u), -1);
    ReleaseHumanCurveNames();
}

TEST(HumanCurveNames, PredefinedNamesCarryTheirIdentifiers)
{
    // The predefined names are read here without InitializeHumanCurveNames.
    EXPECT_EQ(GetPredefinedNameID(43), 0x7d7fbe84u);
    EXPECT_EQ(std::string(GetPredefinedName(43)), "GravityWeight");
    EXPECT_EQ(GetPredefinedNameID(0), 0xbe047a60u);
    EXPECT_EQ(GetPredefinedNameID(102), 0xc233c3b4u);
    EXPECT_EQ(std::string(GetPredefinedName(67)), "LeftFoot.WeightT");
    EXPECT_EQ(GetPredefinedName(103), nullptr);
}
