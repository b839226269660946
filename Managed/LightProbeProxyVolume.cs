// Light probe proxy volumes: a box around large renderers in which the
// scene's light probes are sampled on a grid. The settings are stored as
// given; the player limits the effective resolution to 1..32 per axis.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed class LightProbeProxyVolume : Behaviour
    {
        public enum BoundingBoxMode { AutomaticLocal = 0, AutomaticWorld = 1, Custom = 2 }
        public enum ResolutionMode { Automatic = 0, Custom = 1 }
        public enum ProbePositionMode { CellCorner = 0, CellCenter = 1 }
        public enum RefreshMode { Automatic = 0, EveryFrame = 1, ViaScripting = 2 }

        public extern BoundingBoxMode boundingBoxMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern ResolutionMode resolutionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern ProbePositionMode probePositionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern RefreshMode refreshMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float probeDensity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int gridResolutionX
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int gridResolutionY
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int gridResolutionZ
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3 sizeCustom
        {
            get { Vector3 value; INTERNAL_get_sizeCustom(out value); return value; }
            set { INTERNAL_set_sizeCustom(ref value); }
        }

        public Vector3 originCustom
        {
            get { Vector3 value; INTERNAL_get_originCustom(out value); return value; }
            set { INTERNAL_set_originCustom(ref value); }
        }

        // The world box of the last update.
        public Bounds boundsGlobal
        {
            get { Bounds value; INTERNAL_get_boundsGlobal(out value); return value; }
        }

        public static extern bool isFeatureSupported
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Asks for a refill at the next update.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Update();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_sizeCustom(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_sizeCustom(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_originCustom(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_originCustom(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_boundsGlobal(out Bounds value);
    }
}
