// The transport driven by a game script: two UDP hosts on 127.0.0.1, the
// second connecting to the first with one reliable channel and sending
// "hello", then the WebSocket host on 127.0.0.1 echoing every data event on
// its channel; once three were echoed and the client has left, Shutdown and
// Application.Quit.
// The ports come from ORVEX_TRANSPORT_UDP_PORT and ORVEX_TRANSPORT_WS_PORT.
using System;
using System.Text;
using OrvexEngine;
using OrvexEngine.Networking;

namespace TransportCheck
{
    public class TransportScript : MonoBehaviour
    {
        int hostA = -1;
        int hostB = -1;
        int webSocket = -1;
        int echoed;
        bool done;
        HostTopology topology;
        readonly byte[] buffer = new byte[80000];

        void Start()
        {
            NetworkTransport.Init();
            ConnectionConfig config = new ConnectionConfig();
            config.AddChannel(QosType.Reliable);
            config.SendDelay = 0;
            config.MinUpdateTimeout = 1;
            topology = new HostTopology(config, 4);
            int port = int.Parse(Environment.GetEnvironmentVariable("ORVEX_TRANSPORT_UDP_PORT"));
            hostA = NetworkTransport.AddHost(topology, port, "127.0.0.1");
            hostB = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
            byte error;
            int connection = NetworkTransport.Connect(hostB, "127.0.0.1", port, 0, out error);
            Debug.Log("TransportCheck: hosts " + hostA + " " + hostB + " connection " + connection + " error " + error);
        }

        void Update()
        {
            if (done)
                return;
            for (int i = 0; i < 100; ++i)
            {
                int host;
                int connection;
                int channel;
                int size;
                byte error;
                NetworkEventType type = NetworkTransport.Receive(out host, out connection, out channel, buffer,
                                                                 buffer.Length, out size, out error);
                if (type == NetworkEventType.Nothing)
                    return;
                if (host == hostB && type == NetworkEventType.ConnectEvent)
                {
                    byte[] hello = Encoding.ASCII.GetBytes("hello");
                    NetworkTransport.Send(hostB, connection, 0, hello, hello.Length, out error);
                }
                else if (host == hostA && type == NetworkEventType.DataEvent)
                {
                    Debug.Log("TransportCheck: A received " + Encoding.ASCII.GetString(buffer, 0, size));
                    int port = int.Parse(Environment.GetEnvironmentVariable("ORVEX_TRANSPORT_WS_PORT"));
                    webSocket = NetworkTransport.AddWebsocketHost(topology, port, "127.0.0.1");
                    Debug.Log("TransportCheck: web socket host " + webSocket);
                }
                else if (host == webSocket && type == NetworkEventType.DataEvent)
                {
                    NetworkTransport.Send(webSocket, connection, channel, buffer, size, out error);
                    ++echoed;
                    Debug.Log("TransportCheck: echoed " + size + " bytes error " + error);
                }
                else if (host == webSocket && type == NetworkEventType.DisconnectEvent && echoed == 3)
                {
                    // The client leaves once it has read the third echo: what
                    // was sent has gone out before the library goes.
                    done = true;
                    NetworkTransport.Shutdown();
                    Debug.Log("TransportCheck: done");
                    Application.Quit();
                    return;
                }
            }
        }
    }
}
