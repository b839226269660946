// 2D textures as scripts use them: creation, Apply, pixel reads and writes
// (float and 32-bit colours), reading back the render target, encoding to
// PNG, JPEG and EXR, run-time compression, loading PNG or JPEG bytes, and
// the atlas helpers. Formats are the engine's texture format numbers
// (4 RGBA32, 5 ARGB32, 3 RGB24, 17 RGBAHalf, 20 RGBAFloat).
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Texture2D : Texture
    {
        // EXR encoding flags.
        public const int EXRFlagFloat = 1;
        public const int EXRFlagZIP = 2;
        public const int EXRFlagRLE = 4;
        public const int EXRFlagPIZ = 8;

        public Texture2D(int width, int height) { Internal_Create(this, width, height, 4, true, false, IntPtr.Zero); }
        public Texture2D(int width, int height, int format, bool mipmap)
        {
            Internal_Create(this, width, height, format, mipmap, false, IntPtr.Zero);
        }
        public Texture2D(int width, int height, int format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, format, mipmap, linear, IntPtr.Zero);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2D self, int width, int height, int format, bool mipmap, bool linear,
                                           IntPtr nativeTexture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public void Apply() { Apply(true, false); }

        // Single pixels of image 0.
        public void SetPixel(int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, 0, x, y, ref color); }
        public Color GetPixel(int x, int y)
        {
            Color value;
            INTERNAL_CALL_GetPixel(this, 0, x, y, out value);
            return value;
        }
        public Color GetPixelBilinear(float u, float v)
        {
            Color value;
            INTERNAL_CALL_GetPixelBilinear(this, 0, u, v, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPixel(Texture2D self, int image, int x, int y, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixel(Texture2D self, int image, int x, int y, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixelBilinear(Texture2D self, int image, float u, float v, out Color value);

        // Blocks of float colours.
        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel)
        {
            SetPixels(x, y, blockWidth, blockHeight, colors, miplevel, 0);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel, int image);
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel)
        {
            return GetPixels(x, y, blockWidth, blockHeight, miplevel, 0);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel, int image);

        // 32-bit colours.
        public void SetPixels32(Color32[] colors) { SetAllPixels32(colors, 0); }
        public void SetPixels32(Color32[] colors, int miplevel) { SetAllPixels32(colors, miplevel); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel)
        {
            SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetAllPixels32(Color32[] colors, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int miplevel);
        public Color32[] GetPixels32() { return GetPixels32(0); }

        // The active render target into the texture at (destX, destY).
        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps)
        {
            INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps);
        }
        public void ReadPixels(Rect source, int destX, int destY) { ReadPixels(source, destX, destY, true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ReadPixels(Texture2D self, ref Rect source, int destX, int destY,
                                                    bool recalculateMipMaps);

        // Encoded files of mip 0; null when the texture cannot be encoded.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte[] EncodeToPNG();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte[] EncodeToJPG(int quality);
        public byte[] EncodeToJPG() { return EncodeToJPG(75); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte[] EncodeToEXR(int flags);
        public byte[] EncodeToEXR() { return EncodeToEXR(0); }

        public void Compress(bool highQuality) { INTERNAL_CALL_Compress(this, highQuality); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Compress(Texture2D self, bool highQuality);

        // PNG or JPEG bytes; false (with the 8 x 8 fallback picture loaded)
        // when they do not decode.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool LoadImage(byte[] data, bool markNonReadable);
        public bool LoadImage(byte[] data) { return LoadImage(data, false); }

        // The textures packed into this one; their rectangles in 0..1, or
        // null when they do not fit.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize,
                                          bool makeNoLongerReadable);
        public Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize)
        {
            return PackTextures(textures, padding, maximumAtlasSize, false);
        }

        // Places the sizes in one square atlas (shrinking sizes that are too
        // large, in the array itself); false, with the list unchanged, when
        // they need more than one or the padding or size is negative.
        public static bool GenerateAtlas(Vector2[] sizes, int padding, int atlasSize, List<Rect> results)
        {
            if (sizes == null)
                throw new ArgumentNullException("sizes");
            if (results == null)
                throw new ArgumentNullException("results");
            return GenerateAtlasInternal(sizes, padding, atlasSize, results);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GenerateAtlasInternal(Vector2[] sizes, int padding, int atlasSize, object results);
    }
}
