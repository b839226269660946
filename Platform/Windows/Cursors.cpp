#include "Platform/Windows/Cursors.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Kits/Win32/Win32Displays.h"
#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr size_t kMaxCachedCursors = 500;
constexpr float kHotSpotTolerance = 0.000001f;
constexpr uint32_t kWmSetCursor = 32;
constexpr uint32_t kWmMouseMove = 512;

// A cache entry keeps the hot spot it was asked for beside the record's
// (scaled) one, so the same request finds it again.
struct CachedCursor
{
    CursorRecord record;
    float askedX = 0.0f;
    float askedY = 0.0f;
};

struct CursorManager
{
    CursorRecord defaultRecord;
    CursorRecord active;
    bool defaultIsArrow = true;
    std::map<int32_t, CachedCursor> cache;
};

CursorManager* g_CursorManager = nullptr;

CursorManager& Manager()
{
    if (g_CursorManager == nullptr)
    {
        g_CursorManager = ORVEX_NEW(CursorManager, kMemUtility);
        g_CursorManager->defaultRecord.cursor = win32::LoadCursor(win32::kIdcArrow);
        g_CursorManager->active = g_CursorManager->defaultRecord;
    }
    return *g_CursorManager;
}

void DestroyRecord(const CursorRecord& record)
{
    if (record.cursor != 0)
        win32::DestroyCursor(record.cursor);
}

bool Reusable(const CachedCursor& entry, float hotSpotX, float hotSpotY, CursorMode mode)
{
    const CursorRecord& record = entry.record;
    const bool kind =
        mode == kCursorModeForceSoftware ? record.cursor == 0 && record.textureID != 0 : record.cursor != 0;
    return kind && std::fabs(entry.askedX - hotSpotX) <= kHotSpotTolerance &&
           std::fabs(entry.askedY - hotSpotY) <= kHotSpotTolerance;
}
} // namespace

void SetClipboardText(const CoreString& text)
{
    if (!win32::OpenClipboard(nullptr))
        return;
    win32::EmptyClipboard();
    std::vector<char16_t> wide(text.size() + 1, u'\0');
    UTF8ToWide(text.c_str(), wide.data(), wide.size());
    win32::SetClipboardData(win32::kClipboardUnicodeText, wide.data());
    win32::CloseClipboard();
}

float GetCaretFlashesPerSecond()
{
    const uint32_t period = win32::GetCaretBlinkTime();
    return period == 0 || period == win32::kCaretNoBlink ? 0.0f : 1000.0f / float(period);
}

CoreString GetClipboardText()
{
    if (!win32::IsClipboardFormatAvailable(win32::kClipboardUnicodeText) || !win32::OpenClipboard(nullptr))
        return CoreString();
    std::u16string text;
    const bool got = win32::GetClipboardUnicodeText(text);
    win32::CloseClipboard();
    return got ? WideToUTF8(text.data(), text.size()) : CoreString();
}

win32::CursorHandle CreateCursorFromPixels(const uint32_t* pixelsRgba, int32_t width, int32_t height, float hotSpotX,
                                           float hotSpotY)
{
    if (pixelsRgba == nullptr || width <= 0 || height <= 0)
        return 0;
    // Rows bottom-up, red and blue exchanged: RGBA in memory becomes BGRA.
    std::vector<uint32_t> bgra(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
    {
        const uint32_t* src = pixelsRgba + static_cast<size_t>(y) * width;
        uint32_t* dst = bgra.data() + static_cast<size_t>(height - 1 - y) * width;
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t p = src[x];
            dst[x] = (p & 0xFF00FF00u) | ((p & 0x000000FFu) << 16) | ((p & 0x00FF0000u) >> 16);
        }
    }
    return win32::CreateArgbCursor(bgra.data(), width, height, static_cast<int32_t>(hotSpotX),
                                   static_cast<int32_t>(hotSpotY));
}

CursorRecord CreateCursorRecord(const CursorTexture* texture, float hotSpotX, float hotSpotY, CursorMode mode)
{
    CursorRecord record;
    record.textureID = texture != nullptr ? texture->instanceID : 0;
    record.hotSpotX = hotSpotX;
    record.hotSpotY = hotSpotY;
    if (mode == kCursorModeForceSoftware || texture == nullptr)
        return record;

    const int32_t width = win32::GetSystemMetrics(win32::kSmCxCursor);
    const int32_t height = win32::GetSystemMetrics(win32::kSmCyCursor);
    Image pixels(width, height, kTexFormatRGBA32);
    if (texture->image != nullptr)
        pixels.BlitImage(*texture->image, kImageBlitBilinear);
    if (texture->width > 0 && texture->height > 0)
    {
        record.hotSpotX = hotSpotX * float(width) / float(texture->width);
        record.hotSpotY = hotSpotY * float(height) / float(texture->height);
    }
    if (pixels.IsValidImage())
    {
        std::vector<uint32_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height));
        std::memcpy(rgba.data(), pixels.GetData(), rgba.size() * sizeof(uint32_t));
        record.cursor = CreateCursorFromPixels(rgba.data(), width, height, record.hotSpotX, record.hotSpotY);
    }
    // A system cursor record holds no texture.
    record.textureID = 0;
    return record;
}

void SetDefaultCursor(const CursorTexture* texture, float hotSpotX, float hotSpotY)
{
    CursorManager& m = Manager();
    if (!m.defaultIsArrow)
        DestroyRecord(m.defaultRecord);
    if (texture != nullptr)
    {
        m.defaultRecord = CreateCursorRecord(texture, hotSpotX, hotSpotY, kCursorModeAuto);
        m.defaultIsArrow = false;
    }
    else
    {
        m.defaultRecord = CursorRecord();
        m.defaultRecord.cursor = win32::LoadCursor(win32::kIdcArrow);
        m.defaultIsArrow = true;
    }
    m.active = m.defaultRecord;
}

bool MakeCursorTexture(const Object* texture, Image& storage, CursorTexture& out)
{
    out = CursorTexture();
    if (texture == nullptr || !texture->IsDerivedFrom(Texture2D::GetTypeStatic()))
        return false;
    const Texture2D& texture2D = static_cast<const Texture2D&>(*texture);
    out.instanceID = texture2D.GetInstanceID();
    out.width = texture2D.GetDataWidth();
    out.height = texture2D.GetDataHeight();
    if (texture2D.GetIsReadable() && texture2D.GetTextureData() != nullptr && out.width > 0 && out.height > 0)
    {
        storage.ReformatImage(out.width, out.height, kTexFormatRGBA32);
        if (texture2D.GetTextureData()->ExtractImage(storage, kImageBlitCopy, false, 0))
            out.image = &storage;
    }
    return true;
}

void SetDefaultCursorFromTexture(const Object* texture, float hotSpotX, float hotSpotY)
{
    Image storage;
    CursorTexture view;
    if (MakeCursorTexture(texture, storage, view))
        SetDefaultCursor(&view, hotSpotX, hotSpotY);
    else
        SetDefaultCursor(nullptr, hotSpotX, hotSpotY);
}

void InstallCursorHooks()
{
    PlayerLoopEnvironmentHooks hooks = GetPlayerLoopEnvironmentHooks();
    hooks.applyDefaultCursor = &SetDefaultCursorFromTexture;
    SetPlayerLoopEnvironmentHooks(hooks);
}

void SetCursor(const CursorTexture* texture, float hotSpotX, float hotSpotY, CursorMode mode)
{
    CursorManager& m = Manager();
    if (texture == nullptr)
    {
        m.active = m.defaultRecord;
        ApplyCursor();
        return;
    }
    const int32_t id = texture->instanceID;
    auto found = m.cache.find(id);
    if (found != m.cache.end())
    {
        if (Reusable(found->second, hotSpotX, hotSpotY, mode))
        {
            m.active = found->second.record;
            ApplyCursor();
            return;
        }
        DestroyRecord(found->second.record);
        m.cache.erase(found);
    }
    while (m.cache.size() >= kMaxCachedCursors)
    {
        DestroyRecord(m.cache.begin()->second.record);
        m.cache.erase(m.cache.begin());
    }
    CursorRecord record = CreateCursorRecord(texture, hotSpotX, hotSpotY, mode);
    m.cache[id] = CachedCursor{record, hotSpotX, hotSpotY};
    m.active = record;
    ApplyCursor();
}

void ApplyCursor()
{
    ScreenManagerWin* screen = GetScreenManager();
    if (screen == nullptr || !screen->GetCursorInsideWindow())
        return;
    win32::SetCursor(Manager().active.cursor);
}

bool HandleCursorMessage(uint32_t message)
{
    ScreenManagerWin* screen = GetScreenManager();
    if (screen == nullptr || !screen->GetCursorInsideWindow())
        return false;
    if (message == kWmSetCursor || message == kWmMouseMove)
        ApplyCursor();
    return message == kWmSetCursor;
}

int32_t GetActiveCursorTextureID()
{
    return g_CursorManager != nullptr ? g_CursorManager->active.textureID : 0;
}

void GetActiveCursorHotSpot(float& x, float& y)
{
    x = g_CursorManager != nullptr ? g_CursorManager->active.hotSpotX : 0.0f;
    y = g_CursorManager != nullptr ? g_CursorManager->active.hotSpotY : 0.0f;
}

int32_t GetCachedCursorCount()
{
    return g_CursorManager != nullptr ? static_cast<int32_t>(g_CursorManager->cache.size()) : 0;
}

bool GetCachedCursor(int32_t instanceID, CursorRecord& out)
{
    if (g_CursorManager == nullptr)
        return false;
    auto it = g_CursorManager->cache.find(instanceID);
    if (it == g_CursorManager->cache.end())
        return false;
    out = it->second.record;
    return true;
}

void CleanupCursors()
{
    if (g_CursorManager == nullptr)
        return;
    if (!g_CursorManager->defaultIsArrow)
        DestroyRecord(g_CursorManager->defaultRecord);
    for (auto& entry : g_CursorManager->cache)
        DestroyRecord(entry.second.record);
    ORVEX_DELETE(g_CursorManager, kMemUtility);
    g_CursorManager = nullptr;
}
