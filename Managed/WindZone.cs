// Wind zones: a WindZone blows along its forward axis everywhere
// (Directional) or outwards from its position within its radius
// (Spherical); trees, terrain details and particles read the active zones.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum WindZoneMode
    {
        Directional = 0,
        Spherical = 1,
    }

    public sealed partial class WindZone : Behaviour
    {
        public extern WindZoneMode mode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float windMain
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float windTurbulence
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float windPulseMagnitude
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float windPulseFrequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
