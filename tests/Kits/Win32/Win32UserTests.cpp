// The kit's windows, message queue, timers, modules, message texts and
// clocks.

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "Kits/Win32/Win32System.h"
#include "Kits/Win32/Win32User.h"

namespace
{
using namespace win32;

// The time in milliseconds that FakeClock reports. Tests move it by hand, so timers fall due
// without waiting. It is not reset between tests, so only differences count.
uint64_t s_Clock = 1000;
// What Recording was sent, in order of arrival. SetUp empties it, and tests clear it again to drop
// the messages of creating a window.
std::vector<std::string> s_Seen;

uint64_t FakeClock()
{
    return s_Clock;
}

// The window procedure of the test class: it logs each message as a short string. Paint and close
// go on to DefWindowProc, because the tests depend on its validating the window and destroying it.
intptr_t Recording(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message)
    {
    case kWmCreate:
        s_Seen.push_back("create");
        // During creation lParam points to the CreateStruct. Returning -1 refuses the window, so a
        // test picks failure by passing a non-null createParams.
        return reinterpret_cast<const CreateStruct*>(lParam)->createParams != nullptr ? -1 : 0;
    case kWmDestroy:
        s_Seen.push_back("destroy");
        return 0;
    case kWmSize:
        // lParam packs the width into its low 16 bits and the height into the next 16: 0x00C8012C
        // is 300x200. wParam tells the kind of change, 0 for restored and 1 for minimized.
        s_Seen.push_back("size " + std::to_string(wParam) + " " + std::to_string(lParam & 0xFFFF) + "x" +
                         std::to_string((lParam >> 16) & 0xFFFF));
        return 0;
    case kWmPaint:
        s_Seen.push_back("paint");
        return DefWindowProc(window, message, wParam, lParam);
    case kWmClose:
        s_Seen.push_back("close");
        return DefWindowProc(window, message, wParam, lParam);
    default:
        s_Seen.push_back("message " + std::to_string(message));
        return 0;
    }
}

class Win32UserTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetUserState();
        SetUserClock(&FakeClock);
        s_Seen.clear();
        WindowClassDesc desc;
        desc.name = "KitUserTestClass";
        desc.procedure = &Recording;
        // The address of m_Instance is the instance handle. Create has to pass the same one, as
        // classes are looked up by name and instance.
        desc.instance = &m_Instance;
        // Room for two pointer-sized longs, at byte offsets 0 and sizeof(intptr_t).
        desc.windowExtraBytes = 2 * sizeof(intptr_t);
        m_Atom = RegisterClass(desc, nullptr);
        ASSERT_NE(m_Atom, 0);
    }
    void TearDown() override
    {
        // A test may end with windows still open, and a class with live windows cannot be
        // unregistered, so the user state is reset first.
        ResetUserState();
        UnregisterClassAtom(m_Atom, &m_Instance, nullptr);
        SetUserClock(nullptr);
    }
    // Makes a window of 300x200 including its frame. A non-null refuse reaches Recording as
    // createParams and makes creation fail, in which case the result is null.
    WindowHandle Create(uint32_t style, void* refuse = nullptr)
    {
        CreateWindowDesc desc;
        desc.className = "KitUserTestClass";
        desc.instance = &m_Instance;
        desc.style = style;
        desc.width = 300;
        desc.height = 200;
        desc.createParams = refuse;
        return CreateWindowEx(desc, nullptr);
    }
    // Every message retrieved and dispatched until the queue is idle.
    std::vector<uint32_t> Pump(int limit = 20)
    {
        std::vector<uint32_t> got;
        Message message;
        // The limit ends the loop even when a paint nobody validates keeps coming back.
        while (limit-- > 0 && PeekMessage(message, kPmRemove))
        {
            got.push_back(message.message);
            DispatchMessage(message);
        }
        return got;
    }
    int m_Instance = 0;
    uint16_t m_Atom = 0;
};

TEST_F(Win32UserTest, WindowLifeWithLongsTextAndRefusedCreation)
{
    int32_t error = -1;
    CreateWindowDesc unknown;
    unknown.className = "NoSuchClass";
    EXPECT_EQ(CreateWindowEx(unknown, &error), nullptr);
    EXPECT_EQ(error, kErrorCannotFindWindowClass);

    int refuse = 0;
    // Recording answers the create message with -1. The half-made window still gets its destroy
    // message before the caller receives null.
    EXPECT_EQ(Create(0, &refuse), nullptr);
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"create", "destroy"}));

    s_Seen.clear();
    WindowHandle window = Create(kWsOverlappedWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"create"})) << "a hidden window gets no size message";
    // Pointer-sized longs at byte offsets of the extra bytes, and user data.
    const intptr_t wide = static_cast<intptr_t>(0x123456789ABCDEF0ll);
    EXPECT_EQ(SetWindowLongPtr(window, 0, wide, &error), 0);
    EXPECT_EQ(error, kErrorNone);
    EXPECT_EQ(GetWindowLongPtr(window, 0, &error), wide);
    // Each set returns the value it replaces: 0 from the fresh slot above, and here the wide
    // value.
    EXPECT_EQ(SetWindowLongPtr(window, 0, 7, &error), wide);
    EXPECT_EQ(GetWindowLongPtr(window, sizeof(intptr_t), &error), 0);
    EXPECT_EQ(error, kErrorNone) << "a stored 0 is no failure";
    // With 8-byte pointers the first offset is 9, and a long read there would end at byte 17 of
    // 16. The other two lie before and well past the extra bytes.
    for (int32_t bad : {static_cast<int32_t>(sizeof(intptr_t) + 1), -1, 64})
    {
        GetWindowLongPtr(window, bad, &error);
        EXPECT_EQ(error, kErrorInvalidIndex) << bad;
    }
    SetWindowLongPtr(window, kGwlpUserData, 3, nullptr);
    EXPECT_EQ(GetWindowLongPtr(window, kGwlpUserData, nullptr), 3);
    EXPECT_TRUE(SetWindowText(window, u"T\u00eatu"));
    char16_t text[3];
    EXPECT_EQ(GetWindowText(window, text, 3), 2u);
    EXPECT_EQ(std::u16string(text), u"T\u00ea");

    // A class with a live window stays registered.
    EXPECT_FALSE(UnregisterClassAtom(m_Atom, &m_Instance, &error));
    EXPECT_EQ(error, kErrorClassHasWindows);
    EXPECT_EQ(CountClassWindows(m_Atom), 1);

    // One device context per window, refused for other windows and once
    // its window is gone.
    WindowHandle other = Create(0);
    DeviceContextHandle dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDC(window), dc);
    EXPECT_NE(GetDC(other), dc);
    EXPECT_EQ(WindowFromDC(dc), window);
    // The failed release by the wrong window changes nothing, as the owner can still release the
    // context on the next line.
    EXPECT_FALSE(ReleaseDC(other, dc));
    EXPECT_TRUE(ReleaseDC(window, dc));
    EXPECT_EQ(GetDC(nullptr), nullptr);
    EXPECT_EQ(WindowFromDC(window), nullptr) << "a window handle is no device context";
    EXPECT_TRUE(DestroyWindow(other, &error));

    EXPECT_TRUE(DestroyWindow(window, &error));
    EXPECT_EQ(WindowFromDC(dc), nullptr);
    EXPECT_FALSE(ReleaseDC(window, dc));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window, &error));
    EXPECT_EQ(error, kErrorInvalidWindowHandle);
    GetWindowLongPtr(window, 0, &error);
    EXPECT_EQ(error, kErrorInvalidWindowHandle);
    EXPECT_FALSE(PostMessage(window, kWmUser, 0, 0, &error));
    EXPECT_EQ(error, kErrorInvalidWindowHandle);
}

TEST_F(Win32UserTest, FrameMetricsAgreeBetweenAdjustAndClientRect)
{
    struct Case
    {
        uint32_t style;
        Rect expected;
    };
    // The client area is 320x240 in each row, so the differences are the frame:
    // kWsOverlappedWindow has 8 pixels left, right and below, and 31 on top.
    const Case cases[] = {
        {kWsOverlappedWindow, {-8, -31, 328, 248}},
        {kWsCaption | kWsSysMenu, {-3, -26, 323, 243}},
        {kWsPopup | kWsBorder, {-1, -1, 321, 241}},
        {kWsPopup, {0, 0, 320, 240}},
    };
    for (const Case& c : cases)
    {
        Rect rect{0, 0, 320, 240};
        AdjustWindowRectEx(rect, c.style, false, 0);
        EXPECT_EQ(rect.left, c.expected.left) << c.style;
        EXPECT_EQ(rect.top, c.expected.top) << c.style;
        EXPECT_EQ(rect.right, c.expected.right) << c.style;
        EXPECT_EQ(rect.bottom, c.expected.bottom) << c.style;
        // A window of the adjusted size has the asked client size.
        WindowHandle window = Create(c.style);
        // Create made the window 300x200, so it is resized to the adjusted outer size, 336x279 in
        // the first row. Taking off the frame again, 336 - 16 and 279 - 39, gives back 320x240.
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, kSwpNoMove);
        Rect client;
        ASSERT_TRUE(GetClientRect(window, client));
        EXPECT_EQ(client.right, 320) << c.style;
        EXPECT_EQ(client.bottom, 240) << c.style;
        DestroyWindow(window, nullptr);
    }
}

TEST_F(Win32UserTest, QueueOrderPaintUntilValidatedQuitAndTimers)
{
    WindowHandle window = Create(kWsOverlappedWindow | kWsVisible);
    ASSERT_NE(window, nullptr);
    // The size message carries the client area, not the outer size: 300 - 16 is 284 and 200 - 39
    // is 161.
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"create", "size 0 284x161"}));

    PostMessage(window, kWmUser + 1, 0, 0, nullptr);
    PostMessage(window, kWmUser + 2, 0, 0, nullptr);
    // Posted messages in order, then the paint of the visible window, which
    // DefWindowProc validates; then the queue is idle.
    EXPECT_EQ(Pump(), (std::vector<uint32_t>{kWmUser + 1, kWmUser + 2, kWmPaint}));
    EXPECT_TRUE(Pump().empty());
    // A paint that nobody validates stays pending.
    InvalidateRect(window);
    // The messages are taken from the queue but not dispatched, so DefWindowProc never gets to
    // validate the window and the same paint turns up twice.
    Message message;
    EXPECT_TRUE(PeekMessage(message, kPmRemove));
    EXPECT_EQ(message.message, kWmPaint);
    EXPECT_TRUE(PeekMessage(message, kPmRemove));
    EXPECT_EQ(message.message, kWmPaint);
    ValidateRect(window);

    // Timers fire when due, one message each, and re-arm one period later;
    // periods below 10 ms run at 10 ms.
    static std::vector<uintptr_t> s_Fired;
    s_Fired.clear();
    // Without a window the requested id 99 is ignored. The callback takes this timer's messages,
    // so they do not show up in s_Seen.
    uintptr_t thread = SetTimer(
        nullptr, 99, 1, [](WindowHandle, uint32_t, uintptr_t id, uint32_t) { s_Fired.push_back(id); }, nullptr);
    EXPECT_NE(thread, 0u);
    EXPECT_NE(thread, 99u) << "a thread timer takes a new id";
    EXPECT_EQ(SetTimer(window, 5, 50, nullptr, nullptr), 5u);
    EXPECT_TRUE(Pump().empty());
    // The thread timer's period of 1 counts as 10 and is now due, while the window timer needs 50.
    s_Clock += 10;
    EXPECT_EQ(Pump(), (std::vector<uint32_t>{kWmTimer}));
    EXPECT_EQ(s_Fired, (std::vector<uintptr_t>{thread}));
    // Now 60 ms after the start, both timers are due. The thread timer has missed several periods
    // of 10 but still gives one message.
    s_Clock += 50;
    EXPECT_EQ(Pump(), (std::vector<uint32_t>{kWmTimer, kWmTimer}));
    EXPECT_EQ(s_Seen.back(), "message " + std::to_string(kWmTimer)) << "the window timer reaches the procedure";
    EXPECT_TRUE(KillTimer(nullptr, thread));
    EXPECT_FALSE(KillTimer(nullptr, thread));

    // WM_QUIT comes after the posted messages, carries the code and ends
    // GetMessage; destroying the window drops its timers.
    PostMessage(window, kWmUser + 3, 0, 0, nullptr);
    // The quit code 7 comes back as wParam of the message for which GetMessage returns 0.
    PostQuitMessage(7);
    EXPECT_EQ(GetMessage(message), 1);
    EXPECT_EQ(message.message, kWmUser + 3);
    EXPECT_EQ(GetMessage(message), 0);
    EXPECT_EQ(message.wParam, 7u);
    DestroyWindow(window, nullptr);
    // Far more than the window timer's 50 ms, so a timer left behind by the destroyed window would
    // show up in Pump.
    s_Clock += 1000;
    EXPECT_TRUE(Pump().empty());
}

TEST_F(Win32UserTest, ShowAndMinimizeSendSizes)
{
    WindowHandle window = Create(kWsPopup);
    s_Seen.clear();
    // ShowWindow returns whether the window was visible before the call, hence false here and true
    // on the next line.
    EXPECT_FALSE(ShowWindow(window, kSwShow));
    EXPECT_TRUE(ShowWindow(window, kSwMinimize));
    EXPECT_TRUE(IsIconic(window));
    ShowWindow(window, kSwRestore);
    EXPECT_FALSE(IsIconic(window));
    // A kWsPopup window has no frame, so its client size is the full 300x200. The minimized entry
    // differs only in the leading 1.
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"size 0 300x200", "size 1 300x200", "size 0 300x200"}));
    EXPECT_TRUE(ShowWindow(window, kSwHide));
    EXPECT_FALSE(IsWindowVisible(window));
}

// The queue from several threads (the thread-sanitizer flavour runs this
// suite).
class Win32UserThreadTest : public Win32UserTest
{
};

TEST_F(Win32UserThreadTest, BlockingGetMessageWakesOnAPostFromAnotherThread)
{
    // Null drops FakeClock, whose time stands still, before a call that may really have to wait.
    SetUserClock(nullptr);
    WindowHandle window = Create(0);
    // The post can land before or after GetMessage starts to wait, and both orders must deliver
    // it.
    std::thread poster([window] { PostMessage(window, kWmUser + 9, 1, 2, nullptr); });
    Message message;
    EXPECT_EQ(GetMessage(message), 1);
    poster.join();
    EXPECT_EQ(message.message, kWmUser + 9);
    EXPECT_EQ(message.window, window);
}

TEST_F(Win32UserThreadTest, PostsFromManyThreadsArriveOnceEachInPerThreadOrder)
{
    SetUserClock(nullptr);
    WindowHandle window = Create(0);
    const int kThreads = 4;
    const int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
    {
        posters.emplace_back(
            [window, t]
            {
                // The message number names the thread and wParam counts its posts, so the receiver
                // can check the order within a thread while the threads interleave freely.
                for (int i = 0; i < kEach; ++i)
                    PostMessage(window, kWmUser + static_cast<uint32_t>(t), static_cast<uintptr_t>(i), 0, nullptr);
            });
    }
    // For each thread, the count its next message must carry. A lost, repeated or reordered post
    // breaks the comparison.
    std::vector<int> next(kThreads, 0);
    Message message;
    for (int received = 0; received < kThreads * kEach; ++received)
    {
        ASSERT_EQ(GetMessage(message), 1);
        const int t = static_cast<int>(message.message - kWmUser);
        // The range is asserted before t is used as an index into next.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(message.wParam, static_cast<uintptr_t>(next[t]));
        ++next[t];
    }
    for (std::thread& poster : posters)
        poster.join();
    // All 2000 posts have been received, so a further message would be a duplicate.
    EXPECT_FALSE(PeekMessage(message, kPmRemove));
}

TEST_F(Win32UserTest, CloseSignalBecomesCloseOfTheOldestTopLevelWindow)
{
    WindowHandle first = Create(0);
    WindowHandle second = Create(0);
    CreateWindowDesc child;
    child.className = "KitUserTestClass";
    child.instance = &m_Instance;
    child.parent = first;
    ASSERT_NE(CreateWindowEx(child, nullptr), nullptr);
    ASSERT_TRUE(InstallCloseSignalHandlers());
    // raise returns only after the handler has run on this thread, so the request is already
    // pending when GetMessage is called.
    raise(SIGTERM);
    Message message;
    ASSERT_EQ(GetMessage(message), 1) << "the signal wakes a blocked GetMessage";
    EXPECT_EQ(message.message, kWmClose);
    EXPECT_EQ(message.window, first);
    DispatchMessage(message);
    EXPECT_FALSE(IsWindow(first)) << "DefWindowProc destroys on close";
    // With no top-level window left a signal ends the loop.
    DestroyWindow(second, nullptr);
    raise(SIGINT);
    EXPECT_EQ(GetMessage(message), 0);
    // Signal handlers belong to the whole process, so the earlier ones are put back for the tests
    // that follow.
    RestoreCloseSignalHandlers();
}

TEST(Win32System, ShellModuleAnswersItsVersionAndExportsCanBeReplaced)
{
    int32_t error = 0;
    EXPECT_EQ(LoadLibrary("nosuch.dll", &error), nullptr);
    EXPECT_EQ(error, kErrorModuleNotFound);
    void* shell = LoadLibrary("SHELL32.DLL", &error);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(GetProcAddress(shell, "DllGetVersionX", &error), nullptr);
    EXPECT_EQ(error, kErrorProcedureNotFound);
    auto getVersion = reinterpret_cast<DllGetVersionFunction>(GetProcAddress(shell, "DllGetVersion", &error));
    ASSERT_NE(getVersion, nullptr);
    DllVersionInfo version;
    EXPECT_EQ(getVersion(&version), kResultOk);
    EXPECT_EQ(version.majorVersion, 6u);
    EXPECT_EQ(version.minorVersion, 0u);
    // The function checks the size field: the size a fresh DllVersionInfo carries passes above,
    // and 4 is refused.
    version.size = 4;
    EXPECT_EQ(getVersion(&version), kResultInvalidArgument);

    DllGetVersionFunction old = [](DllVersionInfo* info) -> int32_t
    {
        info->majorVersion = 4;
        return kResultOk;
    };
    OverrideModuleExport("shell32.dll", "DllGetVersion", reinterpret_cast<void*>(old));
    EXPECT_EQ(GetProcAddress(shell, "DllGetVersion", nullptr), reinterpret_cast<void*>(old));
    // A null replacement takes the override away, and the lookup gives the first address again.
    // Left in place, it would reach later tests.
    OverrideModuleExport("shell32.dll", "DllGetVersion", nullptr);
    EXPECT_EQ(GetProcAddress(shell, "DllGetVersion", nullptr), reinterpret_cast<void*>(getVersion));
    EXPECT_TRUE(FreeLibrary(shell));
    EXPECT_FALSE(FreeLibrary(shell));
    EXPECT_EQ(GetProcAddress(shell, "DllGetVersion", &error), nullptr) << "a freed module exports nothing";
    EXPECT_EQ(error, kErrorInvalidHandle);
}

TEST(Win32System, FormatMessageInsertsEscapesAndSystemTexts)
{
    struct Case
    {
        const char16_t* format;
        std::u16string expected;
    };
    // %1 to %4 take these in order. The last value exceeds the signed 32-bit range, so it prints
    // correctly only as unsigned.
    const FormatInsert inserts[] = {FormatInsert(u"name"), FormatInsert(static_cast<uint32_t>(0x5)),
                                    FormatInsert(static_cast<int32_t>(-12)),
                                    FormatInsert(static_cast<uint32_t>(4000000000u))};
    // %1 alone reads as %1!s!. %n gives a line end, %t a tab and %r a lone carriage return, while
    // %0 ends the text, so " never" is dropped. A percent sign before "." or "!" leaves just that
    // character.
    const Case cases[] = {
        {u"%1!s! %2!#x! %3!d! %4!u!", u"name 0x5 -12 4000000000"},
        {u"%1 %2!x!", u"name 5"},
        {u"100%% %1%n%tend%0 never", u"100% name\r\n\tend"},
        {u"%.%!%r", u".!\r"},
    };
    for (const Case& c : cases)
    {
        char16_t* buffer = nullptr;
        // With kFormatAllocateBuffer the call allocates the text and stores its address in buffer.
        // The caller owns it and returns it through LocalFree.
        uint32_t length =
            FormatMessage(kFormatFromString | kFormatAllocateBuffer, c.format, 0, 0x400, &buffer, inserts, 4, nullptr);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(std::u16string(buffer, length), c.expected);
        LocalFree(buffer);
    }
    // An insert beyond those given, or of an unknown type, fails.
    for (const char16_t* bad : {u"%5", u"%1!q!", u"%1!s"})
    {
        int32_t error = 0;
        char16_t* buffer = nullptr;
        EXPECT_EQ(FormatMessage(kFormatFromString, bad, 0, 0, &buffer, inserts, 4, &error), 0u);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(error, kErrorInvalidParameter);
    }
    // System texts keep their line end and, ignoring inserts, their %1.
    char16_t* buffer = nullptr;
    // The 19 units are the 17 of "Access is denied." and the carriage return and line feed.
    ASSERT_EQ(FormatMessage(kFormatFromSystem | kFormatIgnoreInserts, nullptr, 5, 0x400, &buffer, nullptr, 0, nullptr),
              19u);
    EXPECT_EQ(std::u16string(buffer), u"Access is denied.\r\n");
    LocalFree(buffer);
    ASSERT_NE(FormatMessage(kFormatFromSystem | kFormatIgnoreInserts, nullptr, 317, 0, &buffer, nullptr, 0, nullptr),
              0u);
    EXPECT_NE(std::u16string(buffer).find(u"0x%1"), std::u16string::npos);
    LocalFree(buffer);
    int32_t error = 0;
    EXPECT_EQ(FormatMessage(kFormatFromSystem, nullptr, 4242, 0, &buffer, nullptr, 0, &error), 0u);
    EXPECT_EQ(error, kErrorMessageNotFound);
}

TEST(Win32System, ClocksAreMonotonicAndTheTickCountIsTheCounterInMilliseconds)
{
    int64_t frequency = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // One count is a nanosecond, so dividing a counter value by 1000000 gives milliseconds.
    EXPECT_EQ(frequency, 1000000000);
    int64_t before = 0;
    int64_t after = 0;
    QueryPerformanceCounter(&before);
    // Read between two counter values, the tick has to lie between them, which holds only if both
    // clocks share one starting point.
    const uint32_t tick = GetTickCount();
    QueryPerformanceCounter(&after);
    EXPECT_LE(before, after);
    // The tick count has 32 bits and wraps after about 49.7 days of milliseconds, so the counter
    // is cut to the same width before comparing.
    EXPECT_GE(tick, static_cast<uint32_t>(before / 1000000));
    EXPECT_LE(tick, static_cast<uint32_t>(after / 1000000));
}
} // namespace
