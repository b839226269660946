/*
 * Keeps nested GUI clip levels and converts the event's mouse values into the coordinates of the
 * innermost one. A GUI call begins by storing the absolute mouse values and pushing a root level,
 * and ends by giving them back. In between, pushes, pops and matrix changes go through one apply
 * step, which derives the local mouse values and visible rectangle from the top level and, on
 * Repaint, sends matrices to the repaint target. The combined matrix and the mouse positions
 * projected through its inverse are cached, so whatever changes their inputs must mark them stale
 * before applying.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/ObjectModel/Interfaces/GuiEventRecord.h"

namespace
{
// Shared by all stacks; until it is set its functions are null, and Repaint then sends nothing.
GuiClipRepaintTarget sRepaintTarget;

void LogGuiError(const char* message)
{
    LogMessage(message, 0, "Runtime/IMGUI/GUIClip", 0, kLogModeError, 0, 0);
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}
} // namespace

void SetGuiClipRepaintTarget(const GuiClipRepaintTarget& target)
{
    sRepaintTarget = target;
}

Vector2f GuiProjectPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    // Written as a negated comparison so that a NaN divisor also takes this exit.
    if (!(std::fabs(w) > 1e-7f))
        return Vector2f();
    return Vector2f((m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3)) / w,
                    (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)) / w);
}

Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect, const Matrix4x4f& m)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A zero or negative size gets an infinite scale, which avoids the division and keeps a
    // negative size from mirroring the mapping.
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : inf;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : inf;
    Matrix4x4f clip;
    clip[0] = sx;
    clip[5] = sy;
    clip[10] = 0.0f;
    // Puts the rectangle's near edge at 1/16. With x 10 and width 100 the scale is 0.00875, so 10
    // maps to 0.0625 and 110 to 0.9375.
    clip[12] = 0.0625f - rect.x * sx;
    clip[13] = 0.0625f - rect.y * sy;
    clip[14] = 1.0f;
    clip[15] = 1.0f;
    return Multiply(clip, m);
}

void GuiClipStack::BeginOnGUI(GuiEventRecord& event, float pixelsPerPoint)
{
    m_PixelsPerPoint = pixelsPerPoint;
    m_AbsoluteMousePosition = event.mousePosition;
    // The previous position is not in the event, so it is worked back: mouse (50, 20) with delta
    // (3, 0) gives (47, 20).
    m_LastAbsoluteMousePosition = event.mousePosition - event.delta;
    m_GuiMatrix.SetIdentity();
    m_InverseGuiMatrix.SetIdentity();
    m_CombinedMatrix.SetIdentity();
    m_InverseCombinedMatrix.SetIdentity();
    // The cache also holds projected mouse positions. Without this, a level that matches the one
    // left by the previous event would keep that event's mouse.
    m_CombinedLevel = kCombinedStale;
    m_Entries.clear();
    GuiClipEntry root;
    root.screenRect = root.clippedRect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    // Cancels the root's origin, so root coordinates equal absolute ones: a mouse x of 50 becomes
    // 50 - 10000 + 10000 = 50.
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    m_Entries.push_back(root);
    Apply(event, m_Entries.back());
}

void GuiClipStack::EndOnGUI(GuiEventRecord& event)
{
    if (m_Entries.size() != 1 && event.type != kGuiIgnore && event.type != kGuiUsed)
    {
        if (m_Entries.size() < 2)
        {
            LogGuiError("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        LogGuiError("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Entries.empty())
        m_Entries.pop_back();
    event.mousePosition = m_AbsoluteMousePosition;
    // The last position was built as mouse minus delta, so this difference restores the delta the
    // event came with, up to rounding.
    event.delta = m_AbsoluteMousePosition - m_LastAbsoluteMousePosition;
}

void GuiClipStack::Push(GuiEventRecord& event, const Rectf& r, Vector2f scroll, Vector2f renderOffset, bool resetOffset)
{
    if (m_Entries.empty())
    {
        LogGuiError("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GuiClipEntry& t = m_Entries.back();
    // The rectangle arrives in the parent's local coordinates; adding the parent's scroll and
    // origin takes it to the space that clipped rectangles are kept in.
    float left = r.x + t.clippedRect.x + t.scrollOffset.x;
    float right = left + r.width;
    float top = r.y + t.clippedRect.y + t.scrollOffset.y;
    float bottom = top + r.height;
    if (left < t.clippedRect.x)
    {
        // The part cut off goes into the scroll, so the content does not shift. With a parent at 0
        // and a rectangle from -20 to 30, the level starts at 0 with scroll -20, and its left edge
        // has local x 20.
        scroll.x += left - t.clippedRect.x;
        left = t.clippedRect.x;
    }
    if (top < t.clippedRect.y)
    {
        scroll.y += top - t.clippedRect.y;
        top = t.clippedRect.y;
    }
    right = std::min(right, t.clippedRect.x + t.clippedRect.width);
    bottom = std::min(bottom, t.clippedRect.y + t.clippedRect.height);
    // A rectangle wholly outside its parent ends with zero size, not a negative one: left 150 with
    // right cut to 100 gives right 150.
    right = std::max(right, left);
    bottom = std::max(bottom, top);

    Rectf clipped(left, top, right - left, bottom - top);
    Vector2f scrollOffset, globalScrollOffset, levelRenderOffset;
    if (!resetOffset)
    {
        globalScrollOffset = t.globalScrollOffset + scroll;
        levelRenderOffset = t.renderOffset + renderOffset;
        // By now the scroll includes what was cut off above. This field holds the level's own
        // share, while the global one sums it over the levels.
        scrollOffset = scroll;
    }
    else
    {
        // The small term keeps a zero matrix entry from dividing by zero.
        const float fx = 1.0f / (m_GuiMatrix[0] + 1e-6f);
        const float fy = 1.0f / (m_GuiMatrix[5] + 1e-6f);
        // Shrinks the rectangle about its centre by the matrix scale: at scale 2, left 0 and width
        // 100 become left 25 and width 50.
        clipped.x = (1.0f - fx) * clipped.width * 0.5f + left;
        clipped.y = (1.0f - fy) * clipped.height * 0.5f + top;
        clipped.width *= fx;
        clipped.height *= fy;
        // In this branch the scroll comes from the GUI matrix's translation, not from the
        // argument.
        scrollOffset = Vector2f(m_GuiMatrix[12] * fx, m_GuiMatrix[13] * fy);
        globalScrollOffset = t.globalScrollOffset + scrollOffset;
        levelRenderOffset = Vector2f(clipped.x, clipped.y) + scrollOffset + renderOffset;
    }
    // Built in place (the stack keeps its capacity from one event to the
    // next); `t` is not used past this point, as the append may move it.
    Apply(event, m_Entries.emplace_back(clipped, r, scrollOffset, globalScrollOffset, levelRenderOffset));
}

void GuiClipStack::Pop(GuiEventRecord& event)
{
    // The root stays, because it is removed when the GUI call ends.
    if (m_Entries.size() > 1)
    {
        m_Entries.pop_back();
        // The parent's mouse values are computed afresh from the stored positions, so changes made
        // to the event's mouse position meanwhile are lost.
        Apply(event, m_Entries.back());
        return;
    }
    LogGuiError("Invalid GUIClip stack popping");
}

void GuiClipStack::Reapply(GuiEventRecord& event)
{
    // On Repaint this also sends the level's own clip-texture matrix again, replacing one set for
    // another rectangle.
    if (!m_Entries.empty())
        Apply(event, m_Entries.back());
}

bool GuiClipStack::SetMatrix(GuiEventRecord& event, const Matrix4x4f& matrix)
{
    // Inverted into a local first, so that a failure leaves the current matrix and its inverse as
    // a matching pair.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        LogGuiError("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale "
                    "by 0 on Z-axis?");
        return false;
    }
    m_GuiMatrix = matrix;
    m_InverseGuiMatrix = inverse;
    // The level number may be the same as before, so the comparison in the apply step alone would
    // not notice the new matrix.
    m_CombinedLevel = kCombinedStale;
    if (!m_Entries.empty())
        Apply(event, m_Entries.back());
    return true;
}

void GuiClipStack::SetTransform(GuiEventRecord& event, const Matrix4x4f& objectTransform,
                                const Matrix4x4f& clipTransform, const Rectf& clipRect)
{
    if (m_Entries.empty())
        return;
    GuiClipEntry& top = m_Entries.back();
    top.transform = clipTransform;
    top.hasTransform = true;
    m_CombinedLevel = kCombinedStale;
    Apply(event, top);
    // Must follow the apply step, which overwrites the visible rectangle with the level's own.
    m_VisibleRect = clipRect;
    Matrix4x4f inverseObject;
    InvertMatrix4x4Full(objectTransform, inverseObject);
    top.clipTextureTransform = Multiply(inverseObject, clipTransform);
    float columns = 0.0f;
    for (int c = 0; c < 3; ++c)
        columns += std::sqrt(clipTransform.Get(0, c) * clipTransform.Get(0, c) +
                             clipTransform.Get(1, c) * clipTransform.Get(1, c) +
                             clipTransform.Get(2, c) * clipTransform.Get(2, c));
    // The mean of the x and y scales, taking the third column's length as 1: lengths 2, 2 and 1
    // give (5 - 1) * 0.5 = 2.
    top.textScale = (columns - 1.0f) * 0.5f;
    // On Repaint the apply step has already sent a matrix made with the level's previous
    // clip-texture transform; this one replaces it.
    if (sRepaintTarget.setClipTextureMatrix)
        sRepaintTarget.setClipTextureMatrix(MakeGUIClipTextureMatrix(m_VisibleRect, top.clipTextureTransform));
}

void GuiClipStack::SetClipTextureRect(const Rectf& rect) const
{
    if (sRepaintTarget.setClipTextureMatrix)
        sRepaintTarget.setClipTextureMatrix(
            MakeGUIClipTextureMatrix(rect, m_Entries.empty() ? Matrix4x4f() : m_Entries.back().clipTextureTransform));
}

Vector2f GuiClipStack::ClipPoint(const Vector2f& p) const
{
    if (m_Entries.empty())
        return Vector2f();
    const GuiClipEntry& t = m_Entries.back();
    // Same steps as for the event's mouse: project first, then take off scroll and origin, so an
    // absolute point and the mouse agree.
    return GuiProjectPoint(m_InverseCombinedMatrix, p) - t.scrollOffset - Vector2f(t.clippedRect.x, t.clippedRect.y);
}

Vector2f GuiClipStack::UnclipPoint(const Vector2f& p) const
{
    if (m_Entries.empty())
        return Vector2f();
    const GuiClipEntry& t = m_Entries.back();
    return GuiProjectPoint(m_CombinedMatrix, p) + t.scrollOffset + Vector2f(t.clippedRect.x, t.clippedRect.y);
}

Rectf GuiClipStack::UnclipRect(const Rectf& r) const
{
    if (m_Entries.empty())
        return Rectf();
    const GuiClipEntry& t = m_Entries.back();
    // Only moves the rectangle; the matrices are not applied and the size stays.
    return Rectf(r.x + t.scrollOffset.x + t.clippedRect.x, r.y + t.scrollOffset.y + t.clippedRect.y, r.width, r.height);
}

Rectf GuiClipStack::ClipRect(const Rectf& r) const
{
    if (m_Entries.empty())
        return Rectf();
    const GuiClipEntry& t = m_Entries.back();
    return Rectf(r.x - t.globalScrollOffset.x - t.clippedRect.x, r.y - t.globalScrollOffset.y - t.clippedRect.y,
                 r.width, r.height);
}

void GuiClipStack::UpdateCombined(int32_t level, const GuiClipEntry& top)
{
    m_CombinedLevel = level;
    if (top.hasTransform)
    {
        m_CombinedMatrix = Multiply(m_GuiMatrix, top.transform);
        InvertMatrix4x4Full(m_CombinedMatrix, m_InverseCombinedMatrix);
    }
    else
    {
        m_CombinedMatrix = m_GuiMatrix;
        // The inverse was computed when the GUI matrix was set, so no inversion is needed here.
        m_InverseCombinedMatrix = m_InverseGuiMatrix;
    }
    // These depend on the inverse just chosen, so they are renewed with it, and the absolute
    // positions must already be stored.
    m_CombinedMousePosition = GuiProjectPoint(m_InverseCombinedMatrix, m_AbsoluteMousePosition);
    m_CombinedLastMousePosition = GuiProjectPoint(m_InverseCombinedMatrix, m_LastAbsoluteMousePosition);
}

void GuiClipStack::Apply(GuiEventRecord& event, const GuiClipEntry& e)
{
    // Pushing and popping a level without a transform leaves the combined
    // matrices as they are; only the level's own offsets are applied.
    const int32_t level = e.hasTransform ? int32_t(m_Entries.size()) - 1 : kCombinedGuiOnly;
    // The level is an index taken from the stack size, so the entry passed in has to be the top
    // one.
    if (level != m_CombinedLevel)
        UpdateCombined(level, e);
    const Vector2f origin(e.clippedRect.x, e.clippedRect.y);
    event.mousePosition = m_CombinedMousePosition - e.scrollOffset - origin;
    // Tested before the level's offsets are taken off, since the clipped rectangle is in that same
    // space.
    m_MouseInside = e.clippedRect.Contains(m_CombinedMousePosition.x, m_CombinedMousePosition.y);
    // A scroll wheel event keeps the delta it came with; for other events it becomes the mouse
    // movement seen through the combined matrix.
    if (event.type != kGuiScrollWheel)
        event.delta = event.mousePosition - (m_CombinedLastMousePosition - e.scrollOffset - origin);
    // The clipped area in local coordinates: scroll -20 with width 30 shows x from 20 to 50.
    m_VisibleRect = Rectf(-e.scrollOffset.x, -e.scrollOffset.y, e.clippedRect.width, e.clippedRect.height);
    if (event.type != kGuiRepaint || (!sRepaintTarget.setProjection && !sRepaintTarget.setClipTextureMatrix))
        return;

    float w = 0.0f, h = 0.0f;
    if (sRepaintTarget.getTargetSize)
        sRepaintTarget.getTargetSize(w, h);
    // The level's share of the target: a width of 200 on a target 800 wide gives 0.25. An unknown
    // size gives 0.
    const float sx = w > 0.0f ? std::max(e.clippedRect.width, 0.0f) / w : 0.0f;
    const float sy = h > 0.0f ? std::max(e.clippedRect.height, 0.0f) / h : 0.0f;
    const Vector2f p = GuiProjectPoint(m_CombinedMatrix, Vector2f(e.clippedRect.x, e.clippedRect.y) - e.renderOffset);
    Matrix4x4f a;
    a.SetScale(Vector3f(sx, sy, 1.0f));
    a[12] = p.x * sx;
    a[13] = p.y * sy;
    const Vector2f q = GuiProjectPoint(m_CombinedMatrix, Vector2f(-e.scrollOffset.x, -e.scrollOffset.y));
    const float left = q.x * sx;
    const float top = q.y * sy;
    Matrix4x4f ortho;
    // The lower edge is passed before the upper one, so y grows downwards. Sizes are divided by
    // the pixels per point: a width of 400 at 2 spans 200 units.
    ortho.SetOrtho(left, left + e.clippedRect.width / m_PixelsPerPoint, top + e.clippedRect.height / m_PixelsPerPoint,
                   top, -1.0f, 100.0f);
    if (sRepaintTarget.setProjection)
        sRepaintTarget.setProjection(Rectf(0.0f, 0.0f, w, h), Multiply(ortho, Multiply(a, m_CombinedMatrix)));
    if (sRepaintTarget.setClipTextureMatrix)
        sRepaintTarget.setClipTextureMatrix(MakeGUIClipTextureMatrix(m_VisibleRect, e.clipTextureTransform));
}
