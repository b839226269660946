// The texture copies and conversions of Graphics: on the device, copies
// keeping the readable pixels of the destination in step where both
// textures have them, conversions rendering the source in the destination's
// format first. A refused copy or conversion logs its error and changes
// nothing.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CopyTexture_Full(Texture src, Texture dst);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CopyTexture_Slice_AllMips(Texture src, int srcElement, Texture dst, int dstElement);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CopyTexture_Slice(Texture src, int srcElement, int srcMip, Texture dst,
                                                     int dstElement, int dstMip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CopyTexture_Region(Texture src, int srcElement, int srcMip, int srcX, int srcY,
                                                      int srcWidth, int srcHeight, Texture dst, int dstElement,
                                                      int dstMip, int dstX, int dstY);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool ConvertTexture_Full(Texture src, Texture dst);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool ConvertTexture_Slice(Texture src, int srcElement, Texture dst, int dstElement);

        public static void CopyTexture(Texture src, Texture dst) { CopyTexture_Full(src, dst); }

        public static bool ConvertTexture(Texture src, Texture dst) { return ConvertTexture_Full(src, dst); }

        public static bool ConvertTexture(Texture src, int srcElement, Texture dst, int dstElement)
        {
            return ConvertTexture_Slice(src, srcElement, dst, dstElement);
        }

        public static void CopyTexture(Texture src, int srcElement, Texture dst, int dstElement)
        {
            CopyTexture_Slice_AllMips(src, srcElement, dst, dstElement);
        }

        public static void CopyTexture(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip)
        {
            CopyTexture_Slice(src, srcElement, srcMip, dst, dstElement, dstMip);
        }

        public static void CopyTexture(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth,
                                       int srcHeight, Texture dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Region(src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst, dstElement, dstMip,
                               dstX, dstY);
        }
    }
}
