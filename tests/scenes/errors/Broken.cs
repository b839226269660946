// A script that does not compile: the builder passes mcs's lines on.
using OrvexEngine;

public class Broken : MonoBehaviour
{
    public int count = 1
    void Start() {}
}
