// Canvases: the engine tells scripts once a frame, before the canvases
// rebuild their batches, that they are about to be drawn (the moment to
// change layouts and meshes so that this frame shows them).
namespace OrvexEngine
{
    public sealed partial class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        public static event WillRenderCanvases willRenderCanvases;

        // Called by the engine.
        static void SendWillRenderCanvases()
        {
            if (willRenderCanvases != null)
                willRenderCanvases();
        }
    }
}
