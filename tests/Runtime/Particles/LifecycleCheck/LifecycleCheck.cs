// The game script of the lifecycle check: prints the loaded main settings
// of two systems through their MainModule, plays, pauses, plays and stops
// one (printing the state queries after each), sets playOnAwake on a child
// system and prints its parent's, then a duration and a seed set from the
// script and what a module made without a system raises, and quits.
using System;
using System.Globalization;
using OrvexEngine;

namespace LifecycleCheck
{
    public class LifecycleScript : MonoBehaviour
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static ParticleSystem Find(string name) { return GameObject.Find(name).GetComponent<ParticleSystem>(); }

        static void PrintSettings(string name)
        {
            ParticleSystem.MainModule main = Find(name).main;
            Console.WriteLine("settings " + name + ": " + F(main.duration) + " " + F(main.simulationSpeed) + " " +
                              main.loop + " " + main.prewarm + " " + F(main.startDelayMultiplier) + " " +
                              main.playOnAwake);
        }

        static void PrintState(string step, ParticleSystem system)
        {
            Console.WriteLine("state " + step + ": " + system.isPlaying + " " + system.isEmitting + " " +
                              system.isStopped + " " + system.isPaused + " " + system.IsAlive());
        }

        void Start()
        {
            PrintSettings("Clamped");
            PrintSettings("Long");
            ParticleSystem system = Find("Long");
            system.Play();
            PrintState("play", system);
            system.Pause();
            PrintState("pause", system);
            system.Play();
            PrintState("play again", system);
            system.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
            PrintState("stop", system);

            ParticleSystem.MainModule child = Find("Child").main;
            child.playOnAwake = false;
            Console.WriteLine("parent playOnAwake: " + Find("Parent").main.playOnAwake);
            ParticleSystem.MainModule clamped = Find("Clamped").main;
            clamped.duration = 0f;
            Console.WriteLine("set duration: " + F(clamped.duration));
            Console.WriteLine("seed: " + Find("Clamped").randomSeed + " " + Find("Clamped").useAutoRandomSeed);
            ParticleSystem automatic = Find("Parent");
            bool wasAutomatic = automatic.useAutoRandomSeed;
            automatic.randomSeed = 5;
            Console.WriteLine("set seed: " + wasAutomatic + " " + automatic.randomSeed + " " + automatic.useAutoRandomSeed);
            try
            {
                ParticleSystem.MainModule orphan = new ParticleSystem.MainModule();
                // Its getters answer 0; its setters raise.
                orphan.duration = F(orphan.duration) == "0" ? 1f : 2f;
                Console.WriteLine("orphan module: none");
            }
            catch (Exception e)
            {
                Console.WriteLine("orphan module: " + e.GetType().Name.Replace("Exception", "") + " " + e.Message);
            }
            Application.Quit();
        }
    }
}
