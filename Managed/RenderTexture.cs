// A texture the device renders into: its description may change until it is
// created (on first use or by Create); after that the setters log their
// error and change nothing until Release. Temporaries come from the engine's
// pool and go back with ReleaseTemporary. The blits of Graphics draw a
// texture into a render texture (null: the screen) through the default copy
// or a material's passes.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // A colour or depth buffer of a render texture (or, with no texture, of
    // the screen), as cameras and render targets take it.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;
    }

    public enum RenderTextureReadWrite
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    }

    public sealed partial class RenderTexture : Texture
    {
        public RenderTexture(int width, int height, int depth)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
        }
        public RenderTexture(int width, int height, int depth, int format) : this(width, height, depth)
        {
            this.format = format;
        }
        // Default keeps the texture's own read/write conversion.
        public RenderTexture(int width, int height, int depth, int format, RenderTextureReadWrite readWrite)
            : this(width, height, depth, format)
        {
            if (readWrite != RenderTextureReadWrite.Default)
                Internal_SetSRGBReadWrite(this, readWrite == RenderTextureReadWrite.sRGB);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateRenderTexture(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetWidth(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetWidth(RenderTexture self, int width);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetHeight(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetHeight(RenderTexture self, int height);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetSRGBReadWrite(RenderTexture self, bool sRGB);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetDimension(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetDimension(RenderTexture self, int dimension);

        public override int width { get { return Internal_GetWidth(this); } set { Internal_SetWidth(this, value); } }
        public override int height { get { return Internal_GetHeight(this); } set { Internal_SetHeight(this, value); } }
        public override int dimension
        {
            get { return Internal_GetDimension(this); }
            set { Internal_SetDimension(this, value); }
        }
        public extern int antiAliasing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int volumeDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int format { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useMipMap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoGenerateMips { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool enableRandomWrite { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // True sets the cube or volume dimension, false the 2D one.
        public extern bool isCubemap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isVolume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Reads and writes convert from and to sRGB (kept only in linear colour space).
        public extern bool sRGB { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Bits of the depth buffer: 0, 16 or 24.
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Both sides are powers of two (0 counts as one); setting it does nothing.
        public extern bool isPowerOfTwo { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Always true; setting it does nothing.
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public bool Create() { return INTERNAL_CALL_Create(this); }
        public bool IsCreated() { return INTERNAL_CALL_IsCreated(this); }
        public void Release() { INTERNAL_CALL_Release(this); }
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(this); }
        // Only for a created texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DiscardContents(bool discardColor, bool discardDepth);
        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(this); }
        public void GenerateMips() { INTERNAL_CALL_GenerateMips(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Create(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_IsCreated(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Release(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DiscardContents(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MarkRestoreExpected(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GenerateMips(RenderTexture self);

        // Makes the texture the global shader texture of the name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalShaderProperty(string propertyName);

        // The texture is created first; a destroyed one gives the empty buffer.
        public RenderBuffer colorBuffer { get { RenderBuffer buffer; GetColorBuffer(out buffer); return buffer; } }
        public RenderBuffer depthBuffer { get { RenderBuffer buffer; GetDepthBuffer(out buffer); return buffer; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetDepthBuffer(out RenderBuffer res);
        public IntPtr GetNativeDepthBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeDepthBufferPtr(this, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeDepthBufferPtr(RenderTexture self, out IntPtr value);

        // The depth buffer has stencil; null asks about the screen's.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsStencil(RenderTexture rt);

        // Null is the screen.
        public static extern RenderTexture active { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RenderTexture GetTemporary(int width, int height, int depthBuffer, int format, int readWrite,
                                                 int antiAliasing);

        public static RenderTexture GetTemporary(int width, int height)
        {
            return GetTemporary(width, height, 0, 7, 0, 1);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer)
        {
            return GetTemporary(width, height, depthBuffer, 7, 0, 1);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, int format)
        {
            return GetTemporary(width, height, depthBuffer, format, 0, 1);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, int format,
                                                 RenderTextureReadWrite readWrite)
        {
            return GetTemporary(width, height, depthBuffer, format, (int)readWrite, 1);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, int format,
                                                 RenderTextureReadWrite readWrite, int antiAliasing)
        {
            return GetTemporary(width, height, depthBuffer, format, (int)readWrite, antiAliasing);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReleaseTemporary(RenderTexture temp);
    }

    public sealed partial class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Blit(Texture source, RenderTexture dest);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass,
                                                         bool setRT);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat,
                                                         Vector2[] offsets);

        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass)
        {
            Internal_BlitMaterial(source, dest, mat, pass, true);
        }

        public static void Blit(Texture source, RenderTexture dest, Material mat)
        {
            Internal_BlitMaterial(source, dest, mat, -1, true);
        }

        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }
    }
}
