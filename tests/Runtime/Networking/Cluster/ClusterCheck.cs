using OrvexEngine;

// Logs, each frame, what the cluster keeps equal on every node, for 120
// frames, then quits.
public class ClusterCheck : MonoBehaviour
{
    int frames;

    void Update()
    {
        Debug.Log("cluster frame " + Time.frameCount + " time " + Time.time.ToString("R") + " random " +
                  Random.value.ToString("R") + " axis " + ClusterInput.GetAxis("axis").ToString("R"));
        if (++frames == 120)
            Application.Quit();
    }
}
