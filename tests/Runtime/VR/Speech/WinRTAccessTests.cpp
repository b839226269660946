#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Runtime/VR/Speech/HStringVector.h"
#include "tests/Runtime/VR/Speech/StandInRuntime.h"

namespace
{
std::filesystem::path ScratchFolder(const char* name)
{
    // The process id keeps parallel runs apart, as in "speech-1234-files" for process 1234, and
    // remove_all clears what an earlier run with the same id left behind.
    const char* root = std::getenv("ORVEX_TEST_TMP");
    std::filesystem::path folder = std::filesystem::path(root != nullptr ? root : "/tmp") /
                                   ("speech-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::u16string Wide(const std::string& text)
{
    // Widens byte by byte, which holds for ASCII paths, the kind these tests build.
    return std::u16string(text.begin(), text.end());
}

// One row of the binding table: the folder and recognizer mode go in, the three flags are what the
// layer must then report.
struct BindingCase
{
    const char* name;
    // 0 no folder, 1 the build's folder, 2 a folder with the string module alone
    int folder;
    int recognizerMode;
    bool roBound;
    bool stringsBound;
    bool supported;
};

TEST(WinRTBinding, BindsEachModuleOnItsOwnAndAnswersSupportOnce)
{
    const std::filesystem::path stringsOnly = ScratchFolder("strings-only");
    std::filesystem::create_symlink(std::filesystem::path(StandInFolder()) / "api-ms-win-core-winrt-l1-1-0.so",
                                    stringsOnly / "api-ms-win-core-winrt-string-l1-1-0.so");
    const BindingCase cases[] = {
        {"no modules", 0, 0, false, false, false},
        {"both modules", 1, 0, true, true, true},
        {"recognizer without its interface", 1, 2, true, true, false},
        {"recognizer class unregistered", 1, 1, true, true, false},
        {"string module alone", 2, 0, false, true, false},
    };
    for (const BindingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = c.folder == 0 ? "" : c.folder == 1 ? StandInFolder() : stringsOnly.string();
        // Rows expect different answers although the layer keeps its first one, so each row has to
        // bind afresh.
        StandInControls controls = BindLayer(folder.c_str());
        ASSERT_NE(controls.reset, nullptr);
        // The mode is set after BindLayer, whose reset comes first, and still in time because the
        // recognizer is activated when support is first asked for, not at load.
        controls.setRecognizerMode(c.recognizerMode);
        const WinRTFunctions& table = GetWinRTFunctions();
        EXPECT_EQ(table.roInitialize != nullptr, c.roBound);
        EXPECT_EQ(table.roActivateInstance != nullptr, c.roBound);
        EXPECT_EQ(table.windowsDuplicateString != nullptr, c.stringsBound);
        EXPECT_EQ(table.windowsGetStringRawBuffer != nullptr, c.stringsBound);
        EXPECT_EQ(controls.roInitializeCalls(), c.roBound ? 1u : 0u);
        EXPECT_EQ(controls.lastApartment(), c.roBound ? 0 : -1);
        for (int ask = 0; ask < 3; ++ask)
            EXPECT_EQ(IsSpeechRecognitionSupported(), c.supported);
        // Three questions may cost one activation at most. Mode 2 counts 1, since the object is
        // made before its interface is found missing; mode 1 counts 0, since no object is made.
        EXPECT_EQ(controls.activations("Windows.Media.SpeechRecognition.SpeechRecognizer"),
                  c.roBound && c.recognizerMode != 1 ? 1u : 0u);
        // A second load binds nothing again.
        LoadWinRTFunctions();
        EXPECT_EQ(controls.roInitializeCalls(), c.roBound ? 1u : 0u);
        EXPECT_EQ(controls.liveObjects(), 0u);
    }
    ForgetWinRTFunctionsForTests();
}

TEST(WinRTBinding, WrappersWithoutEntryPointsDoNothing)
{
    StandInControls controls = BindLayer(nullptr);
    const uint64_t created = controls.createdStrings();
    HSTRING_HEADER header;
    // The handle is non-null but points at an unfilled header, so the wrappers have to answer
    // E_UNEXPECTED without using it.
    HSTRING string = reinterpret_cast<HSTRING>(&header);
    IInspectable* instance = nullptr;
    void* factory = nullptr;
    HSTRING copy = nullptr;
    uint32_t length = 7;
    EXPECT_EQ(WindowsCreateStringReference(u"a", 1, &header, &string), E_UNEXPECTED);
    EXPECT_EQ(WindowsDuplicateString(string, &copy), E_UNEXPECTED);
    EXPECT_EQ(WindowsDeleteString(string), E_UNEXPECTED);
    EXPECT_EQ(RoActivateInstance(nullptr, &instance), E_UNEXPECTED);
    EXPECT_EQ(RoGetActivationFactory(nullptr, IID_IStorageFileStatics, &factory), E_UNEXPECTED);
    EXPECT_EQ(WindowsGetStringRawBuffer(string, &length), nullptr);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(controls.createdStrings(), created);
    EXPECT_FALSE(IsSpeechRecognitionSupported());
    HStringReference reference(u"text");
    EXPECT_EQ(reference.GetResult(), E_UNEXPECTED);
    EXPECT_EQ(reference.Get(), nullptr);
    ForgetWinRTFunctionsForTests();
}

TEST(WinRTBinding, FailedActivationIsUnsupportedAndReleasesEverything)
{
    StandInControls controls = BindLayer(StandInFolder());
    // The failure is injected before the first question. Lifting it and asking again then tells a
    // kept answer from a new activation, which would succeed.
    controls.inject("RoActivateInstance", E_OUTOFMEMORY);
    EXPECT_FALSE(IsSpeechRecognitionSupported());
    controls.inject("RoActivateInstance", 0);
    // The answer is kept for the life of the process.
    EXPECT_FALSE(IsSpeechRecognitionSupported());
    EXPECT_EQ(controls.liveObjects(), 0u);
    ForgetWinRTFunctionsForTests();
}

TEST(HStringReference, CountsToTheTerminatorAndRefusesLengthsBeyond32Bits)
{
    StandInControls controls = BindLayer(StandInFolder());
    // The terminator in the middle ends the count: "ab" gives length 2 and "cd" is ignored.
    const char16_t embedded[] = u"ab\0cd";
    HStringReference reference(embedded);
    ASSERT_EQ(reference.GetResult(), S_OK);
    uint32_t length = 0;
    const char16_t* text = WindowsGetStringRawBuffer(reference.Get(), &length);
    EXPECT_EQ(length, 2u);
    // Equal pointers show that a reference borrows the caller's buffer, so the buffer must outlive
    // the reference.
    EXPECT_EQ(text, embedded);
    // A duplicate of a reference is a heap string; deleting a reference does
    // nothing.
    HSTRING copy = nullptr;
    ASSERT_EQ(WindowsDuplicateString(reference.Get(), &copy), S_OK);
    EXPECT_NE(WindowsGetStringRawBuffer(copy, &length), embedded);
    // Only the duplicate counts as live; the reference does not, so the count falls to 0 once the
    // copy is deleted.
    EXPECT_EQ(controls.liveStrings(), 1u);
    EXPECT_EQ(WindowsDeleteString(reference.Get()), S_OK);
    EXPECT_EQ(WindowsDeleteString(copy), S_OK);
    EXPECT_EQ(controls.liveStrings(), 0u);

    HStringReference empty(u"");
    EXPECT_EQ(empty.GetResult(), S_OK);
    // WinRT represents an empty string by the null handle, so null together with S_OK is a valid
    // result here.
    EXPECT_EQ(empty.Get(), nullptr);

    uint32_t narrowed = 1;
    // 0xFFFFFFFF is the largest length 32 bits can hold. One more, 0x100000000, would be cut to 0
    // and is refused instead.
    EXPECT_EQ(HStringReference::NarrowLength(0xFFFFFFFFull, &narrowed), S_OK);
    EXPECT_EQ(narrowed, 0xFFFFFFFFu);
    EXPECT_EQ(HStringReference::NarrowLength(0x100000000ull, &narrowed), E_INVALIDARG);
    ForgetWinRTFunctionsForTests();
}

TEST(AreSameComObject, ComparesIdentities)
{
    BindLayer(StandInFolder());
    HStringVector* first = HStringVector::Create();
    HStringVector* second = HStringVector::Create();
    IVectorViewOfString* view = nullptr;
    // The view and the iterable are different interface pointers to the first vector, so comparing
    // raw addresses would not be enough.
    ASSERT_EQ(first->GetView(&view), S_OK);
    IIterableOfString* iterable = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IIterableOfString, reinterpret_cast<void**>(&iterable)), S_OK);
    const struct
    {
        IUnknown* a;
        IUnknown* b;
        bool same;
    } cases[] = {
        {first->AsVector(), view, true},
        {view, iterable, true},
        {first->AsVector(), second->AsVector(), false},
        {nullptr, nullptr, true},
        {first->AsVector(), nullptr, false},
        {nullptr, view, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AreSameComObject(c.a, c.b), c.same);
    // One reference from Create, one for the view and one for the iterable make 3, so the
    // comparisons have left none behind.
    EXPECT_EQ(first->CountForTests(), 3u);
    iterable->Release();
    view->Release();
    first->Release();
    second->Release();
    ForgetWinRTFunctionsForTests();
}

// The storage class's statics through the bound layer.
IStorageFileStatics* StorageStatics()
{
    HStringReference className(kRuntimeClassStorageFile);
    void* statics = nullptr;
    // ASSERT cannot be used in a function that returns a value, so a failure is noted here and
    // callers check for null.
    EXPECT_EQ(RoGetActivationFactory(className.Get(), IID_IStorageFileStatics, &statics), S_OK);
    return static_cast<IStorageFileStatics*>(statics);
}

std::u16string PathOf(IStorageFile* file)
{
    HSTRING path = nullptr;
    EXPECT_EQ(file->get_Path(&path), S_OK);
    uint32_t length = 0;
    const char16_t* text = WindowsGetStringRawBuffer(path, &length);
    // The text points into the string's own buffer, so it is copied before the string is deleted.
    std::u16string result(text, length);
    WindowsDeleteString(path);
    return result;
}

TEST(WaitForAsyncOperation, HandsOutTheFileOrTheOperationsErrorCode)
{
    StandInControls controls = BindLayer(StandInFolder());
    const std::filesystem::path folder = ScratchFolder("files");
    const std::string present = (folder / "grammar.xml").string();
    std::FILE* file = std::fopen(present.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The folder row shows that a path which exists but is not a file gets the same answer as a
    // missing one.
    const struct
    {
        std::string path;
        HRESULT expected;
    } cases[] = {
        {present, S_OK},
        {(folder / "missing.xml").string(), HRESULT_FILE_NOT_FOUND},
        {folder.string(), HRESULT_FILE_NOT_FOUND},
    };
    IStorageFileStatics* statics = StorageStatics();
    ASSERT_NE(statics, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::u16string wide = Wide(c.path);
        // The reference borrows the characters of "wide", which therefore stays alive for the
        // whole pass.
        HStringReference path(wide.c_str());
        IAsyncOperationOfStorageFile* operation = nullptr;
        ASSERT_EQ(statics->GetFileFromPathAsync(path.Get(), &operation), S_OK);
        IStorageFile* result = nullptr;
        EXPECT_EQ(WaitForAsyncOperation(operation, kMemSpeech, &result), c.expected);
        EXPECT_EQ(result != nullptr, c.expected == S_OK);
        if (result != nullptr)
        {
            EXPECT_EQ(PathOf(result), wide);
            result->Release();
        }
        // The wait leaves the caller's reference to the operation alone, so it is released here
        // whether or not a file came out.
        operation->Release();
    }
    statics->Release();
    // The kit thread may still be finishing its side of an operation, so it is drained before the
    // live counts are read.
    controls.drainKitThread();
    EXPECT_EQ(controls.liveObjects(), 0u);
    EXPECT_EQ(controls.liveStrings(), 0u);
    ForgetWinRTFunctionsForTests();
}

TEST(WaitForAsyncOperationThreads, ReturnsOnlyAfterTheKitThreadSetTheEvent)
{
    StandInControls controls = BindLayer(StandInFolder());
    IStorageFileStatics* statics = StorageStatics();
    ASSERT_NE(statics, nullptr);
    // The kit thread is held before the operation starts, so that it cannot complete before the
    // waiter exists.
    controls.holdKitThread(1);
    HStringReference path(u"/no/such/file");
    IAsyncOperationOfStorageFile* operation = nullptr;
    ASSERT_EQ(statics->GetFileFromPathAsync(path.Get(), &operation), S_OK);
    std::atomic<bool> released{false};
    std::atomic<bool> releasedBeforeReturn{false};
    HRESULT answer = S_OK;
    std::thread waiter(
        [&]
        {
            IStorageFile* result = nullptr;
            answer = WaitForAsyncOperation(operation, kMemSpeech, &result);
            // Records what the flag said as soon as the wait returned; a wait that came back too
            // early could read false.
            releasedBeforeReturn = released.load();
        });
    // The flag must be set before the kit thread is let go. The other way round, a correct wait
    // could return and still read false.
    released = true;
    controls.holdKitThread(0);
    // The join also makes the plain variable "answer" readable here, as the waiter has finished
    // writing it.
    waiter.join();
    EXPECT_TRUE(releasedBeforeReturn);
    EXPECT_EQ(answer, HRESULT_FILE_NOT_FOUND);
    operation->Release();
    statics->Release();
    controls.drainKitThread();
    EXPECT_EQ(controls.liveObjects(), 0u);
    ForgetWinRTFunctionsForTests();
}

TEST(WaitForAsyncOperation, ARefusedHandlerIsTheAnswer)
{
    StandInControls controls = BindLayer(StandInFolder());
    IStorageFileStatics* statics = StorageStatics();
    ASSERT_NE(statics, nullptr);
    HStringReference path(u"/no/such/file");
    IAsyncOperationOfStorageFile* operation = nullptr;
    ASSERT_EQ(statics->GetFileFromPathAsync(path.Get(), &operation), S_OK);
    IStorageFile* result = nullptr;
    // This first wait uses up the operation's only handler, which sets up the refusal below.
    ASSERT_EQ(WaitForAsyncOperation(operation, kMemSpeech, &result), HRESULT_FILE_NOT_FOUND);
    // The operation takes one handler only.
    EXPECT_EQ(WaitForAsyncOperation(operation, kMemSpeech, &result), E_UNEXPECTED);
    EXPECT_EQ(result, nullptr);
    operation->Release();
    statics->Release();
    controls.drainKitThread();
    EXPECT_EQ(controls.liveObjects(), 0u);
    ForgetWinRTFunctionsForTests();
}
} // namespace
