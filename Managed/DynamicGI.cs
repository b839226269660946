// Realtime global illumination from scripts: the indirect light scale and
// the update threshold of the scene's lighting settings, the solver's
// synchronous mode, a renderer's emission colour and the environment update;
// and the debug visualisation's controls. Without a realtime GI manager the
// mode reads false and the calls change nothing.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed class DynamicGI
    {
        // 0..5; other values are clamped with a warning.
        public static extern float indirectScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float updateThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool synchronousMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetEmissive(Renderer renderer, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateEnvironment();

        // The renderer's materials are sent to the solver again.
        public static void UpdateMaterials(Renderer renderer) { RendererExtensions.UpdateGIMaterials(renderer); }
    }
}

namespace OrvexEngineInternal
{
    public sealed class GIDebugVisualisation
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetRuntimeInputTextures();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PlayCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PauseCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StopCycleMode();
        public static extern bool cycleMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool pauseCycleMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int texType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CycleSkipInstances(int skip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CycleSkipSystems(int skip);
    }
}
