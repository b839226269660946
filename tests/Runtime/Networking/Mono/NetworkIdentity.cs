// A game's own high-level networking layer, as small as the frame check
// needs: the transport's frame function calls ORNetStaticUpdate once per
// player-loop pass.
namespace OrvexEngine.Networking
{
    public class NetworkIdentity
    {
        static int s_Calls;

        public static void ORNetStaticUpdate()
        {
            s_Calls++;
        }

        public static int Calls()
        {
            return s_Calls;
        }
    }
}
