#pragma once

// Screen tests and pixel snapping for UI rectangles: whether a screen point
// lies inside a RectTransform's rectangle (through a camera, or in overlay
// space where world units are screen pixels), and the snapping of points
// and rectangles to whole pixels of a pixel-perfect canvas.
//
// The snapping works in a PixelSnapSpace: the transform from the element's
// local space into the snapping canvas's rectangle space, its inverse, that
// rectangle's origin and the canvas's scale factor. Which canvas snaps (the
// topmost of the unbroken run of pixel-perfect canvases) and whether
// anything snaps (render mode, scale factor, pixel perfect) is the canvas's
// to say; it builds the space with MakePixelSnapSpace. A null space returns
// the input unchanged.
//
// Threading: main thread (they read transforms and cameras).

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

class Camera;
class RectTransform;

// 0 when `point` lies inside the quad (crossing-number test over its four
// edges, points on the left and bottom edges inside); else the smallest
// distance from the point to the four edges.
float PointToQuadDistance(const Vector2f quad[4], const Vector2f& point);

// False without a RectTransform. With a camera the ray through the screen
// point is tested against the rectangle's two world-space triangles;
// without one the rectangle's world x, y are screen pixels.
bool RectangleContainsScreenPoint(RectTransform* rectTransform, const Vector2f& screenPoint, const Camera* camera);

struct PixelSnapSpace
{
    // element local -> snapping canvas rectangle space, and back
    Matrix4x4f elementToCanvas;
    Matrix4x4f canvasToElement;
    Vector2f origin;
    float scale = 1.0f;
};

// From the snapping canvas's world-to-local matrix, the element's
// local-to-world matrix, the canvas rectangle's (x, y) and the scale factor.
// False (nothing snaps) when the scale factor is 0 or the product has no
// inverse.
bool MakePixelSnapSpace(const Matrix4x4f& canvasWorldToLocal, const Matrix4x4f& elementLocalToWorld,
                        const Vector2f& canvasRectOrigin, float scaleFactor, PixelSnapSpace& space);

// The point through the canvas space, its x and y rounded to whole pixels
// of the scale factor around the origin, and back.
Vector3f SnapPoint(const PixelSnapSpace& space, const Vector3f& point);

Vector2f PixelAdjustPoint(const Vector2f& point, const PixelSnapSpace* space);
// The midpoints of the four edges snapped: left and bottom give x and y,
// right and top the far edges.
Rectf PixelAdjustRect(const Rectf& rect, const PixelSnapSpace* space);
