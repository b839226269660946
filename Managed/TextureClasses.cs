// Cube maps, volume textures and the array textures as scripts use them.
// Each is made by its constructor (invalid parameters raise); pixels are
// read and written a whole mip at a time by face, slice or cube, as Color or
// Color32 arrays. A format is the engine's texture format number.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    // The faces in the order of the device layer and the cube's data.
    public enum CubemapFace
    {
        Unknown = -1,
        PositiveX = 0,
        NegativeX = 1,
        PositiveY = 2,
        NegativeY = 3,
        PositiveZ = 4,
        NegativeZ = 5,
    }

    public partial class Cubemap : Texture
    {
        public Cubemap(int size, int format, bool mipmap) { Internal_Create(this, size, format, mipmap); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Cubemap self, int size, int format, bool mipmap);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPixel(Cubemap self, CubemapFace face, int x, int y, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixel(Cubemap self, CubemapFace face, int x, int y, out Color color);

        public void SetPixel(CubemapFace face, int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, face, x, y, ref color); }
        public Color GetPixel(CubemapFace face, int x, int y)
        {
            Color color;
            INTERNAL_CALL_GetPixel(this, face, x, y, out color);
            return color;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(CubemapFace face, int miplevel);
        public Color[] GetPixels(CubemapFace face) { return GetPixels(face, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, CubemapFace face, int miplevel);
        public void SetPixels(Color[] colors, CubemapFace face) { SetPixels(colors, face, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply() { Apply(true, false); }
        public extern int mipmapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SmoothEdges(int smoothRegionWidthInPixels);
        public void SmoothEdges() { SmoothEdges(1); }
    }

    public partial class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, int format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, format, mipmap);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture3D self, int width, int height, int depth, int format, bool mipmap);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public void Apply() { Apply(true, false); }
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public partial class Texture2DArray : Texture
    {
        public Texture2DArray(int width, int height, int depth, int format, bool mipmap)
            : this(width, height, depth, format, mipmap, false) {}
        public Texture2DArray(int width, int height, int depth, int format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, depth, format, mipmap, linear);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2DArray self, int width, int height, int depth, int format,
                                           bool mipmap, bool linear);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public void Apply() { Apply(true, false); }
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public partial class CubemapArray : Texture
    {
        public CubemapArray(int faceSize, int cubemapCount, int format, bool mipmap, bool linear)
        {
            Internal_Create(this, faceSize, cubemapCount, format, mipmap, linear);
        }
        public CubemapArray(int faceSize, int cubemapCount, int format, bool mipmap)
            : this(faceSize, cubemapCount, format, mipmap, false) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(CubemapArray self, int faceSize, int cubemapCount, int format, bool mipmap,
                                           bool linear);
        public extern int cubemapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public void Apply() { Apply(true, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, CubemapFace face, int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, CubemapFace face, int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(CubemapFace face, int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(CubemapFace face, int arrayElement, int miplevel);
        public extern int format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
