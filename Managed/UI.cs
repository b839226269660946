// What the canvas UI shares with scripts beside its components: the render
// modes of a canvas, the extra vertex channels its batches carry, and the
// screen tests and pixel snapping of UI rectangles.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum RenderMode
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2,
    }

    [Flags]
    public enum AdditionalCanvasShaderChannels
    {
        None = 0,
        TexCoord1 = 1,
        TexCoord2 = 2,
        TexCoord3 = 4,
        Normal = 8,
        Tangent = 16,
    }

    public sealed class RectTransformUtility
    {
        RectTransformUtility() {}

        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint)
        {
            return RectangleContainsScreenPoint(rect, screenPoint, null);
        }
        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint, Camera cam)
        {
            return INTERNAL_CALL_RectangleContainsScreenPoint(rect, ref screenPoint, cam);
        }
        public static Vector2 PixelAdjustPoint(Vector2 point, Transform elementTransform, Canvas canvas)
        {
            Vector2 value;
            INTERNAL_CALL_PixelAdjustPoint(ref point, elementTransform, canvas, out value);
            return value;
        }
        public static Rect PixelAdjustRect(RectTransform rectTransform, Canvas canvas)
        {
            Rect value;
            INTERNAL_CALL_PixelAdjustRect(rectTransform, canvas, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_RectangleContainsScreenPoint(RectTransform rect, ref Vector2 screenPoint,
                                                                      Camera cam);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_PixelAdjustPoint(ref Vector2 point, Transform elementTransform, Canvas canvas,
                                                          out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_PixelAdjustRect(RectTransform rectTransform, Canvas canvas, out Rect value);
    }
}
