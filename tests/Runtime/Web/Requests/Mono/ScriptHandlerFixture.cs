// A script download handler that records what the native handler delivers.
using System.Collections.Generic;
using System.IO;
using System.Threading;
using OrvexEngine.Networking;

public class RecordingHandler : DownloadHandlerScript
{
    public List<int> lengths = new List<int>();
    public MemoryStream received = new MemoryStream();
    public bool refuse;
    public int completes;
    public int completeThread = -1;
    public int contentLength = -1;

    protected override bool ReceiveData(byte[] data, int dataLength)
    {
        lengths.Add(dataLength);
        received.Write(data, 0, dataLength);
        return !refuse;
    }

    protected override void CompleteContent()
    {
        completes++;
        completeThread = Thread.CurrentThread.ManagedThreadId;
    }

    protected override void ReceiveContentLength(int length) { contentLength = length; }
    protected override float GetProgress() { return 2.0f; }

    public void Refuse() { refuse = true; }
    public int[] Lengths() { return lengths.ToArray(); }
    public byte[] Bytes() { return received.ToArray(); }
    public int Completes() { return completes; }
    public int CompleteThread() { return completeThread; }
    public int ContentLength() { return contentLength; }
    public static int CurrentThread() { return Thread.CurrentThread.ManagedThreadId; }
}
