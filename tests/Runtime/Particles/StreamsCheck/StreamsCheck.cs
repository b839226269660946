// The game script of the streams check: sets 50 vertex streams on the
// "Streams" renderer and reads them back, then an empty list, prints both
// readings and the renderer's mesh count, and quits.
using System;
using System.Collections.Generic;
using OrvexEngine;

namespace StreamsCheck
{
    public class StreamsScript : MonoBehaviour
    {
        static string Join(List<ParticleSystemVertexStream> streams)
        {
            List<string> ids = new List<string>();
            foreach (ParticleSystemVertexStream stream in streams)
                ids.Add(((int)stream).ToString());
            return string.Join(" ", ids.ToArray());
        }

        void Start()
        {
            ParticleSystemRenderer renderer = GameObject.Find("Streams").GetComponent<ParticleSystemRenderer>();
            List<ParticleSystemVertexStream> set = new List<ParticleSystemVertexStream>();
            for (int i = 0; i < 50; ++i)
                set.Add((ParticleSystemVertexStream)(i * 7 % 39));
            renderer.SetActiveVertexStreams(set);
            List<ParticleSystemVertexStream> read = new List<ParticleSystemVertexStream>();
            renderer.GetActiveVertexStreams(read);
            Console.WriteLine("streams set 50: " + Join(read));
            renderer.SetActiveVertexStreams(new List<ParticleSystemVertexStream>());
            renderer.GetActiveVertexStreams(read);
            Console.WriteLine("streams set empty: " + Join(read));
            Console.WriteLine("mesh count: " + renderer.meshCount);
            Application.Quit();
        }
    }
}
