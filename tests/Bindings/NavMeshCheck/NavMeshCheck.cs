// The game script of the navigation check: navigation data made for agent
// type 5, two new agent types with their names, area costs set and read
// (the last valid area, one past it, a negative index), area names, the
// records by index and identifier (none: agent type -1), removing the
// default agent type, and the validation report of three settings records
// (line breaks inside a message shown as "|").
// It prints one "name: value" line per answer, then "Done".
using System;
using OrvexEngine;
using OrvexEngine.AI;
using static CheckScripts.CheckScript;

namespace NavMeshCheck
{
    public class NavMeshScript : MonoBehaviour
    {
        int frame;

        void Update()
        {
            if (++frame != 1)
                return;
            Data();
            AgentTypes();
            Areas();
            Reports();
            Console.WriteLine("Done");
            Application.Quit();
        }

        static string Settings(NavMeshBuildSettings s)
        {
            return s.agentTypeID + " " + Join(s.agentRadius, s.agentHeight, s.agentSlope, s.agentClimb, s.cellSize) +
                   " " + s.tileSize;
        }

        void Data()
        {
            NavMeshData data = new NavMeshData(5);
            data.position = new Vector3(1, 2, 3);
            Print("data position", Join(data.position.x, data.position.y, data.position.z));
            Print("data rotation w", Join(data.rotation.w));
            Print("data bounds extent", Join(data.sourceBounds.extents.x, data.sourceBounds.extents.y));
            DestroyImmediate(data);
        }

        void AgentTypes()
        {
            Print("agent types", NavMesh.GetSettingsCount());
            Print("default agent", Settings(NavMesh.GetSettingsByIndex(0)) + " " + NavMesh.GetSettingsNameFromID(0));
            NavMeshBuildSettings first = NavMesh.CreateSettings();
            NavMeshBuildSettings second = NavMesh.CreateSettings();
            Print("first agent", Settings(first) + " " + NavMesh.GetSettingsNameFromID(first.agentTypeID));
            Print("second agent", second.agentTypeID + " " + NavMesh.GetSettingsNameFromID(second.agentTypeID));
            Print("agent types after", NavMesh.GetSettingsCount());
            Print("by id", NavMesh.GetSettingsByID(second.agentTypeID).agentTypeID == second.agentTypeID);
            Print("index -1", Settings(NavMesh.GetSettingsByIndex(-1)));
            Print("unknown id", NavMesh.GetSettingsByID(12345).agentTypeID + " [" +
                  NavMesh.GetSettingsNameFromID(12345) + "]");
            NavMesh.RemoveSettings(0);
            NavMesh.RemoveSettings(first.agentTypeID);
            Print("agent types removed", NavMesh.GetSettingsCount());
        }

        void Areas()
        {
            NavMesh.SetAreaCost(31, 4.5f);
            Print("area 31 cost", Join(NavMesh.GetAreaCost(31)));
            NavMesh.SetAreaCost(32, 9);
            Print("area 32 cost", Join(NavMesh.GetAreaCost(32)));
            Print("area -1 cost", Join(NavMesh.GetAreaCost(-1)));
            Print("jump cost", Join(NavMesh.GetAreaCost(2)));
            Print("jump area", NavMesh.GetAreaFromName("Jump"));
            Print("default area", NavMesh.GetNavMeshLayerFromName("Default"));
            Print("walkable lower case", NavMesh.GetAreaFromName("walkable"));
        }

        static void Report(string name, NavMeshBuildSettings s, float extentY)
        {
            string[] messages = s.ValidationReport(new Bounds(Vector3.zero, new Vector3(10, extentY * 2, 10)));
            Print(name + " messages", messages.Length);
            for (int i = 0; i < messages.Length; ++i)
                Print(name + " " + i, messages[i].Replace("\n", "|"));
        }

        void Reports()
        {
            NavMeshBuildSettings defaults = NavMesh.GetSettingsByID(0);
            defaults.agentClimb = 0.4f;
            Report("defaults", defaults, 100);
            NavMeshBuildSettings steep = defaults;
            steep.agentSlope = 70;
            Report("steep", steep, 100);
            NavMeshBuildSettings tiny = defaults;
            tiny.manualCellSize = true;
            tiny.cellSize = 0.001f;
            tiny.manualTileSize = true;
            tiny.tileSize = 2000;
            Report("tiny", tiny, 10000);
        }
    }
}
