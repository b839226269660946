// Window-system key, button and motion events as window messages, without a
// display: the values an event carries go in, the messages come out.

#include <gtest/gtest.h>

#include <vector>

#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32XInput.h"

namespace
{
using namespace win32;

// An X key code is the Linux input code plus 8, so A, code 30, arrives as 38.
constexpr uint32_t kKeyA = 30 + 8;
constexpr uint32_t kKeyF = 33 + 8;
constexpr uint32_t kKeyLeftShift = 42 + 8;
constexpr uint32_t kKeyLeftAlt = 56 + 8;
constexpr uint32_t kKeyRightAlt = 100 + 8;
constexpr uint32_t kKeyUp = 103 + 8;
constexpr uint32_t kKeyPrint = 99 + 8;

// The parts of a message the tests compare. lParam is cut to 32 bits so that a value with the top
// bit set, such as 0xC01E0001, compares without sign extension.
struct Shape
{
    uint32_t message;
    uintptr_t wParam;
    uint32_t lParam;
    bool operator==(const Shape& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
};

// GoogleTest finds this overload by argument lookup and prints failures in hex, where the bit
// fields can be read.
void PrintTo(const Shape& s, std::ostream* os)
{
    *os << std::hex << "{0x" << s.message << ", 0x" << s.wParam << ", 0x" << s.lParam << "}";
}

class XInputTest : public testing::Test
{
protected:
    // Key states are read through free functions and outlive the fixture's translator, so a key
    // left down by one test would count as held in the next.
    void SetUp() override { ResetKeyStates(); }
    // Feeds one key event to the translator and returns the messages it made. Without text there
    // is no character message, only the key message.
    std::vector<Shape> Key(uint32_t keyCode, bool pressed, uint32_t keySym = 0, const char* text = nullptr,
                           uint32_t state = 0)
    {
        XKeyEvent event;
        event.keyCode = keyCode;
        event.keySym = keySym;
        event.pressed = pressed;
        event.text = text;
        event.state = state;
        MessageBatch batch;
        m_Translator.TranslateKey(nullptr, event, batch);
        return Shapes(batch);
    }
    std::vector<Shape> Button(uint32_t button, bool pressed, uint32_t time, int32_t x = 10, uint32_t state = 0)
    {
        XButtonEvent event;
        event.button = button;
        event.pressed = pressed;
        event.time = time;
        event.x = x;
        event.y = 20;
        // The window's origin lies at (100, 50) on the screen, so client and screen coordinates
        // cannot be mistaken for each other: (10, 20) is (110, 70).
        event.rootX = x + 100;
        event.rootY = 70;
        event.state = state;
        MessageBatch batch;
        m_Translator.TranslateButton(nullptr, event, batch);
        return Shapes(batch);
    }
    static std::vector<Shape> Shapes(const MessageBatch& batch)
    {
        std::vector<Shape> shapes;
        for (size_t i = 0; i < batch.count; ++i)
            shapes.push_back(Shape{batch.messages[i].message, batch.messages[i].wParam,
                                   static_cast<uint32_t>(batch.messages[i].lParam)});
        return shapes;
    }
    XInputTranslator m_Translator;
};

TEST_F(XInputTest, KeysCarryScanCodeRepeatAndTransitionBits)
{
    // In 0x001E0001 the low word is the repeat count 1 and the next byte the scan code 0x1E. A
    // repeat adds bit 30, giving 0x401E0001, and a release sets bits 30 and 31, giving 0xC01E0001.
    EXPECT_EQ(Key(kKeyA, true, 'a', "a"),
              (std::vector<Shape>{{kWmKeyDown, 'A', 0x001E0001}, {kWmChar, 'a', 0x001E0001}}));
    EXPECT_EQ(Key(kKeyA, true, 'a', "a"),
              (std::vector<Shape>{{kWmKeyDown, 'A', 0x401E0001}, {kWmChar, 'a', 0x401E0001}}))
        << "a repeat has the previous-state bit";
    EXPECT_EQ(Key(kKeyA, false, 'a'), (std::vector<Shape>{{kWmKeyUp, 'A', 0xC01E0001}}));
    EXPECT_EQ(Key(kKeyUp, true), (std::vector<Shape>{{kWmKeyDown, 0x26, 0x01480001}})) << "E0 keys are extended";
    EXPECT_EQ(Key(200, true, 'q'), (std::vector<Shape>{{kWmKeyDown, 'Q', 0x00000001}}))
        << "an unknown key code falls back to its letter";
    // The text is UTF-8 and holds two characters, C3 A9 for U+00E9 and E2 82 AC for U+20AC. Each
    // becomes a character message with the lParam of the key press.
    EXPECT_EQ(Key(kKeyA, true, 0xE9, "\xc3\xa9\xe2\x82\xac"),
              (std::vector<Shape>{
                  {kWmKeyDown, 'A', 0x001E0001}, {kWmChar, 0xE9, 0x001E0001}, {kWmChar, 0x20AC, 0x001E0001}}));
    EXPECT_STREQ(GetUsKeyName(kKeyA), "A");
    EXPECT_STREQ(GetUsKeyName(kKeyUp), "Up");
    EXPECT_STREQ(GetUsKeyName(3), "");
}

TEST_F(XInputTest, ModifiersPrintScreenAndAltGr)
{
    // The message names the general shift key. Which of the two it was shows only in the left and
    // right key states.
    EXPECT_EQ(Key(kKeyLeftShift, true), (std::vector<Shape>{{kWmKeyDown, kVkShift, 0x002A0001}}));
    EXPECT_NE(GetKeyState(kVkShift) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(kVkLShift) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(kVkRShift), 0);
    Key(kKeyLeftShift, false);
    EXPECT_EQ(GetKeyState(kVkShift) & 0x8000, 0);

    // Bit 29, 0x20000000, says that alt is held and goes with the system form of the messages.
    EXPECT_EQ(Key(kKeyLeftAlt, true), (std::vector<Shape>{{kWmSysKeyDown, kVkMenu, 0x20380001}}));
    EXPECT_EQ(Key(kKeyF, true, 'f', "f", kXMod1Mask),
              (std::vector<Shape>{{kWmSysKeyDown, 'F', 0x20210001}, {kWmSysChar, 'f', 0x20210001}}));
    EXPECT_EQ(Key(kKeyF, false, 'f'), (std::vector<Shape>{{kWmSysKeyUp, 'F', 0xE0210001}}));
    // Alt is already up when its own release is reported, so bit 29 is gone and the message is the
    // plain kWmKeyUp.
    EXPECT_EQ(Key(kKeyLeftAlt, false), (std::vector<Shape>{{kWmKeyUp, kVkMenu, 0xC0380001}}));

    EXPECT_TRUE(Key(kKeyPrint, true).empty()) << "print screen reports only its release";
    EXPECT_EQ(Key(kKeyPrint, false), (std::vector<Shape>{{kWmKeyUp, kVkSnapshot, 0xC1370001}}));

    // With this key symbol the right alt acts as AltGr and becomes two messages, control with scan
    // code 0x1D and then the extended alt. The release gives the same pair in the same order.
    EXPECT_EQ(Key(kKeyRightAlt, true, kXKeysymIsoLevel3Shift),
              (std::vector<Shape>{{kWmKeyDown, kVkControl, 0x201D0001}, {kWmKeyDown, kVkMenu, 0x21380001}}));
    EXPECT_EQ(Key(kKeyRightAlt, false, kXKeysymIsoLevel3Shift),
              (std::vector<Shape>{{kWmKeyUp, kVkControl, 0xE01D0001}, {kWmKeyUp, kVkMenu, 0xE1380001}}));
    EXPECT_EQ(Key(kKeyRightAlt, true), (std::vector<Shape>{{kWmSysKeyDown, kVkMenu, 0x21380001}}))
        << "without AltGr the right alt is a plain alt";
}

TEST_F(XInputTest, ButtonsMakeDoubleClicksWheelsAndMotion)
{
    // lParam holds y in the high word and x in the low word: 0x0014000A is (10, 20).
    EXPECT_EQ(Button(1, true, 1000), (std::vector<Shape>{{kWmLButtonDown, kMkLButton, 0x0014000A}}));
    EXPECT_NE(GetKeyState(kVkLButton) & 0x8000, 0);
    // An X event carries the buttons held just before it, so the state still includes button 1.
    // The message must leave it out, hence wParam 0.
    EXPECT_EQ(Button(1, false, 1100, 10, kXButton1Mask), (std::vector<Shape>{{kWmLButtonUp, 0, 0x0014000A}}));
    // The second press comes 400 ms after the first and one pixel away, which still makes a double
    // click.
    EXPECT_EQ(Button(1, true, 1400, 11), (std::vector<Shape>{{kWmLButtonDblClk, kMkLButton, 0x0014000B}}));
    Button(1, false, 1450, 11, kXButton1Mask);
    EXPECT_EQ(Button(1, true, 1500, 11)[0].message, kWmLButtonDown) << "a third click starts again";
    // 2001 is 501 ms after the press at 1500. The next press follows after only 99 ms but has
    // moved from x 11 to 14, so it starts anew as well.
    EXPECT_EQ(Button(1, true, 2001, 11)[0].message, kWmLButtonDown) << "past 500 ms";
    EXPECT_EQ(Button(1, true, 2100, 14)[0].message, kWmLButtonDown) << "moved 3 pixels";
    EXPECT_EQ(Button(3, true, 2150, 14)[0].message, kWmRButtonDown) << "another button";
    // The state lacks the button being pressed, so its own flag is added to those of the left
    // button and shift.
    EXPECT_EQ(Button(2, true, 3000, 14, kXButton1Mask | kXShiftMask),
              (std::vector<Shape>{{kWmMButtonDown, kMkLButton | kMkMButton | kMkShift, 0x0014000E}}));
    // Button 9 is the second extra button, and the high word of wParam carries that number.
    EXPECT_EQ(Button(9, true, 4000), (std::vector<Shape>{{kWmXButtonDown, (2u << 16) | kMkXButton2, 0x0014000A}}));
    EXPECT_EQ(Button(9, false, 4100), (std::vector<Shape>{{kWmXButtonUp, 2u << 16, 0x0014000A}}));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(GetCursorPos(x, y));
    // The cursor position is the screen position of the last event, 10 + 100 across.
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 70);

    // X reports the wheel as buttons 4 to 7. A press makes one notch of 120 in either direction,
    // and the release that follows makes no message.
    const struct
    {
        uint32_t button;
        uint32_t message;
        int16_t delta;
    } wheels[] = {
        {4, kWmMouseWheel, 120}, {5, kWmMouseWheel, -120}, {6, kWmMouseHWheel, -120}, {7, kWmMouseHWheel, 120}};
    for (const auto& wheel : wheels)
    {
        std::vector<Shape> shapes = Button(wheel.button, true, 5000);
        ASSERT_EQ(shapes.size(), 1u) << wheel.button;
        EXPECT_EQ(shapes[0].message, wheel.message);
        EXPECT_EQ(HighWordSigned(static_cast<intptr_t>(shapes[0].wParam)), wheel.delta);
        // 0x0046006E is y 70 and x 110, the root coordinates that Button fills in.
        EXPECT_EQ(shapes[0].lParam, 0x0046006Eu) << "wheel messages carry screen coordinates";
        EXPECT_TRUE(Button(wheel.button, false, 5001).empty());
    }
    EXPECT_TRUE(Button(12, true, 6000).empty());

    XButtonEvent motion;
    motion.x = -5;
    motion.y = 7;
    motion.rootX = 300;
    motion.rootY = 301;
    motion.state = kXButton3Mask | kXControlMask;
    MessageBatch batch;
    m_Translator.TranslateMotion(nullptr, motion, batch);
    ASSERT_EQ(batch.count, 1u);
    EXPECT_EQ(batch.messages[0].message, kWmMouseMove);
    EXPECT_EQ(batch.messages[0].wParam, kMkRButton | kMkControl);
    // The low word must be read as signed: taken as unsigned, -5 would come out as 65531.
    EXPECT_EQ(LowWordSigned(batch.messages[0].lParam), -5);
    EXPECT_EQ(ImmGetContext(nullptr), nullptr) << "no input-method context";
}
} // namespace
