// Scripts of the network script suite: [RPC] methods of every argument
// kind, a state serializer and an instantiation receiver, each writing what
// it got into the journal.
using System;
using OrvexEngine;

namespace OrvexBehaviourFixture
{
    public class RPCReceiver : MonoBehaviour
    {
        static BitStream kept;

        public static BitStream Kept() { return kept; }

        static string Info(NetworkMessageInfo info)
        {
            return "from " + info.sender + (info.timestamp >= 0.0 ? " stamped" : "") + " " + info.viewID;
        }

        [RPC] void Take(int value, NetworkMessageInfo info) { Journal.Add("Take " + value + " " + Info(info)); }

        [RPC] void Say(string text) { Journal.Add("Say " + text.Length + " " + (text.Length > 0 ? text.Substring(0, 1) : "")); }

        [RPC] void Values(bool flag, byte small, float half, Vector3 point, Quaternion turn, NetworkViewID id, NetworkPlayer player)
        {
            Journal.Add("Values " + flag + " " + small + " " + (half * 4f) + " " + point.x + "/" + point.y + "/" + point.z + " " +
                        turn.x + "/" + turn.y + "/" + turn.z + "/" + turn.w + " " + id + " " + player);
        }

        [RPC] void Arrays(int[] counts, Vector3[] points, NetworkViewID[] ids, bool[] flags)
        {
            string text = "Arrays";
            foreach (int count in counts) text += " " + count;
            foreach (Vector3 point in points) text += " " + point.x + "/" + point.y + "/" + point.z;
            foreach (NetworkViewID id in ids) text += " " + id;
            foreach (bool flag in flags) text += " " + flag;
            Journal.Add(text);
        }

        [RPC] void Both(int value) { Journal.Add("first " + value); }

        [RPC] void Strings(string[] texts) {}

        void Unmarked(int value) { Journal.Add("unmarked"); }

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            kept = stream;
            Journal.Add("serialize " + info.sender + " " + info.timestamp + " " + info.viewID);
        }

        void OnNetworkInstantiate(NetworkMessageInfo info) { Journal.Add("instantiated " + Info(info)); }
    }

    public class RPCSecond : MonoBehaviour
    {
        [RPC] void Both(int value) { Journal.Add("second " + value); }

        void OnNetworkInstantiate(NetworkMessageInfo info) { Journal.Add("second instantiated"); }
    }
}
