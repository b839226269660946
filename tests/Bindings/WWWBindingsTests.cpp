// The WWW, Hash128 and OrvexEventQueueSystem script classes over the native
// transfers (and the pictures they bring), the hash text form and the native
// input queue, reached through the engine assembly's own members.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "EngineAssemblyCalls.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/PlayerLoop/NativeInputSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Web/DownloadStream.h"
#include "Runtime/Web/WWW.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"
#include "Support/ScriptedDownload.h"

namespace
{
using EngineAssemblyCalls::Call;
using EngineAssemblyCalls::CallResult;
using EngineAssemblyCalls::Text;
using testsupport::ScriptedDownload;

// The text the tests read from a failed call is the exception type, a colon and the message, and
// it is empty when nothing was raised. This constant is compared whole, so a change of either type
// or message fails the test.
constexpr const char* kDisposed = "NullReferenceException: WWW class has already been disposed.";
// A fragment and not a whole message: it is given to LogCapture::Count, which is asked how often
// the log holds it.
constexpr const char* kNotCompleted = "which has not completed the download yet";
constexpr const char* kCachedRefused = "WWWCached data can only be accessed using the assetBundle property!";

// A test transfer that says it came from the download cache.
class CachedDownload : public ScriptedDownload
{
public:
    // The kind is all that differs from a plain scripted transfer, so the refusals seen with this
    // class come from the kind alone and not from the state of the data.
    WWWKind GetKind() const override { return kWWWKindCached; }
};

// Script objects are made in two ways here. Download runs the managed constructor on a real URL,
// while Wrap puts a transfer driven by the test into the object's cached native pointer. Either
// way the managed members find the transfer through that pointer, and the tests end with Dispose
// to give the script's reference back.
class WWWBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        CreateFileSystem();
        m_WWW = EngineAssemblyCalls::EngineClass("OrvexEngine", "WWW");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // null class.
        ASSERT_NE(m_WWW, nullptr);
        m_Folder = testsupport::MakeScratchFolder("www-bindings");
    }
    void TearDown() override
    {
        // Tear-down runs against the order of SetUp. A test that stopped early may leave a
        // transfer reading, so downloads are aborted before their files and the file system go.
        WWW::AbortAllDownloads();
        testsupport::RemoveTree(m_Folder);
        DestroyFileSystem();
        EngineFixture::TearDown();
    }

    // Writes the bytes unchanged and gives back a URL, not a path. Binary mode matters for the
    // size checks, since text mode on Windows would turn each "\n" into two bytes. A file that
    // cannot be opened is recorded as a failure, but the URL is still returned.
    std::string WriteFile(const char* name, const std::string& contents)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr)
        {
            std::fwrite(contents.data(), 1, contents.size(), file);
            std::fclose(file);
        }
        return "file://" + path;
    }
    // mono_object_new allocates without running a constructor, so the object has no transfer until
    // .ctor, InitWWW or Wrap gives it one.
    MonoObject* NewObject() { return g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), m_WWW); }
    // new WWW(url), as a script makes it.
    MonoObject* Download(const std::string& url)
    {
        MonoObject* self = NewObject();
        EXPECT_EQ(Call(m_WWW, ".ctor", {Scripting::NewStringUTF8(url.c_str())}, self).exception, "");
        return self;
    }
    // A managed WWW owning a test transfer's reference.
    MonoObject* Wrap(WWW* transfer)
    {
        MonoObject* self = NewObject();
        // There is no Retain here: the count the transfer was made with becomes the script's own.
        // A wrapped transfer therefore has a count of 1, as the clip test checks at its end.
        Scripting::SetCachedNativePointer(self, transfer);
        return self;
    }
    CallResult Get(MonoObject* self, const char* property) { return Call(m_WWW, property, {}, self); }
    // InitWWW with the header array names and values alternate in.
    CallResult Init(MonoObject* self, const std::vector<const char*>& headers)
    {
        // The length is the number of strings, not of pairs, so a test can pass an odd number and
        // leave the last name without a value.
        MonoArray* array =
            Scripting::NewArray(Scripting::FindCorlibClass("String", "System"), static_cast<uintptr_t>(headers.size()));
        for (size_t i = 0; i < headers.size(); ++i)
            Scripting::SetArrayElementObject(array, i,
                                             reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8(headers[i])));
        // The file need not exist. Tests using this helper look at the exception, the native
        // pointer and the request headers, and not at downloaded data.
        return Call(m_WWW, "InitWWW", {Scripting::NewStringUTF8("file:///nowhere"), nullptr, array}, self);
    }
    // Keeps a null array apart from an empty one: null gives "<null>", the same marker Text gives
    // for a null string, and no bytes give "".
    static std::string Bytes(MonoObject* array)
    {
        if (array == nullptr)
            return "<null>";
        MonoArray* bytes = reinterpret_cast<MonoArray*>(array);
        const uintptr_t length = Scripting::GetArrayLength(bytes);
        // An empty array has no element 0 to take the address of, so it is answered first. Passing
        // the length keeps zero bytes inside the data.
        return length == 0 ? std::string() : std::string(Scripting::GetArrayElementPtr(bytes, 0, 1), length);
    }

    MonoClass* m_WWW = nullptr;
    std::string m_Folder;
};

TEST_F(WWWBindingsTest, AFinishedFileTransferAnswersItsBytesTextAndSize)
{
    // The accented letter takes two bytes, C3 A9, so this is 7 bytes but 6 characters. The size
    // check thus proves that bytes are counted, and the text check that they are decoded.
    const std::string contents = "h\xc3\xa9llo\n";
    MonoObject* self = Download(WriteFile("hello.txt", contents));
    EXPECT_EQ(EngineAssemblyCalls::Unbox<int32_t>(Get(self, "get_size")), static_cast<int32_t>(contents.size()))
        << "a file:// transfer answers at once";
    EXPECT_TRUE(EngineAssemblyCalls::Unbox<bool>(Get(self, "get_isDone")));
    EXPECT_EQ(Bytes(Get(self, "get_bytes").value), contents);
    EXPECT_EQ(Text(Get(self, "get_text").value), contents) << "decoded as UTF-8";
    EXPECT_EQ(Text(Get(self, "get_error").value), "<null>");
    EXPECT_EQ(Text(Get(self, "get_responseHeadersString").value), "") << "file:// has no headers";
    Call(m_WWW, "Dispose", {}, self);
}

TEST_F(WWWBindingsTest, DisposingTwiceIsHarmlessAndEveryLaterCallRaises)
{
    MonoObject* self = Download(WriteFile("a.txt", "a"));
    WWW* transfer = static_cast<WWW*>(Scripting::GetCachedNativePointer(self));
    ASSERT_NE(transfer, nullptr);
    // The test's own reference keeps the transfer alive after the script lets go. Without it the
    // count could not be read once DestroyWWW has run.
    transfer->Retain();
    // The reader's own reference goes once the player loop joins it.
    transfer->BlockUntilDone();
    // With the script, the test and the reader each holding one, the count starts at 3. This call
    // brings it to 2, the first DestroyWWW to 1, and the second must leave it at 1.
    WWW::ReleaseFinishedDownloads();
    // Mono takes value arguments by address and object arguments as the pointer itself, hence a
    // variable for the flag.
    bool cancel = true;
    EXPECT_EQ(Call(m_WWW, "DestroyWWW", {&cancel}, self).exception, "");
    EXPECT_EQ(Scripting::GetCachedNativePointer(self), nullptr);
    EXPECT_EQ(Call(m_WWW, "DestroyWWW", {&cancel}, self).exception, "");
    EXPECT_EQ(transfer->GetReferenceCount(), 1) << "the script's reference was dropped once";
    // Drops the last reference, so the transfer must not be touched after this. The loop below
    // goes through the script object, whose native pointer is already null.
    transfer->Release();
    for (const char* property : {"get_isDone", "get_size", "get_bytes", "get_url", "get_text", "get_error"})
        EXPECT_EQ(Get(self, property).exception, kDisposed) << property;
}

TEST_F(WWWBindingsTest, AReleaseOffTheMainThreadWaitsForTheMainThread)
{
    ScriptedDownload* transfer = ORVEX_NEW(ScriptedDownload, kMemWebRequest);
    transfer->Retain();
    std::thread finalizer([transfer] { transfer->ReleaseFromAnyThread(); });
    // Once the thread is joined its release call has certainly returned, so a count that is still
    // 2 shows the release was put off and not merely late.
    finalizer.join();
    EXPECT_EQ(transfer->GetReferenceCount(), 2);
    WWW::ReleaseFinishedDownloads();
    EXPECT_EQ(transfer->GetReferenceCount(), 1);
    // Gives up the count the transfer was made with. Nothing reads the transfer afterwards.
    transfer->ReleaseFromAnyThread();
}

TEST_F(WWWBindingsTest, HeaderPairsKeepTheLaterValueAndDropAnUnpairedName)
{
    MonoObject* self = NewObject();
    // Seven strings make three pairs and a lone name: Accept=a, X-Id=1, Accept=b and Odd. The
    // second Accept overwrites the first, which leaves two headers.
    ASSERT_EQ(Init(self, {"Accept", "a", "X-Id", "1", "Accept", "b", "Odd"}).exception, "");
    WWW* transfer = static_cast<WWW*>(Scripting::GetCachedNativePointer(self));
    ASSERT_NE(transfer, nullptr);
    std::vector<std::string> headers;
    for (const WWWHeader& header : transfer->GetRequestHeaders())
        headers.push_back(std::string(header.name.c_str()) + "=" + header.value.c_str());
    EXPECT_EQ(headers, (std::vector<std::string>{"Accept=b", "X-Id=1"}));
    Call(m_WWW, "Dispose", {}, self);
}

TEST_F(WWWBindingsTest, HeadersThatWouldAddLinesAreRefusedBeforeATransferIsMade)
{
    // Line breaks are tried in the name, in the middle of the value, at its end and as a lone
    // carriage return; the last row has a colon in the name. Written out as header text, the
    // second row would become two lines, "X-A: 1" and "X-B: 2".
    const std::vector<std::vector<const char*>> refused = {
        {"X-A\r\nX-B", "1"}, {"X-A", "1\r\nX-B: 2"}, {"X-A", "1\n"}, {"X-A", "\r"}, {"X-A: 1", "2"},
    };
    for (const std::vector<const char*>& headers : refused)
    {
        MonoObject* self = NewObject();
        // Taken anew for each row, so a transfer that was started and then forgotten would show in
        // the count even though the script object holds no pointer.
        const size_t before = WWW::GetActiveDownloadCount();
        // rfind with position 0 is a starts-with test: the exception type is fixed here, while the
        // message is left open.
        EXPECT_EQ(Init(self, headers).exception.rfind("ArgumentException: ", 0), 0u) << headers[0] << headers[1];
        EXPECT_EQ(Scripting::GetCachedNativePointer(self), nullptr) << "no transfer";
        EXPECT_EQ(WWW::GetActiveDownloadCount(), before);
    }
    MonoObject* self = NewObject();
    EXPECT_EQ(Init(self, {"X-Time", "12:30"}).exception, "") << "a value may hold ':'";
    Call(m_WWW, "Dispose", {}, self);
}

TEST_F(WWWBindingsTest, AnUnfinishedTransferRefusesItsDataUntilItEnds)
{
    // The test decides when this transfer gets headers or fails, so being unfinished is a fixed
    // state here and does not depend on timing.
    ScriptedDownload* transfer = ORVEX_NEW(ScriptedDownload, kMemWebRequest);
    MonoObject* self = Wrap(transfer);
    {
        LogCapture log;
        EXPECT_EQ(EngineAssemblyCalls::Unbox<int32_t>(Get(self, "get_size")), 0);
        EXPECT_EQ(Bytes(Get(self, "get_bytes").value), "");
        // One entry comes from the size and one from the bytes. The block ends this capture before
        // the later one starts, which keeps the two counts apart.
        EXPECT_EQ(log.Count(kNotCompleted), 2);
    }
    // Of the four lines the one without a colon is dropped and "x-id" replaces "X-Id", which
    // leaves two entries. They can be read although the transfer has not ended.
    transfer->ReceiveHeaders("Content-Type: text/plain\r\nX-Id: 1\r\nbroken line\r\nx-id: 2\r\n");
    MonoObject* headers = Get(self, "get_responseHeaders").value;
    ASSERT_NE(headers, nullptr);
    MonoClass* dictionary = g_MonoFunctions.mono_object_get_class(headers);
    EXPECT_EQ(EngineAssemblyCalls::Unbox<int32_t>(Call(dictionary, "get_Count", {}, headers)), 2);
    EXPECT_EQ(Text(Call(dictionary, "get_Item", {Scripting::NewStringUTF8("X-ID")}, headers).value), "2")
        << "a later line replaces the value, names match without case";

    // Failing also ends the transfer, so the reads below report the error and no longer the
    // unfinished download.
    transfer->Fail("Couldn't read a file:// file");
    EXPECT_EQ(Text(Get(self, "get_error").value), "Couldn't read a file:// file");
    LogCapture log;
    EXPECT_EQ(Bytes(Get(self, "get_bytes").value), "") << "a failed transfer gives its (empty) data";
    EXPECT_EQ(EngineAssemblyCalls::Unbox<int32_t>(Get(self, "get_size")), 0);
    // Two reads were made but a single entry is expected, so asking for both the bytes and the
    // size must not log the error twice.
    EXPECT_EQ(log.Count("which had the following error when downloading.\nCouldn't read a file:// file"), 1);
    Call(m_WWW, "Dispose", {}, self);
}

TEST_F(WWWBindingsTest, ACachedTransferOffersNoDataAndNoClip)
{
    MonoObject* self = Wrap(ORVEX_NEW(CachedDownload, kMemWebRequest));
    LogCapture log;
    // Text is used on the byte array just for its null marker: a refused read gives null, unlike
    // the empty array of an unfinished transfer.
    EXPECT_EQ(Text(Get(self, "get_bytes").value), "<null>");
    EXPECT_EQ(Text(Get(self, "get_text").value), "<null>");
    bool threeD = false;
    EXPECT_EQ(Call(m_WWW, "GetAudioClip", {&threeD}, self).value, nullptr);
    EXPECT_EQ(Get(self, "get_movie").value, nullptr);
    // One refusal for each of the four calls above: bytes, text, clip and movie.
    EXPECT_EQ(log.Count(kCachedRefused), 4);
    Call(m_WWW, "Dispose", {}, self);
}

TEST_F(WWWBindingsTest, GetURLReadsAWholeFileAndGivesEmptyTextAfterAReadError)
{
    // GetURL is static, so no object is passed. It hands back the finished text in one call, and
    // there is nothing for the test to wait on or dispose.
    EXPECT_EQ(Text(Call(m_WWW, "GetURL", {Scripting::NewStringUTF8(WriteFile("b.txt", "bee").c_str())}).value), "bee");
    LogCapture log;
    const std::string missing = "file://" + m_Folder + "/missing.txt";
    EXPECT_EQ(Text(Call(m_WWW, "GetURL", {Scripting::NewStringUTF8(missing.c_str())}).value), "");
    EXPECT_EQ(log.Count("which had the following error when downloading.\nCouldn't read a file:// file"), 1);
}

TEST_F(WWWBindingsTest, HashTextIsTheBytesInOrderHighNibbleFirstAndParsesBack)
{
    MonoClass* hashClass = EngineAssemblyCalls::EngineClass("OrvexEngine", "Hash128");
    ASSERT_NE(hashClass, nullptr);
    Hash128 hash;
    // Bytes 1 to 15 become 0x11 to 0xFF, whose two digits are equal and so cannot show the digit
    // order. Byte 0 is 0xA5 for that reason: low nibble first would print "5a".
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(i == 0 ? 0xA5 : i * 17);
    // An instance method of a value type takes the value's address.
    const std::string text = Text(Call(hashClass, "ToString", {}, reinterpret_cast<MonoObject*>(&hash)).value);
    EXPECT_EQ(text, "a5112233445566778899aabbccddeeff");
    const Hash128 parsed =
        EngineAssemblyCalls::Unbox<Hash128>(Call(hashClass, "Parse", {Scripting::NewStringUTF8(text.c_str())}));
    EXPECT_TRUE(parsed == hash);
}

TEST_F(WWWBindingsTest, TheEventQueueHandleExistsOnlyOnceNativeInputIsOn)
{
    MonoClass* queue = EngineAssemblyCalls::EngineClass("OrvexEngine", "OrvexEventQueueSystem");
    // Resets first so that the null check does not depend on what ran before in the same process.
    ResetNativeInputSystem();
    EXPECT_EQ(EngineAssemblyCalls::Unbox<void*>(Call(queue, "GetGlobalEventQueue")), nullptr);
    EnableNativeInput();
    void* handle = EngineAssemblyCalls::Unbox<void*>(Call(queue, "GetGlobalEventQueue"));
    EXPECT_NE(handle, nullptr);
    // The script gets the address of the native queue itself, not a copy or an index.
    EXPECT_EQ(handle, GetNativeInputEventQueue());
    ResetNativeInputSystem();
}
} // namespace

TEST_F(WWWBindingsTest, DownloadedPicturesDecodeIntoTexturesAndOtherBytesGiveTheFallback)
{
    // This test hands native textures to scripts as wrappers, so it sets up the scripting classes
    // itself and pairs this with CleanupScripting at its end.
    ASSERT_TRUE(InitializeScripting(EngineAssemblyCalls::EngineImage()));
    // A 3 x 2 picture, red at its first pixel.
    const uint8_t pixels[3 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                       9,   9, 9, 255, 9, 9,   9, 255, 9, 9, 9,   255};
    const std::string path = m_Folder + "/picture.png";
    // A row is 12 bytes, 3 pixels of 4 bytes each.
    ASSERT_TRUE(WriteImageToPNGFile(Image(3, 2, 12, kTexFormatRGBA32, pixels), CoreString(path.c_str())));
    MonoObject* self = Download("file://" + path);
    // Collects each texture the test makes or is given, so that all of them can be destroyed at
    // the end.
    std::vector<Texture2D*> made;
    const auto textureOf = [&made](const CallResult& result)
    {
        EXPECT_EQ(result.exception, "");
        Texture2D* texture = static_cast<Texture2D*>(Scripting::GetCachedNativePointer(result.value));
        made.push_back(texture);
        return texture;
    };
    Texture2D* readable = textureOf(Get(self, "get_texture"));
    ASSERT_NE(readable, nullptr);
    EXPECT_EQ(readable->GetDataWidth(), 3);
    EXPECT_EQ(readable->GetDataHeight(), 2);
    EXPECT_TRUE(readable->GetIsReadable());
    // Rows in the order of the image written.
    EXPECT_EQ(readable->GetPixel(0, 0, 0).r, 1.0f);
    // The last argument picks the row. Row 0 starts red and row 1 is all nines, so a picture
    // decoded upside down would swap 1.0 and 9/255.
    EXPECT_EQ(readable->GetPixel(0, 0, 1).r, 9.0f / 255.0f);
    Texture2D* sealed = textureOf(Get(self, "get_textureNonReadable"));
    ASSERT_NE(sealed, nullptr);
    EXPECT_FALSE(sealed->GetIsReadable());

    // Into a texture of the script's own, which takes the picture's size.
    Texture2D* own = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    own->Reset();
    made.push_back(own);
    EXPECT_EQ(Call(m_WWW, "LoadImageIntoTexture", {Scripting::ScriptingWrapperFor(own)}, self).exception, "");
    // The width is read from the same native object the test made, so the picture was loaded in
    // place and not into a new texture.
    EXPECT_EQ(own->GetDataWidth(), 3);
    EXPECT_EQ(Call(m_WWW, "LoadImageIntoTexture", {nullptr}, self).exception, "NullReferenceException: ");
    Call(m_WWW, "Dispose", {}, self);

    // Text is no picture: the 8 x 8 fallback.
    MonoObject* text = Download(WriteFile("not-a-picture.txt", "hello"));
    LogCapture log;
    // Unreadable picture data is not an error to the script: textureOf expects no exception, and
    // the result is a real texture and not null.
    Texture2D* fallback = textureOf(Get(text, "get_texture"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetDataWidth(), 8);
    Call(m_WWW, "Dispose", {}, text);

    MonoObject* cached = Wrap(ORVEX_NEW(CachedDownload, kMemWebRequest));
    EXPECT_EQ(Get(cached, "get_texture").value, nullptr);
    EXPECT_EQ(log.Count(kCachedRefused), 1);
    Call(m_WWW, "Dispose", {}, cached);
    // The textures go before scripting is cleaned up, since wrappers made under it refer to them.
    for (Texture2D* texture : made)
        DestroyAndFreeObject(texture);
    CleanupScripting();
}

namespace
{
// The audio module as the clip call reaches it: records the arguments and
// the download stream's state, and makes no clip.
class ClipRecordingAudio : public AudioModuleInterface
{
public:
    int32_t GetOutputDriverCount() override { return 0; }
    Object* CreateAudioClipFromStream(void* stream, const char* url, bool threeD, bool stream2D, int32_t type) override
    {
        DownloadStream* download = static_cast<DownloadStream*>(stream);
        // The stream's state is read under its lock, which is let go again before the stream is
        // destroyed below.
        download->Lock();
        complete = download->IsComplete();
        download->Unlock();
        seenURL = url;
        seenThreeD = threeD;
        seenStream = stream2D;
        seenType = type;
        ++calls;
        // A refused stream is the module's to free.
        DestroyDownloadStream(download);
        return nullptr;
    }
    std::string seenURL;
    bool seenThreeD = false;
    bool seenStream = false;
    int32_t seenType = -1;
    // Starts at the value the test does not expect, as seenType does with -1, so a call that never
    // filled these fields cannot pass the checks.
    bool complete = true;
    int calls = 0;
};

TEST_F(WWWBindingsTest, AClipOfTheDownloadIsAskedOfTheAudioModuleOverADownloadStream)
{
    ScriptedDownload* transfer = ORVEX_NEW(ScriptedDownload, kMemWebRequest);
    MonoObject* self = Wrap(transfer);
    bool threeD = true;
    bool stream = true;
    // With no module there is no one to free a stream, so this call must leave no reference behind
    // either. The count of 1 at the end covers both calls.
    EXPECT_EQ(Call(m_WWW, "GetAudioClip", {&threeD, &stream}, self).value, nullptr) << "without an audio module";
    ClipRecordingAudio audio;
    SetAudioModuleInterface(&audio);
    EXPECT_EQ(Call(m_WWW, "GetAudioClip", {&threeD, &stream}, self).value, nullptr);
    // The module is a local object, so the global pointer is cleared at once, before a fatal check
    // could leave the test.
    SetAudioModuleInterface(nullptr);
    ASSERT_EQ(audio.calls, 1);
    EXPECT_EQ(audio.seenURL, "scripted");
    EXPECT_TRUE(audio.seenThreeD);
    EXPECT_TRUE(audio.seenStream);
    EXPECT_EQ(audio.seenType, 0);
    EXPECT_FALSE(audio.complete) << "the stream reads the running transfer";
    EXPECT_EQ(transfer->GetReferenceCount(), 1) << "the stream dropped its reference";
    Call(m_WWW, "Dispose", {}, self);
}
} // namespace
