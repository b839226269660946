// The libcurl layer's pure rules: request-header validation, the header
// line parser, the error texts and the proxy rule over the environment and
// the shell's proxy list.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kits/Win32/Win32Internet.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/Web/CurlLibrary.h"
#include "Runtime/Web/CurlSetup.h"
#include "Runtime/Web/HeaderMap.h"
#include "Runtime/Web/WebPlatformServices.h"

namespace
{
CoreString Bytes(const std::string& text)
{
    return CoreString(text.data(), CoreString::size_type(text.size()));
}

std::string Value(const HeaderMap& map, const char* name)
{
    const CoreString* value = map.Find(CoreString(name));
    return value != nullptr ? std::string(value->data(), value->size()) : "<none>";
}

TEST(HeaderMap, SetCheckedRefusesBadNamesValuesAndReservedNames)
{
    struct Case
    {
        std::string name, value;
        WebRequestError expected;
    } cases[] = {
        {"X-Ok", "plain value", kWebErrorOK},
        {"", "v", kWebErrorHeaderNameContainsInvalidCharacters},
        {"With Space", "v", kWebErrorHeaderNameContainsInvalidCharacters},
        {"Colon:", "v", kWebErrorHeaderNameContainsInvalidCharacters},
        {"High\x80", "v", kWebErrorHeaderNameContainsInvalidCharacters},
        {"X-Tab", "a\tb", kWebErrorHeaderValueContainsInvalidCharacters},
        {"X-CR", "a\rb", kWebErrorHeaderValueContainsInvalidCharacters},
        {"X-LF", "a\nb", kWebErrorHeaderValueContainsInvalidCharacters},
        {"X-Quote", "\"open", kWebErrorHeaderValueContainsInvalidCharacters},
        {"X-Comment", "a (b)", kWebErrorHeaderValueContainsInvalidCharacters},
        {"X-Escape", "\\x", kWebErrorHeaderValueContainsInvalidCharacters},
        {"X-Escaped-CR", "\"\\\r\"", kWebErrorHeaderValueContainsInvalidCharacters},
        {"X-Folded", "a\r\n b", kWebErrorOK},
        {"X-Quoted", "\"(a) \\\" b\"", kWebErrorOK},
        {"Content-Length", "5", kWebErrorCannotOverrideSystemHeaders},
        {"X-Orvex-Version", "1", kWebErrorCannotOverrideSystemHeaders},
        {"content-length", "5", kWebErrorOK},
    };
    for (const Case& c : cases)
    {
        HeaderMap map;
        EXPECT_EQ(map.SetChecked(Bytes(c.name), Bytes(c.value), true), c.expected) << c.name;
        EXPECT_EQ(map.Size(), c.expected == kWebErrorOK ? 1u : 0u) << c.name;
    }
}

TEST(HeaderMap, KeysIgnoreCaseAndTheEngineJoinsRepeatedValues)
{
    HeaderMap map;
    map.Set(CoreString("Accept"), CoreString("a"), false);
    map.Set(CoreString("accept"), CoreString("b"), false);
    EXPECT_EQ(Value(map, "ACCEPT"), "a,b");
    EXPECT_EQ(map.SetChecked(CoreString("Accept"), CoreString("c"), true), kWebErrorOK);
    EXPECT_EQ(Value(map, "accept"), "c");
    EXPECT_EQ(map.Size(), 1u);
}

TEST(HeaderMap, ParseLinesTrimsLeadingSpaceJoinsRepeatsAndSkipsLinesWithoutColon)
{
    struct Case
    {
        std::vector<std::string> lines;
        const char* name;
        std::string expected;
        size_t count;
    } cases[] = {
        {{"X-Pad:   a  \r\n"}, "X-Pad", "a  ", 1},
        {{"Set-Cookie: x=1\r\n", "Set-Cookie: y=2\r\n"}, "set-cookie", "x=1,y=2", 1},
        {{"X-E: full\r\n", "X-E:\r\n"}, "X-E", "", 1},
        {{"HTTP/1.1 200 OK\r\n", "\r\n"}, "HTTP/1.1 200 OK", "<none>", 0},
        {{"   \r\n"}, "X", "<none>", 0},
        {{"no colon here\r\nX-After: 1\r\n"}, "X-After", "1", 1},
        {{std::string("X-Nul: a\0b\r\n", 12)}, "X-Nul", std::string("a\0b", 3), 1},
        {{"X-Long: " + std::string(100000, 'v') + "\r\n"}, "X-Long", std::string(100000, 'v'), 1},
        {{"X-Cut: no line end"}, "X-Cut", "no line end", 1},
    };
    for (const Case& c : cases)
    {
        HeaderMap map;
        for (const std::string& line : c.lines)
            map.ParseLines(line.data(), line.size());
        EXPECT_EQ(Value(map, c.name), c.expected) << c.lines[0].substr(0, 40);
        EXPECT_EQ(map.Size(), c.count) << c.lines[0].substr(0, 40);
    }
}

TEST(WebRequestErrorTexts, CoverTheTableAndNothingElse)
{
    EXPECT_EQ(GetWebRequestErrorText(0), nullptr);
    EXPECT_EQ(GetWebRequestErrorText(1), nullptr);
    EXPECT_STREQ(GetWebRequestErrorText(2), "Unknown Error");
    EXPECT_STREQ(GetWebRequestErrorText(17), "Request aborted");
    EXPECT_STREQ(GetWebRequestErrorText(30), "Encountered invalid redirect (missing Location header?)");
    EXPECT_STREQ(GetWebRequestErrorText(37), "Not implemented");
    EXPECT_EQ(GetWebRequestErrorText(38), nullptr);
    EXPECT_EQ(GetWebRequestErrorText(-1), nullptr);
}

// The environment of each case, cleared again after it.
class ProxyRule : public testing::Test
{
protected:
    void SetUp() override { Clear(); }
    void TearDown() override
    {
        Clear();
        SetWebPlatformServices(nullptr);
    }
    static void Clear()
    {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "ORVEX_PROXYSERVER",
                                 "ORVEX_NOPROXY"})
            unsetenv(name);
    }
    static bool SystemList(CoreString& list)
    {
        if (s_List == nullptr)
            return false;
        list = s_List;
        return true;
    }
    static const char* s_List;
};
const char* ProxyRule::s_List = nullptr;

TEST_F(ProxyRule, EnvironmentWinsThenTheSystemListsHttpEntry)
{
    const WebPlatformServices services = {&SystemList};
    SetWebPlatformServices(&services);
    struct Case
    {
        const char* proxyServer;
        const char* list;
        const char* url;
        bool set;
        const char* proxy;
    } cases[] = {
        {"env:9", "ftp=a:1;http=b:2", "http://h/", true, "env:9"},
        {nullptr, "ftp=a:1;http=b:2", "http://h/", true, "b:2"},
        {nullptr, "a:1;b:2", "http://h/", true, "a:1"},
        {nullptr, "a:1", "http://h/", true, "a:1"},
        {nullptr, "ftp=a:1", "http://h/", false, ""},
        {nullptr, nullptr, "http://h/", false, ""},
        {"env:9", "http=b:2", "FILE:///tmp/x", false, ""},
    };
    for (const Case& c : cases)
    {
        Clear();
        if (c.proxyServer != nullptr)
            setenv("ORVEX_PROXYSERVER", c.proxyServer, 1);
        s_List = c.list;
        CurlProxySettings settings = ChooseCurlProxy(c.url);
        EXPECT_EQ(settings.setProxy, c.set) << c.url << " " << (c.list ? c.list : "-");
        EXPECT_STREQ(settings.proxy.c_str(), c.proxy) << (c.list ? c.list : "-");
        EXPECT_EQ(settings.consoleLines.size(), c.proxyServer != nullptr && c.set ? 1u : 0u);
    }
}

TEST_F(ProxyRule, ConsoleLinesMaskCredentialsButLibcurlGetsThemWhole)
{
    setenv("ORVEX_PROXYSERVER", "http://user:secret@proxy:8080", 1);
    setenv("ORVEX_NOPROXY", "localhost", 1);
    CurlProxySettings settings = ChooseCurlProxy("https://h/");
    ASSERT_EQ(settings.consoleLines.size(), 2u);
    EXPECT_STREQ(settings.consoleLines[0].c_str(),
                 "Setting up noproxy from ORVEX_NOPROXY environment variable. Setting to: localhost\n");
    EXPECT_STREQ(settings.consoleLines[1].c_str(),
                 "Setting up proxyserver from ORVEX_PROXYSERVER environment variable. Setting to: http://***@proxy:8080\n");
    EXPECT_STREQ(settings.proxy.c_str(), "http://user:secret@proxy:8080");
    EXPECT_STREQ(settings.noProxy.c_str(), "localhost");
    EXPECT_STREQ(MaskProxyCredentials(CoreString("proxy:1")).c_str(), "proxy:1");
    EXPECT_STREQ(MaskProxyCredentials(CoreString("u:p@proxy:1")).c_str(), "***@proxy:1");
}

TEST_F(ProxyRule, TheKitsListComesFromTheProxyVariables)
{
    struct Case
    {
        const char* http;
        const char* https;
        const char* list;
    } cases[] = {
        {"http://a:1/", "b:2", "http=a:1;https=b:2"},
        {nullptr, "b:2", "https=b:2"},
        {"a:1", nullptr, "http=a:1"},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        Clear();
        if (c.http != nullptr)
            setenv("http_proxy", c.http, 1);
        if (c.https != nullptr)
            setenv("https_proxy", c.https, 1);
        std::vector<uint16_t> units;
        bool answered = win32::GetCurrentUserProxyList(units);
        EXPECT_EQ(answered, c.list != nullptr);
        if (!answered)
            continue;
        CoreString list;
        ASSERT_TRUE(UTF16ToCoreString(units.data(), static_cast<uint32_t>(units.size()), list));
        EXPECT_STREQ(list.c_str(), c.list);
    }
}

TEST(CurlUsers, LibcurlLivesWhileAnyUserDoes)
{
    const int32_t before = GetCurlUserCount();
    AddCurlUser();
    AddCurlUser();
    EXPECT_EQ(GetCurlUserCount(), before + 2);
    RemoveCurlUser();
    RemoveCurlUser();
    EXPECT_EQ(GetCurlUserCount(), before);
    EXPECT_EQ(std::string(GetWebRequestUserAgent()).find("OrvexPlayer/"), 0u);
    EXPECT_NE(std::string(GetWebRequestUserAgent()).find(" (OrvexWebRequest/1.0, libcurl/7."), std::string::npos);
}

// In a fresh process (the threadsafe style runs the statement in a new run
// of this binary): counting a user leaves libcurl closed, and the first
// transfer opens it and sets it up, so a game that never transfers never
// loads it. Exit codes name the step that failed.
void CountAUserThenTransferAFile()
{
    AddCurlUser();
    if (IsCurlOpen())
        std::exit(2);
    const std::string path = std::string(std::getenv("ORVEX_TEST_TMP") ? std::getenv("ORVEX_TEST_TMP") : "/tmp") +
                             "/curl-first-transfer.txt";
    if (FILE* file = std::fopen(path.c_str(), "w"))
    {
        std::fputs("twelve bytes", file);
        std::fclose(file);
    }
    CURL* easy = Curl().easyInit();
    if (easy == nullptr || !IsCurlOpen())
        std::exit(3);
    std::string body;
    Curl().easySetopt(easy, CURLOPT_URL, ("file://" + path).c_str());
    Curl().easySetopt(easy, CURLOPT_WRITEDATA, &body);
    curl_write_callback write = [](char* data, size_t size, size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    };
    Curl().easySetopt(easy, CURLOPT_WRITEFUNCTION, write);
    const CURLcode result = Curl().easyPerform(easy);
    Curl().easyCleanup(easy);
    std::remove(path.c_str());
    RemoveCurlUser();
    std::exit(result == CURLE_OK && body == "twelve bytes" ? 0 : 4);
}

TEST(CurlUsers, TheLibraryOpensAtTheFirstTransferNotWhenAUserIsCounted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CountAUserThenTransferAFile(), testing::ExitedWithCode(0), "");
}
} // namespace
