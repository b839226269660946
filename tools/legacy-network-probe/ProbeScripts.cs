// The probe's scripts: a call receiver that prints its arguments and the
// sender, and the instantiation message of a network-instantiated copy; a
// counter whose state a second network view synchronises.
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

    // The owner's copy counts its state sends up to Limit and prints each
    // value it sends ("Counter sent 3"); the others print each value that
    // arrives ("Counter 3") and send on what they received.
    public class Counter : MonoBehaviour
    {
        const int Limit = 10;
        int m_Count;

        // The view that observes this script.
        NetworkView OwnView()
        {
            foreach (NetworkView view in GetComponents<NetworkView>())
                if (view.observed == this)
                    return view;
            return null;
        }

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            bool counting = stream.isWriting && m_Count < Limit && OwnView().isMine;
            if (counting)
                ++m_Count;
            stream.Serialize(ref m_Count);
            if (counting)
                Console.WriteLine("Counter sent " + m_Count);
            else if (stream.isReading)
                Console.WriteLine("Counter " + m_Count);
        }
    }
}
