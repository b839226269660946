/*
 * Checks the two registries that turn shader texts into small integers: keywords, with their bit
 * sets and their conversion to and from strings, and tags. Exact numbers are expected throughout,
 * so each test relies on starting with just the built-in entries, and new texts count on from
 * there. The keyword part goes from single texts through parsing and sorted output to a full
 * table. The tag part covers case-insensitive interning, ids shared by tags and light modes, and
 * several threads adding the same text at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "ShaderTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
using ShaderKeywords = ShaderFixture;

ShaderKeywordBits Bits(std::initializer_list<int32_t> keywords)
{
    ShaderKeywordBits bits;
    for (int32_t k : keywords)
        bits.Enable(k);
    return bits;
}

// Keeps the order KeywordBitsToNames delivers, so the callers can check the sorting; only the
// string type changes, to allow a plain vector comparison.
std::vector<std::string> Names(const ShaderKeywordBits& bits)
{
    std::vector<CoreString> names;
    KeywordBitsToNames(bits, names);
    std::vector<std::string> texts;
    for (const CoreString& name : names)
        texts.emplace_back(name.c_str());
    return texts;
}

TEST_F(ShaderKeywords, BuiltinsHaveFixedIndicesAndNewTextsCountOn)
{
    EXPECT_EQ(ShaderKeywordMap::Create("SPOT"), kKeywordSpot);
    EXPECT_EQ(ShaderKeywordMap::Create("FOG_EXP"), kKeywordFogExp);
    EXPECT_EQ(ShaderKeywordMap::Create("_EMISSION"), kKeywordEmission);
    EXPECT_EQ(ShaderKeywordMap::Create("ORVEX_HDR_ON"), kKeywordHdrOn);
    EXPECT_EQ(ShaderKeywordMap::Create("EDITOR_VISUALIZATION"), 31);
    // The built-ins fill 0 to 31, so the first new text gets 32. Asking for it again after
    // MY_SECOND gives 32 once more and uses up no index.
    EXPECT_EQ(ShaderKeywordMap::Create("MY_FIRST"), 32);
    EXPECT_EQ(ShaderKeywordMap::Create("MY_SECOND"), 33);
    EXPECT_EQ(ShaderKeywordMap::Create("MY_FIRST"), 32);
    EXPECT_STREQ(ShaderKeywordMap::GetName(32), "MY_FIRST");
    EXPECT_STREQ(ShaderKeywordMap::GetName(19), "_EMISSION");
    // Index 34 has not been given out and 300 lies beyond the table of 256. Both yield an empty
    // string, never null, so callers may use the result directly.
    EXPECT_STREQ(ShaderKeywordMap::GetName(34), "");
    EXPECT_STREQ(ShaderKeywordMap::GetName(300), "");
}

TEST_F(ShaderKeywords, ParsingSplitsAtBlanksAndNamesComeBackSorted)
{
    // Starts with bits that the text does not name, to show that parsing replaces the set and does
    // not add to it.
    ShaderKeywordBits bits = Bits({3, 200});
    ParseKeywordString("  _EMISSION   FOG_EXP ", bits);
    EXPECT_EQ(bits, Bits({kKeywordFogExp, kKeywordEmission})) << "earlier bits are cleared";
    EXPECT_EQ(CountKeywordBits(bits), 2);

    ParseKeywordString("", bits);
    EXPECT_EQ(CountKeywordBits(bits), 0);

    // A text past the stack scratch takes the temporary allocator.
    std::string longText(3000, ' ');
    // The keyword stands behind 3000 blanks, so a parser that cut the text at its scratch size
    // would find nothing.
    longText += "SHADOWS_SOFT";
    longText += std::string(10, ' ');
    ParseKeywordString(longText.c_str(), bits);
    EXPECT_EQ(bits, Bits({kKeywordShadowsSoft}));

    // Upper-case letters sort before the underscore.
    EXPECT_EQ(Names(Bits({17, 19, 0})), (std::vector<std::string>{"FOG_EXP", "SPOT", "_EMISSION"}));
    CoreString text;
    KeywordBitsToString(Bits({17, 19, 0}), text);
    EXPECT_STREQ(text.c_str(), "FOG_EXP SPOT _EMISSION");
    KeywordBitsToString(ShaderKeywordBits(), text);
    EXPECT_STREQ(text.c_str(), "");
    // Takes both sides of the step from 31 to 32 and the last index, 255, where a count made word
    // by word would go wrong.
    EXPECT_EQ(CountKeywordBits(Bits({0, 31, 32, 100, 255})), 5);
}

TEST_F(ShaderKeywords, AFullTableAnswers255AndReportsOnce)
{
    // LogMessageOnce keeps its set between the start-up table's passes.
    RunInitCallbacks();
    if (!HasLogMessageOnceSet())
        GTEST_SKIP() << "the once-set was destroyed by an earlier cleanup pass in this process";
    // A report left by an earlier test would silence the one expected here.
    ClearLogMessageOnceSet();
    // Starts at the current count, so each new name carries its own index and the table ends
    // exactly full with K255.
    for (int32_t i = ShaderKeywordMap::GetCount(); i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(ShaderKeywordMap::Create(("K" + std::to_string(i)).c_str()), i);

    LogCapture log;
    // The answer for a text that does not fit is 255, which is also the index K255 holds.
    EXPECT_EQ(ShaderKeywordMap::Create("ONE_TOO_MANY"), 255);
    EXPECT_EQ(ShaderKeywordMap::Create("ONE_TOO_MANY"), 255);
    EXPECT_EQ(ShaderKeywordMap::Create("K100"), 100) << "existing keywords still resolve";
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
    const std::string& message = log.Logs()[0].text;
    // rfind with position 0 tests for a prefix: it can match only at the start, and then returns
    // 0.
    EXPECT_EQ(message.rfind("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                            "You will have to delete some shaders or make them use less keywords.\n"
                            "Keywords used in project now: SPOT DIRECTIONAL ",
                            0),
              0u)
        << message.substr(0, 300);
    EXPECT_NE(message.find(" K254"), std::string::npos) << "the whole table is listed";
    EXPECT_EQ(ShaderKeywordMap::GetCount(), kMaxShaderKeywords);
    // Emptied again so that later tests can have their messages reported.
    ClearLogMessageOnceSet();
}

using ShaderTags = ShaderFixture;

TEST_F(ShaderTags, TextsInternCaseInsensitivelyInTheirFixedOrder)
{
    EXPECT_EQ(ShaderTag::Intern("<invalid>"), 0);
    EXPECT_EQ(ShaderTag::GetKnownTag(kTagLightMode), 1);
    EXPECT_EQ(ShaderTag::GetKnownTag(kTagRenderPipeline), 17);
    EXPECT_EQ(ShaderTag::Intern("lightmode"), ShaderTag::GetKnownTag(kTagLightMode));
    // The registry keeps the spelling that came first, whatever case the lookup used.
    EXPECT_STREQ(ShaderTag::GetName(ShaderTag::Intern("lightmode")).c_str(), "LIGHTMODE");

    // Light-mode values that an earlier tag name spells differently share its id.
    EXPECT_EQ(ShaderTag::GetLightModeTag(kLightModeVertex), ShaderTag::GetKnownTag(kTagVertex));
    EXPECT_STREQ(ShaderTag::GetName(ShaderTag::GetLightModeTag(kLightModeVertex)).c_str(), "Vertex");
    EXPECT_EQ(ShaderTag::GetLightModeTag(kLightModeShadowCaster), ShaderTag::GetKnownTag(kTagShadowCaster));
    // Ids 0 to 17 belong to "<invalid>" and the known tags. Light modes whose text matches one of
    // those take no new id, so Always is the first to get one.
    EXPECT_EQ(ShaderTag::GetLightModeTag(kLightModeAlways), 18) << "the first light mode new to the registry";
    EXPECT_STREQ(ShaderTag::GetName(ShaderTag::GetLightModeTag(kLightModeForwardBase)).c_str(), "FORWARDBASE");
    EXPECT_EQ(GetRenderPathOfLightMode(kLightModeForwardAdd), kRenderPathForward);
    EXPECT_EQ(GetRenderPathOfLightMode(kLightModeMeta), kRenderPathNone);

    EXPECT_EQ(ShaderTag::Intern(""), 0);
    EXPECT_STREQ(ShaderTag::GetName(0).c_str(), "") << "though \"<invalid>\" has id 0";
    EXPECT_STREQ(ShaderTag::GetName(9999).c_str(), "<unknown tag>");
    EXPECT_STREQ(ShaderTag::GetName(-3).c_str(), "<unknown tag>");
}

TEST_F(ShaderTags, ConcurrentInternsOfANewTextAddOneEntry)
{
    // Interning one new text shows where the counter stands; the raced text must get the id right
    // after it.
    const int32_t next = ShaderTag::Intern("FirstNewTag") + 1;
    // Sized before the threads start, so each writes its own element and needs no lock.
    std::vector<int32_t> ids(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&ids, t] { ids[t] = ShaderTag::Intern(t % 2 ? "RaceTag" : "RACETAG"); });
    for (std::thread& thread : threads)
        thread.join();
    for (int32_t id : ids)
        EXPECT_EQ(id, next);
    // The equal ids alone would not reveal a wasted entry; the next text getting next + 1 does.
    EXPECT_EQ(ShaderTag::Intern("AfterRace"), next + 1);
}
} // namespace
