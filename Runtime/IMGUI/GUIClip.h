#pragma once

// The immediate-mode GUI's clip stack: the nested rectangles that GUI code
// pushes to clip and scroll what it draws, the GUI matrix, and the transforms
// that turn the event's absolute mouse position into the innermost level's
// local coordinates. Every GUI call starts with a fresh root level and ends by
// removing it; misuse (an empty push, popping the root, a singular matrix) is
// logged with a fixed message and skipped. Clipping itself is done by the clip
// texture in the GUI shaders, never by a scissor rectangle: on Repaint the
// stack hands the projection and the clip-texture matrix to the repaint target
// (GUIClipTexture.h), which the device layer fills.
//
// Threading: main thread. Each display's state owns one stack by value.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

struct GuiEventRecord;

// A fresh level's matrices; copied, so a push does not rebuild them.
inline const Matrix4x4f kGuiClipIdentity;

struct GuiClipEntry
{
    Rectf clippedRect;
    Rectf screenRect;
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
    Matrix4x4f transform = kGuiClipIdentity;
    Matrix4x4f clipTextureTransform = kGuiClipIdentity;
    float textScale = 1.0f;
    // `transform` was set (SetTransform); without it the level's combined
    // matrix is the GUI matrix itself, whose inverse is kept.
    bool hasTransform = false;
};

// Where the stack's device set-up goes: a Repaint level's viewport (0, 0, W,
// H) and projection (the view is identity), every clip-texture matrix, and
// the size of what is drawn to (the active render texture, else the screen).
// Null parts are skipped.
struct GuiClipRepaintTarget
{
    void (*setProjection)(const Rectf& viewport, const Matrix4x4f& projection) = nullptr;
    void (*setClipTextureMatrix)(const Matrix4x4f& matrix) = nullptr;
    void (*getTargetSize)(float& width, float& height) = nullptr;
};
void SetGuiClipRepaintTarget(const GuiClipRepaintTarget& target);

// w = row 3 of m times (p, 0, 1); rows 0 and 1 divided by w, (0, 0) when
// |w| <= 1e-7.
Vector2f GuiProjectPoint(const Matrix4x4f& m, const Vector2f& p);

// The matrix that maps `rect` onto texture coordinates 1/16 .. 15/16 (the
// clip texture's interior), times `m`.
Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect, const Matrix4x4f& m);

class GuiClipStack
{
public:
    // The root level (-10000, -10000, 40000, 40000) with scroll (10000,
    // 10000), identity matrices, the event's absolute mouse values taken.
    void BeginOnGUI(GuiEventRecord& event, float pixelsPerPoint);
    // Reports unbalanced levels (not for Ignore or Used events), removes the
    // last level and gives the event back its absolute mouse values.
    void EndOnGUI(GuiEventRecord& event);
    // Empties the stack (the exception path of a GUI call).
    void Clear() { m_Entries.clear(); }

    void Push(GuiEventRecord& event, const Rectf& screenRect, Vector2f scrollOffset, Vector2f renderOffset,
              bool resetOffset);
    void Pop(GuiEventRecord& event);
    void Reapply(GuiEventRecord& event);
    // False (logged, matrix kept) when `matrix` is not invertible.
    bool SetMatrix(GuiEventRecord& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_GuiMatrix; }
    void SetTransform(GuiEventRecord& event, const Matrix4x4f& objectTransform, const Matrix4x4f& clipTransform,
                      const Rectf& clipRect);

    Vector2f UnclipPoint(const Vector2f& p) const;
    Rectf UnclipRect(const Rectf& r) const;
    Vector2f ClipPoint(const Vector2f& p) const;
    Rectf ClipRect(const Rectf& r) const;
    Rectf GetTopRect() const { return m_Entries.empty() ? Rectf() : m_Entries.back().screenRect; }
    Rectf GetTopmostRect() const { return m_Entries.empty() ? Rectf() : m_Entries.back().clippedRect; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    Vector2f GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    bool IsMouseInside() const { return m_MouseInside; }
    float GetTextScale() const { return m_Entries.empty() ? 1.0f : m_Entries.back().textScale; }
    size_t GetCount() const { return m_Entries.size(); }
    const GuiClipEntry& GetTop() const { return m_Entries.back(); }
    const Matrix4x4f& GetCombinedMatrix() const { return m_CombinedMatrix; }
    // Sets the device's clip-texture matrix to `rect` under the top level's
    // clip-texture transform (identity with an empty stack): drawing is cut
    // to `rect` until the next set.
    void SetClipTextureRect(const Rectf& rect) const;

private:
    // Which transform the combined matrices hold: the GUI matrix alone, a
    // level's (by index), or none yet (after a change of the GUI matrix or of
    // a level's transform).
    static constexpr int32_t kCombinedGuiOnly = -1;
    static constexpr int32_t kCombinedStale = -2;

    void Apply(GuiEventRecord& event, const GuiClipEntry& entry);
    // Makes the combined matrices, and the mouse positions taken through
    // their inverse, those of `level` (the top, `top`).
    void UpdateCombined(int32_t level, const GuiClipEntry& top);

    std::vector<GuiClipEntry> m_Entries;
    Matrix4x4f m_GuiMatrix;
    Matrix4x4f m_InverseGuiMatrix;
    Matrix4x4f m_CombinedMatrix;
    Matrix4x4f m_InverseCombinedMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_LastAbsoluteMousePosition;
    // The two absolute mouse positions through m_InverseCombinedMatrix; every
    // level's mouse values start from them.
    Vector2f m_CombinedMousePosition;
    Vector2f m_CombinedLastMousePosition;
    int32_t m_CombinedLevel = kCombinedStale;
    Rectf m_VisibleRect;
    bool m_MouseInside = false;
    float m_PixelsPerPoint = 1.0f;
};
