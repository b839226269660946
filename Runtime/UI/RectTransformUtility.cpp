#include "Runtime/UI/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"

namespace
{
float PointToSegmentDistance(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    Vector2f nearest = a;
    if (lengthSquared > 0.0f)
    {
        const float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared;
        if (t > 1.0f)
            nearest = b;
        else if (t >= 0.0f)
            nearest = Vector2f(a.x + t * dx, a.y + t * dy);
    }
    const float ex = p.x - nearest.x;
    const float ey = p.y - nearest.y;
    return std::sqrt(ex * ex + ey * ey);
}

// M x (p, 1) divided by its w (0 when w is about 0).
Vector3f TransformProjected(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(x / w, y / w, z / w);
}
} // namespace

float PointToQuadDistance(const Vector2f quad[4], const Vector2f& point)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector2f& a = quad[i];
        const Vector2f& b = quad[j];
        if ((a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y))
        {
            const float x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (point.x < x)
                inside = !inside;
        }
    }
    if (inside)
        return 0.0f;
    float distance = PointToSegmentDistance(point, quad[0], quad[1]);
    for (int i = 1; i < 4; ++i)
        distance = std::min(distance, PointToSegmentDistance(point, quad[i], quad[(i + 1) % 4]));
    return distance;
}

bool RectangleContainsScreenPoint(RectTransform* rectTransform, const Vector2f& screenPoint, const Camera* camera)
{
    if (rectTransform == nullptr)
        return false;
    const Rectf rect = rectTransform->GetRect();
    const Matrix4x4f toWorld = rectTransform->GetLocalToWorldMatrix();
    const Vector3f local[4] = {Vector3f(rect.x, rect.y, 0.0f), Vector3f(rect.x, rect.y + rect.height, 0.0f),
                               Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f),
                               Vector3f(rect.x + rect.width, rect.y, 0.0f)};
    Vector3f corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = toWorld.MultiplyPoint3(local[i]);
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
               IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    const Vector2f quad[4] = {Vector2f(corners[0].x, corners[0].y), Vector2f(corners[1].x, corners[1].y),
                              Vector2f(corners[2].x, corners[2].y), Vector2f(corners[3].x, corners[3].y)};
    return PointToQuadDistance(quad, screenPoint) == 0.0f;
}

bool MakePixelSnapSpace(const Matrix4x4f& canvasWorldToLocal, const Matrix4x4f& elementLocalToWorld,
                        const Vector2f& canvasRectOrigin, float scaleFactor, PixelSnapSpace& space)
{
    if (!(scaleFactor != 0.0f) || !std::isfinite(scaleFactor))
        return false;
    space.elementToCanvas = canvasWorldToLocal;
    space.elementToCanvas *= elementLocalToWorld;
    if (!InvertMatrix4x4Full(space.elementToCanvas, space.canvasToElement))
        return false;
    space.origin = canvasRectOrigin;
    space.scale = scaleFactor;
    return true;
}

Vector3f SnapPoint(const PixelSnapSpace& space, const Vector3f& point)
{
    Vector3f q = TransformProjected(space.elementToCanvas, point);
    const float s = space.scale;
    q.x = std::floor((q.x - space.origin.x) * s + 0.5f) / s + space.origin.x;
    q.y = std::floor((q.y - space.origin.y) * s + 0.5f) / s + space.origin.y;
    return TransformProjected(space.canvasToElement, q);
}

Vector2f PixelAdjustPoint(const Vector2f& point, const PixelSnapSpace* space)
{
    if (space == nullptr)
        return point;
    const Vector3f snapped = SnapPoint(*space, Vector3f(point.x, point.y, 0.0f));
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(const Rectf& rect, const PixelSnapSpace* space)
{
    if (space == nullptr)
        return rect;
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const Vector3f left = SnapPoint(*space, Vector3f(x, y + h / 2, 0.0f));
    const Vector3f bottom = SnapPoint(*space, Vector3f(x + w / 2, y, 0.0f));
    const Vector3f right = SnapPoint(*space, Vector3f(x + w, y + h / 2, 0.0f));
    const Vector3f top = SnapPoint(*space, Vector3f(x + w / 2, y + h, 0.0f));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
