// Script-side probe of the navigation class cache: a handler of
// NavMesh.onPreUpdate that counts the pre-updates it hears.
using OrvexEngine.AI;

namespace OrvexNavMeshBindingsFixture
{
    public static class PreUpdateProbe
    {
        public static int heard;

        static void Heard()
        {
            ++heard;
        }

        public static void Listen()
        {
            heard = 0;
            NavMesh.onPreUpdate += Heard;
        }

        public static void StopListening()
        {
            NavMesh.onPreUpdate -= Heard;
        }

        public static int HeardCount()
        {
            return heard;
        }
    }
}
