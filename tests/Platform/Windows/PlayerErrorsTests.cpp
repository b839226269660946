#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Kits/Win32/Win32Dialogs.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/WinErrors.h"

namespace
{
// Writes what would be shown to descriptor 2, where the death test reads.
void PrintDialog(const win32::DialogRecord& record, void*)
{
    std::fprintf(stderr, "<%s|%s|%s|%s>\n", record.kind == win32::kDialogError ? "dialog" : "box", record.caption,
                 record.text, record.details != nullptr ? record.details : "(none)");
    std::fflush(stderr);
}

TEST(FatalErrorExit, ShowsTheBoxOrTheDialogWithTheCollectedTextThenExitsWithOne)
{
    EXPECT_EXIT(
        {
            win32::SetDialogCapture(&PrintDialog, nullptr);
            FatalErrorExit("Data folder not found");
        },
        testing::ExitedWithCode(1), "<box\\|Fatal error\\|Data folder not found\\|\\(none\\)>");
    EXPECT_EXIT(
        {
            win32::SetDialogCapture(&PrintDialog, nullptr);
            PrintfConsole("first %d", 1);
            PrintfConsole("second");
            FatalErrorExit("Failed to initialize player");
        },
        testing::ExitedWithCode(1), "<dialog\\|Error\\|Failed to initialize player\\|first 1\r\nsecond>");
    EXPECT_EXIT(
        {
            win32::SetDialogCapture(&PrintDialog, nullptr);
            SetDialogsSuppressed(true);
            PrintfConsole("collected");
            std::fprintf(stderr, "[");
            FatalErrorExit("Bad command line arguments");
        },
        testing::ExitedWithCode(1), "\\[$");
}

TEST(PrintfConsole, CollectsTextJoinedByCarriageReturnLineFeed)
{
    EXPECT_EXIT(
        {
            bool empty = GetStartupErrorText().empty();
            PrintfConsole("a");
            PrintfConsole("%s-%d", "b", 2);
            std::exit(empty && GetStartupErrorText() == "a\r\nb-2" ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

intptr_t Procedure(void*, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

TEST(RegisterWindowClass, SecondRegistrationFailsWithTheErrorText)
{
    uint16_t atom = RegisterWindowClass("OrvexTestWndClass", &Procedure, 0x2B);
    EXPECT_NE(atom, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RegisterWindowClass("orvextestwndclass", &Procedure, 0x2B), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to register window class orvextestwndclass: Class already exists.\r\n\n");
    EXPECT_EQ(GetLastWinError(), win32::kErrorClassAlreadyExists);
    EXPECT_TRUE(UnregisterWindowClass("OrvexTestWndClass"));
    EXPECT_FALSE(UnregisterWindowClass("OrvexTestWndClass"));
    EXPECT_EQ(GetLastWinError(), win32::kErrorClassDoesNotExist);
    EXPECT_EQ(std::string(WinErrorToString(4242).c_str()), "Unknown error [4242]");
}
} // namespace
