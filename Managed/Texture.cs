// The base of every texture: its data size, dimension (2 2D, 3 volume,
// 4 cube, 5 2D array, 6 cube array), sampler settings (filter mode 0 point,
// 1 bilinear, 2 trilinear; wrap mode 0 repeat, 1 clamp), texel size, the
// device's native handle, and the engine-wide switches: the master texture
// limit (how many top mip levels every texture skips; changing it reloads
// all textures) and the anisotropic filtering mode (0 off, 1 per texture,
// 2 forced) with its global limits.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Texture : Object
    {
        public static extern int masterTextureLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int anisotropicFiltering
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // -1 keeps the defaults (9 and 16).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalAnisotropicFilteringLimits(int forcedMin, int globalMax);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetWidth(Texture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetHeight(Texture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetDimension(Texture self);

        // Render textures may change their size and dimension; other
        // textures keep the ones they were made with.
        public virtual int width
        {
            get { return Internal_GetWidth(this); }
            set { throw new Exception("not implemented"); }
        }
        public virtual int height
        {
            get { return Internal_GetHeight(this); }
            set { throw new Exception("not implemented"); }
        }
        public virtual int dimension
        {
            get { return Internal_GetDimension(this); }
            set { throw new Exception("not implemented"); }
        }

        public extern int filterMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int anisoLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float mipMapBias
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // (1 / width, 1 / height) of the texture's data.
        public Vector2 texelSize
        {
            get
            {
                Vector2 value;
                INTERNAL_get_texelSize(out value);
                return value;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_texelSize(out Vector2 value);

        // The device's handle of the texture (zero without one); the ID form
        // is the same value as an int.
        public IntPtr GetNativeTexturePtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeTexturePtr(this, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeTexturePtr(Texture self, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetNativeTextureID();
    }
}
