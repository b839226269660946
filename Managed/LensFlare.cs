// Lens flares: a LensFlare component puts a flare source into the world, a
// FlareLayer on a camera's game object makes that camera show flares. The
// flare asset (Flare) is declared with the lights.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class LensFlare : Behaviour
    {
        public extern float brightness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float fadeSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        public extern Flare flare
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);
    }

    public sealed partial class FlareLayer : Behaviour {}
}
