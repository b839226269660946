// A game that serves the legacy networking on 127.0.0.1 (the port in
// ORVEX_LEGACY_NETWORK_PORT) from the cube, whose network view observes this
// script: the first player gets a buffered call with an int, a string and a
// Vector3, and every state sent carries a counter that rises by one per
// send. 60 frames after the player came (and once ten states went), the
// game prints what it sees of the connection, disconnects and quits.
using System;
using OrvexEngine;

namespace LegacyNetworkCheck
{
    public class Server : MonoBehaviour
    {
        int m_Counter;
        int m_Frames = -1;
        bool m_Done;
        NetworkPlayer m_Client;

        void Start()
        {
            int port = int.Parse(Environment.GetEnvironmentVariable("ORVEX_LEGACY_NETWORK_PORT"));
            GetComponent<NetworkView>().observed = this;
            Console.WriteLine("InitializeServer " + Network.InitializeServer(4, port, false));
        }

        void OnServerInitialized()
        {
            Console.WriteLine("OnServerInitialized");
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            m_Client = player;
            Console.WriteLine("OnPlayerConnected " + player + " " + player.ipAddress + " " + player.port);
            GetComponent<NetworkView>().RPC("Report", RPCMode.AllBuffered, 42, "hello", new Vector3(1, 2, 3));
            m_Frames = 0;
        }

        [RPC]
        void Report(int number, string text, Vector3 point, NetworkMessageInfo info)
        {
            Console.WriteLine("Report " + number + " " + text + " " + point.x + " " + point.y + " " + point.z);
        }

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            if (stream.isWriting)
                ++m_Counter;
            stream.Serialize(ref m_Counter);
        }

        void Update()
        {
            if (m_Frames < 0 || m_Done || ++m_Frames < 60 || m_Counter < 10)
                return;
            m_Done = true;
            Console.WriteLine("connections " + Network.connections.Length);
            Console.WriteLine("unassigned " + NetworkViewID.unassigned.ToString());
            Console.WriteLine("public " + Network.HavePublicAddress());
            Console.WriteLine("pings " + Network.GetAveragePing(m_Client) + " " + Network.GetLastPing(m_Client));
            Console.WriteLine("last counter " + m_Counter);
            Network.Disconnect();
            Application.Quit();
        }
    }
}
