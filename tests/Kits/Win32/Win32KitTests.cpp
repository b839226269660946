/*
 * Drives the kit's window-class table, its dialog calls and its startup query through their public
 * functions. The class test works on one table kept between calls, in which a name, compared
 * without case, and an instance together form the key. The dialog test installs a callback that
 * writes each record into a file-level vector and then compares the collected strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/Win32/Win32Dialogs.h"
#include "Kits/Win32/Win32StartupInfo.h"
#include "Kits/Win32/Win32WindowClasses.h"

namespace
{
intptr_t ProcedureA(void*, uint32_t, uintptr_t, intptr_t)
{
    return 1;
}

TEST(Win32WindowClasses, AtomsPerNameAndInstanceIgnoringCase)
{
    // Only the addresses of these two ints are used, as two distinct instance handles.
    int instanceA = 0;
    int instanceB = 0;
    win32::WindowClassDesc desc;
    desc.name = "KitTestClass";
    desc.procedure = &ProcedureA;
    desc.style = 0x2B;
    desc.instance = &instanceA;
    desc.iconResource = 103;
    // Starting at -1 keeps a call that never writes error from passing as kErrorNone.
    int32_t error = -1;
    uint16_t first = win32::RegisterClass(desc, &error);
    EXPECT_GE(first, 0xC000);
    EXPECT_EQ(error, win32::kErrorNone);

    win32::WindowClassDesc same = desc;
    same.name = "KITTESTCLASS";
    EXPECT_EQ(win32::RegisterClass(same, &error), 0);
    EXPECT_EQ(error, win32::kErrorClassAlreadyExists);
    same.instance = &instanceB;
    uint16_t other = win32::RegisterClass(same, &error);
    EXPECT_NE(other, 0);
    EXPECT_NE(other, first);

    // Registrations after it move the table; the found copy stays right.
    for (int i = 0; i < 20; ++i)
    {
        win32::WindowClassDesc filler = desc;
        // filler.name is a bare pointer into this string, so the string has to live until
        // RegisterClass returns.
        std::string name = "KitFiller" + std::to_string(i);
        filler.name = name.c_str();
        EXPECT_NE(win32::RegisterClass(filler, nullptr), 0);
    }
    win32::WindowClassDesc found;
    EXPECT_EQ(win32::FindClass("kittestclass", &instanceA, &found), first);
    // The name comes back as it was registered, not in the spelling of the lookup.
    EXPECT_STREQ(found.name, "KitTestClass");
    EXPECT_EQ(found.style, 0x2Bu);
    EXPECT_EQ(found.iconResource, 103);
    EXPECT_EQ(found.procedure, &ProcedureA);

    EXPECT_TRUE(win32::UnregisterClass("KitTestClass", &instanceA, &error));
    EXPECT_EQ(win32::FindClass("KitTestClass", &instanceA, nullptr), 0);
    EXPECT_FALSE(win32::UnregisterClass("KitTestClass", &instanceA, &error));
    EXPECT_EQ(error, win32::kErrorClassDoesNotExist);
    // A new registration never reuses an atom.
    uint16_t again = win32::RegisterClass(desc, &error);
    EXPECT_GT(again, first);

    desc.name = "";
    EXPECT_EQ(win32::RegisterClass(desc, &error), 0);
    EXPECT_EQ(error, win32::kErrorInvalidParameter);
}

std::vector<std::string> s_Shown;

void Record(const win32::DialogRecord& record, void*)
{
    // Null details are written as "-", so a plain message box gives "box|Fatal error|text|-".
    s_Shown.push_back(std::string(record.kind == win32::kDialogError ? "dialog" : "box") + "|" + record.caption + "|" +
                      record.text + "|" + (record.details != nullptr ? record.details : "-"));
}

TEST(Win32Dialogs, CaptureSeesCaptionTextAndDetails)
{
    win32::SetDialogCapture(&Record, nullptr);
    EXPECT_EQ(win32::MessageBox("text", "Fatal error", win32::kMessageBoxIconError), win32::kDialogOk);
    EXPECT_EQ(win32::ShowErrorDialog("Error", "message", "line 1\r\nline 2"), win32::kDialogOk);
    win32::SetDialogCapture(nullptr, nullptr);
    EXPECT_EQ(s_Shown, (std::vector<std::string>{"box|Fatal error|text|-", "dialog|Error|message|line 1\r\nline 2"}));
}

TEST(Win32StartupInfo, CarriesNoSize)
{
    win32::StartupInfo info;
    // Nonzero values go in first, so the zero width below can only come from GetStartupInfo.
    info.flags = 0xFF;
    info.width = 5;
    win32::GetStartupInfo(info);
    EXPECT_EQ(info.flags & win32::kStartfUseSize, 0u);
    EXPECT_EQ(info.width, 0);
}
} // namespace
