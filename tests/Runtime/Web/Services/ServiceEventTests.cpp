// Service event envelopes, the two request body forms and the delete-failure
// report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Web/Services/ServiceEvent.h"

namespace
{
class NamedEvent : public ServiceEvent
{
public:
    NamedEvent() : ServiceEvent("startupTime", 0) {}
    void TransferFields(JSONWrite& writer) override
    {
        ServiceEvent::TransferFields(writer);
        int32_t value = 7;
        writer.Transfer(value, "value");
    }
};

struct Records
{
    explicit Records(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts)
            list.push_back(EventRecord::Create(text.data(), text.size(), 0));
    }
    ~Records()
    {
        for (EventRecord* record : list)
            record->Release();
    }
    std::vector<EventRecord*> list;
};

std::string Body(EventBodyFormat format, const char* header, const std::vector<std::string>& texts, uint32_t count,
                 EventBodyResult& result, bool* built = nullptr)
{
    Records records(texts);
    CoreString body;
    const bool made = BuildEventBody(body, format, CoreString(header), records.list.data(), uint32_t(records.list.size()),
                                     count, result);
    if (built != nullptr)
        *built = made;
    return std::string(body.c_str(), body.size());
}
} // namespace

TEST(ServiceEvent, EnvelopeFormsByVersionAndPrefix)
{
    struct Case
    {
        uint32_t version;
        const char* prefix;
        const char* expected;
    };
    const Case cases[] = {
        {3, nullptr, "{\"type\":\"startupTime.v3\",\"msg\":{\"ts\":1234,\"value\":7}}"},
        {3, "", "{\"type\":\"startupTime.v3\",\"msg\":{\"ts\":1234,\"value\":7}}"},
        {1, "analytics", "{\"type\":\"analytics.startupTime.v1\",\"msg\":{\"ts\":1234,\"value\":7}}"},
        {0, "analytics", "{\"type\":\"startupTime\",\"ts\":1234,\"value\":7}"},
    };
    for (const Case& c : cases)
    {
        NamedEvent event;
        event.SetTimeStamp(1234);
        CoreString text;
        event.ToJson(text, c.version, c.prefix);
        EXPECT_STREQ(text.c_str(), c.expected) << c.version;
    }
}

TEST(ServiceEvent, ValidityOfStoredTexts)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    const Case cases[] = {{"{}", true}, {" {}", false}, {"{} ", false}, {"", false}, {"{", false}, {"{\"a\":1}", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsValidEventText(c.text, std::string(c.text).size()), c.valid) << "'" << c.text << "'";
}

TEST(ServiceEvent, BodyFormsForHeaderAndThreeEvents)
{
    const std::vector<std::string> events = {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"};
    struct Case
    {
        EventBodyFormat format;
        const char* header;
        uint32_t count;
        const char* expected;
        uint32_t valid;
    };
    const Case cases[] = {
        {kEventBodyArray, "{\"s\":1}", 3, "{\"header\":{\"s\":1},\"events\":[{\"a\":1},{\"b\":2},{\"c\":3}]}", 3},
        {kEventBodyLines, "{\"s\":1}", 3, "{\"common\":{\"s\":1}}\n{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n", 3},
        {kEventBodyArray, "", 3, "{\"events\":[{\"a\":1},{\"b\":2},{\"c\":3}]}", 3},
        {kEventBodyLines, "", 2, "{\"a\":1}\n{\"b\":2}\n", 2},
        // More than the block holds is capped at its count.
        {kEventBodyArray, "", 9, "{\"events\":[{\"a\":1},{\"b\":2},{\"c\":3}]}", 3},
    };
    for (const Case& c : cases)
    {
        EventBodyResult result;
        EXPECT_EQ(Body(c.format, c.header, events, c.count, result), c.expected);
        EXPECT_EQ(result.valid, c.valid);
        EXPECT_EQ(result.skipped, 0u);
    }
}

TEST(ServiceEvent, InvalidEventsAreSkippedAndCounted)
{
    EventBodyResult result;
    EXPECT_EQ(Body(kEventBodyArray, "{}", {"{\"a\":1}", "(5)", "", "{\"b\":2}"}, 4, result),
              "{\"header\":{},\"events\":[{\"a\":1},{\"b\":2}]}");
    EXPECT_EQ(result.valid, 2u);
    EXPECT_EQ(result.skipped, 2u);

    bool built = true;
    EXPECT_EQ(Body(kEventBodyLines, "{}", {" {}", "x", "{"}, 3, result, &built), "");
    EXPECT_FALSE(built);
    EXPECT_EQ(result.valid, 0u);
    EXPECT_EQ(result.skipped, 3u);
}

TEST(ServiceEvent, DeleteFailedReport)
{
    DeleteFolderResults results;
    results.eDeleted = 0;
    results.eLocked = 1;
    results.sDeleted = 1;
    const char* event = "{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{\"path\":\"/a/archive\","
                        "\"folder\":\"12.0000abcd\",\"files\":[{\"name\":\"e\",\"result\":0,\"locked\":1},"
                        "{\"name\":\"s\",\"result\":1,\"locked\":0}]}}";
    DeleteFailedEvent failed(CoreString("/a/archive"), CoreString("12.0000abcd"), results);
    EXPECT_STREQ(failed.GetTypeName().c_str(), "error");
    EXPECT_EQ(failed.GetFlags(), uint32_t(kServiceEventUrgent));

    CoreString body;
    BuildDeleteFailedBody(body, kEventBodyArray, CoreString("{\"h\":1}"), CoreString("/a/archive"),
                          CoreString("12.0000abcd"), results);
    EXPECT_EQ(std::string(body.c_str()), std::string("{\"header\":{\"h\":1},\"events\":[") + event + "]}");
    BuildDeleteFailedBody(body, kEventBodyLines, CoreString("{\"h\":1}"), CoreString("/a/archive"),
                          CoreString("12.0000abcd"), results);
    EXPECT_EQ(std::string(body.c_str()), std::string("{\"common\":{\"h\":1}}\n") + event);
}

TEST(ServiceEvent, RecordLinesAndReferenceCount)
{
    EventRecord* record = EventRecord::Create("{\"a\":1}", 7, 3);
    record->AddRef();
    EXPECT_EQ(record->GetRefCount(), 2);
    CoreString line;
    record->AppendLine(line);
    EXPECT_STREQ(line.c_str(), "(3){\"a\":1}");
    record->flags = 0;
    line.clear();
    record->AppendLine(line);
    EXPECT_STREQ(line.c_str(), "{\"a\":1}");
    // Texts that would read back otherwise keep their flags written out.
    const char* const texts[][2] = {{"", "(0)"}, {"(3)x", "(0)(3)x"}, {"(a)x", "(a)x"}, {"(3", "(3"}, {"()x", "()x"}};
    for (const auto& text : texts)
    {
        record->json = text[0];
        line.clear();
        record->AppendLine(line);
        EXPECT_STREQ(line.c_str(), text[1]) << text[0];
    }
    record->Release();
    EXPECT_EQ(record->GetRefCount(), 1);
    record->Release();
}

TEST(ServiceEvent, DataBlockIdIsTheBodysSpookyHashInMemoryOrder)
{
    // Reference values from tests/Runtime/Web/Services/spooky.py; 300 bytes
    // take the hash's long form.
    const std::string longBody(300, 'x');
    struct Case
    {
        std::string body;
        const char* expected;
    };
    const Case cases[] = {
        {"", "1909f56bfc062723c751e8b465ee728b"},
        {"hello", "cae682d36a82683743e01ac7d11e945c"},
        {longBody, "ab2f719484aeba42f6553bb45a3c05d7"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MakeDataBlockId(c.body.data(), c.body.size()).c_str(), c.expected) << c.body.size();
    // Each length where the short and long forms change their steps, over
    // the bytes "abc...zabc...".
    const std::pair<size_t, const char*> lengths[] = {
        {15, "3b5b3ed0389692108de9a40223a0c69c"},  {16, "de112ba6bfdf954335ad12c9112ac1bb"},
        {31, "b78ed84c831e1e8e821d38efffcac2c9"},  {32, "8887949b5750efce765830f698edb71e"},
        {47, "a4aead12144948f71917d044213211fc"},  {191, "d914631dc10e2fd1e15e1c5c05b8f518"},
        {192, "c36a42778fdb052015729dbf010733e3"}, {287, "8506f2f2f4bbcd72fc42ccb589845ac6"},
        {288, "d48fbe2c524a2761e16d5fabdfec96af"},
    };
    for (const auto& length : lengths)
    {
        std::string body;
        for (size_t i = 0; i < length.first; ++i)
            body.push_back(char('a' + i % 26));
        EXPECT_STREQ(MakeDataBlockId(body.data(), body.size()).c_str(), length.second) << length.first;
    }
}
