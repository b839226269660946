// The texture and asset-bundle download handlers through whole requests
// against the loopback server.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Web/Requests/DownloadHandlerAssetBundle.h"
#include "Runtime/Web/Requests/DownloadHandlerTexture.h"
#include "Support/LogCapture.h"
#include "WebRequestSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
using testsupport::HttpRoute;

class TextureHandlerTest : public texturetest::TextureFixture, protected WebRequestRig
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        StartWebRequests();
    }
    void TearDown() override
    {
        StopWebRequests();
        TextureFixture::TearDown();
    }

    // Runs a GET of `body` into a texture handler; the texture is the test's.
    Texture2D* Download(const std::string& body, DownloadHandlerTexture*& handler)
    {
        HttpRoute route;
        route.body = body;
        m_Server.SetRoute("/image", route);
        OrvexWebRequest* request = Make(m_Server.Url("/image"));
        handler = DownloadHandlerTexture::Create(true);
        request->SetDownloadHandler(handler);
        const char* refusal = nullptr;
        EXPECT_EQ(handler->GetTexture(&refusal), nullptr);
        EXPECT_STREQ(refusal, "Texture has not yet finished downloading");
        EXPECT_EQ(Send(request), kWebErrorOK);
        Texture2D* texture = handler->GetTexture(&refusal);
        EXPECT_EQ(refusal, nullptr);
        if (texture != nullptr)
            m_Objects.push_back(texture);
        return texture;
    }
};

TEST_F(TextureHandlerTest, APngBodyBecomesATextureWithTheServedPixelsAndJunkBecomesNone)
{
    Image image(2, 2, kTexFormatARGB32);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < image.GetRowBytes(); ++x)
            image.GetRow(y)[x] = uint8_t(0x10 + y * 0x40 + x * 9);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(image, png));
    DownloadHandlerTexture* handler = nullptr;
    Texture2D* texture = Download(std::string(png.begin(), png.end()), handler);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 2);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    const uint8_t* pixels = texture->GetTextureData()->data.data();
    for (int32_t y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(pixels + y * 8, image.GetRow(y), 8), 0) << y;
    handler->Release();

    LogCapture log;
    Texture2D* none = Download("not an image at all", handler);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(handler->IsDone());
    handler->Release();
}

class AssetBundleHandlerTest : public WebRequestFixture
{
};

TEST_F(AssetBundleHandlerTest, AnEmptyBodyFailsWith19AndJunkIsLoggedWithoutABundle)
{
    m_Server.SetRoute("/empty", HttpRoute());
    HttpRoute junk;
    junk.body = std::string(3000, 'j');
    m_Server.SetRoute("/junk", junk);
    LogCapture log;
    OrvexWebRequest* empty = Make(m_Server.Url("/empty"));
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(CoreString("http://h/b"), 0);
    empty->SetDownloadHandler(handler);
    EXPECT_EQ(Send(empty), kWebErrorReceivedNoData);
    EXPECT_EQ(empty->GetState(), kWebRequestFailed);
    EXPECT_EQ(handler->GetState(), DownloadHandlerAssetBundle::kFailed);
    EXPECT_EQ(log.Count("Asset Bundle download is complete, but no data have been received"), 1);
    handler->Release();

    OrvexWebRequest* request = Make(m_Server.Url("/junk"));
    handler = DownloadHandlerAssetBundle::Create(CoreString("http://h/j"), 0);
    request->SetDownloadHandler(handler);
    Send(request);
    EXPECT_EQ(handler->GetState(), DownloadHandlerAssetBundle::kFailed);
    EXPECT_EQ(log.Count("Error while downloading Asset Bundle: "), 1);
    EXPECT_EQ(handler->GetAssetBundle(), nullptr);
    handler->Release();
}
} // namespace
