// Script-side probes of the networking binding suite: the state a script
// writes and reads through a BitStream, and a stream kept past its call.
using OrvexEngine;

namespace OrvexNetworkFixture
{
    public static class StateProbe
    {
        class State
        {
            public bool flag;
            public char letter = ' ';
            public short small;
            public int counter;
            public float speed;
            public Vector3 position = Vector3.zero;
            public Quaternion rotation = new Quaternion(0, 0, 0, 0);
            public NetworkViewID id = NetworkViewID.unassigned;
            public string text = "";
            public NetworkPlayer player = new NetworkPlayer(0);

            // Every Serialize form once, in the same order both ways.
            public void Serialize(BitStream stream)
            {
                stream.Serialize(ref flag);
                stream.Serialize(ref letter);
                stream.Serialize(ref small);
                stream.Serialize(ref counter);
                stream.Serialize(ref speed, 0.0F);
                stream.Serialize(ref position, 0.0F);
                stream.Serialize(ref rotation, 0.0F);
                stream.Serialize(ref id);
                stream.Serialize(ref text);
                stream.Serialize(ref player);
            }
        }

        public static void Write(BitStream stream)
        {
            State state = new State();
            state.flag = true;
            state.letter = 'Q';
            state.small = -1234;
            state.counter = 123456789;
            state.speed = 2.5F;
            state.position = new Vector3(1, -2, 3.5F);
            state.rotation = new Quaternion(0.5F, -0.5F, 0.5F, -0.5F);
            state.id = Network.AllocateViewID();
            state.text = "h\u00e9llo \u2603";
            state.player = new NetworkPlayer(7);
            state.Serialize(stream);
        }

        // The values read, as one text; the reading and writing flags first.
        public static string Read(BitStream stream)
        {
            State s = new State();
            s.Serialize(stream);
            return stream.isReading + " " + stream.isWriting + " | " + s.flag + " " + s.letter + " " + s.small + " " +
                   s.counter + " " + s.speed + " " + s.position.x + "," + s.position.y + "," + s.position.z + " " +
                   s.rotation.x + "," + s.rotation.y + "," + s.rotation.z + "," + s.rotation.w + " " + s.id + " " +
                   s.text + " " + s.player;
        }

        // A script that keeps the stream past its call.
        static BitStream s_Kept;
        public static void Keep(BitStream stream) { s_Kept = stream; }
        public static string UseKept()
        {
            try
            {
                int value = 1;
                s_Kept.Serialize(ref value);
                return "no exception";
            }
            catch (System.NullReferenceException error)
            {
                return "NullReferenceException: " + error.Message;
            }
        }
    }

    // The master server's host list as one text: per host its fields in
    // order, the addresses joined by commas.
    public static class HostProbe
    {
        public static string Describe()
        {
            string text = "";
            foreach (HostData host in MasterServer.PollHostList())
                text += host.useNat + " " + host.gameType + " " + host.gameName + " " + host.connectedPlayers + " " +
                        host.playerLimit + " " + string.Join(",", host.ip) + " " + host.port + " " +
                        host.passwordProtected + " " + host.comment + " " + host.guid + ";";
            return text;
        }
    }
}
