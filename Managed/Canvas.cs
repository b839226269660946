// Canvases: the render mode, camera and scaling of a UI surface, its sorting
// and the values nested canvases take from their root, each over its
// internal call. The engine tells scripts once a frame, before the canvases
// rebuild their batches, that they are about to be drawn (the moment to
// change layouts and meshes so that this frame shows them).
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        public static event WillRenderCanvases willRenderCanvases;

        public extern RenderMode renderMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isRootCanvas
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Camera worldCamera
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Rect pixelRect
        {
            get
            {
                Rect value;
                INTERNAL_get_pixelRect(out value);
                return value;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pixelRect(out Rect value);
        public extern float scaleFactor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float referencePixelsPerUnit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool overridePixelPerfect
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool pixelPerfect
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float planeDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int renderOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool overrideSorting
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sortingOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int targetDisplay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [Obsolete("Setting normalizedSize via a int is not supported. Please use normalizedSortingGridSize")]
        public extern int sortingGridNormalizedSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float normalizedSortingGridSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sortingLayerID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int cachedSortingLayerValue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern AdditionalCanvasShaderChannels additionalShaderChannels
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern string sortingLayerName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Canvas rootCanvas
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetDefaultCanvasMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetETC1SupportedCanvasMaterial();
        [Obsolete("Shared default material now used for text and general UI elements, call Canvas.GetDefaultCanvasMaterial()")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetDefaultCanvasTextMaterial();

        // Called by the engine.
        static void SendWillRenderCanvases()
        {
            if (willRenderCanvases != null)
                willRenderCanvases();
        }
    }
}
