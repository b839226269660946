// Rectangles, boxes, rays and planes as scripts use them, in plain C#. A
// rectangle holds the points from its minimum up to, but not including, its
// maximum; rectangles compare exactly, boxes by their centres and extents
// with the vectors' tolerance. Text forms: "(x:1.00, y:2.00, width:3.00,
// height:4.00)", "Center: (..), Extents: (..)", "Origin: (..), Dir: (..)" and
// "(normal:(..), distance:..)". The box tests the engine computes (Contains,
// SqrDistance, ClosestPoint, IntersectRay) are internal calls in Math.cs.
using System;

namespace OrvexEngine
{
    public partial struct Rect
    {
        public Rect(Vector2 position, Vector2 size)
        {
            m_XMin = position.x; m_YMin = position.y; m_Width = size.x; m_Height = size.y;
        }
        public Rect(Rect source)
        {
            m_XMin = source.m_XMin; m_YMin = source.m_YMin; m_Width = source.m_Width; m_Height = source.m_Height;
        }

        public static Rect zero { get { return new Rect(0f, 0f, 0f, 0f); } }

        public static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
        {
            return new Rect(xmin, ymin, xmax - xmin, ymax - ymin);
        }

        public void Set(float x, float y, float width, float height)
        {
            m_XMin = x; m_YMin = y; m_Width = width; m_Height = height;
        }

        public Vector2 position
        {
            get { return new Vector2(m_XMin, m_YMin); }
            set { m_XMin = value.x; m_YMin = value.y; }
        }
        public Vector2 size
        {
            get { return new Vector2(m_Width, m_Height); }
            set { m_Width = value.x; m_Height = value.y; }
        }
        public Vector2 center
        {
            get { return new Vector2(m_XMin + m_Width / 2f, m_YMin + m_Height / 2f); }
            set { m_XMin = value.x - m_Width / 2f; m_YMin = value.y - m_Height / 2f; }
        }
        public Vector2 min { get { return new Vector2(xMin, yMin); } set { xMin = value.x; yMin = value.y; } }
        public Vector2 max { get { return new Vector2(xMax, yMax); } set { xMax = value.x; yMax = value.y; } }

        // Moving one edge keeps the other.
        public float xMin
        {
            get { return m_XMin; }
            set
            {
                float oldMax = xMax;
                m_XMin = value;
                m_Width = oldMax - m_XMin;
            }
        }
        public float yMin
        {
            get { return m_YMin; }
            set
            {
                float oldMax = yMax;
                m_YMin = value;
                m_Height = oldMax - m_YMin;
            }
        }
        public float xMax { get { return m_Width + m_XMin; } set { m_Width = value - m_XMin; } }
        public float yMax { get { return m_Height + m_YMin; } set { m_Height = value - m_YMin; } }

        public bool Contains(Vector2 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }
        public bool Contains(Vector3 point) { return Contains(new Vector2(point.x, point.y)); }
        // With allowInverse, a negative width or height counts as its mirror.
        public bool Contains(Vector3 point, bool allowInverse)
        {
            if (!allowInverse)
                return Contains(point);
            return Normalized(this).Contains(point);
        }

        public bool Overlaps(Rect other)
        {
            return other.xMax > xMin && other.xMin < xMax && other.yMax > yMin && other.yMin < yMax;
        }
        public bool Overlaps(Rect other, bool allowInverse)
        {
            if (!allowInverse)
                return Overlaps(other);
            return Normalized(this).Overlaps(Normalized(other));
        }

        static Rect Normalized(Rect r)
        {
            return MinMaxRect(Math.Min(r.xMin, r.xMax), Math.Min(r.yMin, r.yMax), Math.Max(r.xMin, r.xMax),
                              Math.Max(r.yMin, r.yMax));
        }

        // (0, 0) is the minimum and (1, 1) the maximum; PointToNormalized clamps.
        public static Vector2 NormalizedToPoint(Rect rectangle, Vector2 normalizedRectCoordinates)
        {
            return new Vector2(Mathf.Lerp(rectangle.xMin, rectangle.xMax, normalizedRectCoordinates.x),
                               Mathf.Lerp(rectangle.yMin, rectangle.yMax, normalizedRectCoordinates.y));
        }
        public static Vector2 PointToNormalized(Rect rectangle, Vector2 point)
        {
            return new Vector2(Mathf.InverseLerp(rectangle.xMin, rectangle.xMax, point.x),
                               Mathf.InverseLerp(rectangle.yMin, rectangle.yMax, point.y));
        }

        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return lhs.m_XMin == rhs.m_XMin && lhs.m_YMin == rhs.m_YMin && lhs.m_Width == rhs.m_Width &&
                   lhs.m_Height == rhs.m_Height;
        }
        public static bool operator !=(Rect lhs, Rect rhs) { return !(lhs == rhs); }

        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect r = (Rect)other;
            return m_XMin.Equals(r.m_XMin) && m_YMin.Equals(r.m_YMin) && m_Width.Equals(r.m_Width) &&
                   m_Height.Equals(r.m_Height);
        }
        public override int GetHashCode()
        {
            return m_XMin.GetHashCode() ^ (m_Width.GetHashCode() << 2) ^ (m_YMin.GetHashCode() >> 2) ^
                   (m_Height.GetHashCode() >> 1);
        }
        public override string ToString() { return ToString("F2"); }
        public string ToString(string format)
        {
            return "(x:" + ValueText.Number(m_XMin, format) + ", y:" + ValueText.Number(m_YMin, format) +
                   ", width:" + ValueText.Number(m_Width, format) + ", height:" + ValueText.Number(m_Height, format) +
                   ")";
        }
    }

    public partial struct Bounds
    {
        public Vector3 size { get { return m_Extents * 2f; } set { m_Extents = value * 0.5f; } }
        public Vector3 min { get { return m_Center - m_Extents; } set { SetMinMax(value, max); } }
        public Vector3 max { get { return m_Center + m_Extents; } set { SetMinMax(min, value); } }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            m_Extents = (max - min) * 0.5f;
            m_Center = min + m_Extents;
        }

        // The smallest box holding this one and the point (or the box).
        public void Encapsulate(Vector3 point) { SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point)); }
        public void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.m_Center - bounds.m_Extents);
            Encapsulate(bounds.m_Center + bounds.m_Extents);
        }

        // Grows the size (not the extents) by the amount.
        public void Expand(float amount)
        {
            amount *= 0.5f;
            m_Extents += new Vector3(amount, amount, amount);
        }
        public void Expand(Vector3 amount) { m_Extents += amount * 0.5f; }

        // Touching boxes intersect.
        public bool Intersects(Bounds bounds)
        {
            Vector3 aMin = min, aMax = max, bMin = bounds.min, bMax = bounds.max;
            return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
                   aMax.z >= bMin.z;
        }

        public static bool operator ==(Bounds lhs, Bounds rhs)
        {
            return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
        }
        public static bool operator !=(Bounds lhs, Bounds rhs) { return !(lhs == rhs); }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds b = (Bounds)other;
            return m_Center.Equals(b.m_Center) && m_Extents.Equals(b.m_Extents);
        }
        public override int GetHashCode() { return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2); }
        public override string ToString() { return ToString(null); }
        public string ToString(string format)
        {
            return "Center: " + m_Center.ToString(format) + ", Extents: " + m_Extents.ToString(format);
        }
    }

    public partial struct Ray
    {
        public Vector3 GetPoint(float distance) { return m_Origin + m_Direction * distance; }

        public override string ToString() { return ToString(null); }
        public string ToString(string format)
        {
            return "Origin: " + m_Origin.ToString(format) + ", Dir: " + m_Direction.ToString(format);
        }
    }

    public partial struct Plane
    {
        // Through the point, the normal as given.
        public Plane(Vector3 inNormal, Vector3 inPoint)
        {
            m_Normal = inNormal;
            m_Distance = -Vector3.Dot(inNormal, inPoint);
        }

        // Through three points, the normal of unit length along
        // Cross(b - a, c - a).
        public Plane(Vector3 a, Vector3 b, Vector3 c)
        {
            m_Normal = Vector3.Normalize(Vector3.Cross(b - a, c - a));
            m_Distance = -Vector3.Dot(m_Normal, a);
        }

        public Plane flipped { get { return new Plane(-m_Normal, -m_Distance); } }

        public void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint) { this = new Plane(inNormal, inPoint); }
        public void Set3Points(Vector3 a, Vector3 b, Vector3 c) { this = new Plane(a, b, c); }
        public void Flip() { this = flipped; }

        public float GetDistanceToPoint(Vector3 point) { return Vector3.Dot(m_Normal, point) + m_Distance; }
        // True on the side the normal points to (a distance above 0).
        public bool GetSide(Vector3 point) { return GetDistanceToPoint(point) > 0f; }
        public bool SameSide(Vector3 inPt0, Vector3 inPt1)
        {
            float d0 = GetDistanceToPoint(inPt0), d1 = GetDistanceToPoint(inPt1);
            return (d0 > 0f && d1 > 0f) || (d0 <= 0f && d1 <= 0f);
        }
        // The foot of the point on a plane of unit normal.
        public Vector3 ClosestPointOnPlane(Vector3 point) { return point - m_Normal * GetDistanceToPoint(point); }

        // True when the ray meets the plane ahead of its origin; enter is the
        // distance along the ray (0 for a ray parallel to the plane, negative
        // when the plane lies behind).
        public bool Raycast(Ray ray, out float enter)
        {
            float along = Vector3.Dot(ray.direction, m_Normal);
            float toPlane = -Vector3.Dot(ray.origin, m_Normal) - m_Distance;
            if (Mathf.Approximately(along, 0f))
            {
                enter = 0f;
                return false;
            }
            enter = toPlane / along;
            return enter > 0f;
        }

        public override string ToString() { return ToString(null); }
        public string ToString(string format)
        {
            return "(normal:" + m_Normal.ToString(format) + ", distance:" + ValueText.Number(m_Distance, format) + ")";
        }
    }
}
