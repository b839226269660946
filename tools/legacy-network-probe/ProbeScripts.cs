// The probe's scripts: a call receiver that prints its arguments and the
// sender, and the instantiation message of a network-instantiated copy.
using System;
using OrvexEngine;

namespace ProbeScripts
{
    public class Reporter : MonoBehaviour
    {
        [RPC]
        void Report(int number, string text, Vector3 point, NetworkMessageInfo info)
        {
            Console.WriteLine("Report " + number + " " + text + " " + point.x + " " + point.y + " " + point.z + " from " +
                              info.sender);
        }

        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            Console.WriteLine("Instantiated Mover(Clone) from " + info.sender);
        }
    }
}
