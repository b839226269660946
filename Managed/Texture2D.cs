// 2D textures as scripts use them: creation, Apply, pixel reads and writes
// (float and 32-bit colours), reading back the render target, encoding to
// PNG, JPEG and EXR, run-time compression, loading PNG or JPEG bytes, and
// the atlas helpers, resizing and the raw pixel bytes. Pixel calls on an
// unreadable texture throw OrvexException. Formats are the engine's texture
// format numbers (4 RGBA32, 5 ARGB32, 3 RGB24, 17 RGBAHalf, 20 RGBAFloat).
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

        // The engine's plain white and black textures.
        public static extern Texture2D whiteTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Texture2D blackTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int mipmapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int format { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Makes the texture use a native texture made outside the engine.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateExternalTexture(IntPtr nativeTex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public void Apply() { Apply(true, false); }

        // Single pixels.
        public void SetPixel(int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, x, y, ref color); }
        public Color GetPixel(int x, int y)
        {
            Color value;
            INTERNAL_CALL_GetPixel(this, x, y, out value);
            return value;
        }
        public Color GetPixelBilinear(float u, float v)
        {
            Color value;
            INTERNAL_CALL_GetPixelBilinear(this, u, v, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPixel(Texture2D self, int x, int y, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixel(Texture2D self, int x, int y, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixelBilinear(Texture2D self, float u, float v, out Color value);

        // Blocks of float colours; null when the block's pixel count does not
        // fit in an array.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel);
        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors)
        {
            SetPixels(x, y, blockWidth, blockHeight, colors, 0);
        }
        public void SetPixels(Color[] colors, int miplevel)
        {
            int w = Math.Max(width >> miplevel, 1);
            int h = Math.Max(height >> miplevel, 1);
            SetPixels(0, 0, w, h, colors, miplevel);
        }
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel);
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight)
        {
            return GetPixels(x, y, blockWidth, blockHeight, 0);
        }
        public Color[] GetPixels(int miplevel)
        {
            int w = Math.Max(width >> miplevel, 1);
            int h = Math.Max(height >> miplevel, 1);
            return GetPixels(0, 0, w, h, miplevel);
        }
        public Color[] GetPixels() { return GetPixels(0); }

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

        // A new size (and format and mips); the pixels are undefined after.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Resize(int width, int height, int format, bool hasMipMap);
        public bool Resize(int width, int height) { return Internal_ResizeWH(width, height); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_ResizeWH(int width, int height);

        // One image's bytes in the texture's own format (mips included).
        public void LoadRawTextureData(byte[] data) { LoadRawTextureData_ImplArray(data); }
        public void LoadRawTextureData(IntPtr data, int size) { LoadRawTextureData_ImplPointer(data, size); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void LoadRawTextureData_ImplArray(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void LoadRawTextureData_ImplPointer(IntPtr data, int size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte[] GetRawTextureData();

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
