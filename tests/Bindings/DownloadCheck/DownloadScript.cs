// The game script of the download check: a coroutine reads the sample's
// StreamingAssets/hello.txt (which the check writes) through WWW and prints,
// one "check: name=value" line each, what the finished transfer answers,
// what GetURL reads, what a disposed object, refused headers and a cached
// transfer do, the hash parsed from the file's last 32 characters, then
// "Done".
using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace DownloadCheck
{
    public class DownloadScript : MonoBehaviour
    {
        static void Print(string name, object value)
        {
            Console.WriteLine("check: " + name + "=" + (value == null ? "<null>" : value));
        }

        // Characters outside ASCII as \uXXXX: the log's encoding is the
        // console's.
        static string Escape(string text)
        {
            var escaped = new System.Text.StringBuilder();
            foreach (char c in text)
                escaped.Append(c < 128 ? c.ToString() : string.Format("\\u{0:x4}", (int)c));
            return escaped.ToString();
        }

        void Start()
        {
            StartCoroutine(Run());
        }

        IEnumerator Run()
        {
            string url = "file://" + Path.GetFullPath("Sample_Data/StreamingAssets/hello.txt");
            var www = new WWW(url);
            yield return www;
            Print("isDone", www.isDone);
            Print("length", www.bytes.Length);
            Print("text", Escape(www.text));
            string text = www.text;
            Print("hash", Hash128.Parse(text.Substring(text.Length - 32)).ToString());
            Print("size", www.size);
            Print("bytesDownloaded", www.bytesDownloaded);
            Print("progress", www.progress);
            Print("uploadProgress", www.uploadProgress);
            Print("error", www.error);
            Print("urlMatches", www.url == url);
            Print("responseHeaders", www.responseHeadersString + "/" + www.responseHeaders.Count);
            www.threadPriority = 1;
            Print("threadPriority", www.threadPriority);
            Print("audioClip", www.GetAudioClip(false));
            Print("movie", www.movie);
            www.Dispose();
            www.Dispose();
            Print("afterDispose", Try(() => www.isDone));

            Print("getURL", Escape(WWW.GetURL(url)));
            Print("getURLMissing", "[" + WWW.GetURL(url + ".missing") + "]");

            var headers = new Dictionary<string, string> { { "X-Check", "1" } };
            var withHeaders = new WWW(url, null, headers);
            yield return withHeaders;
            Print("withHeaders", withHeaders.bytes.Length);
            withHeaders.Dispose();
            headers["X-Check"] = "1\r\nX-Added: 2";
            Print("badHeader", Try(() => new WWW(url, null, headers)).Split(':')[0]);

            var cached = WWW.LoadFromCacheOrDownload(url, 1);
            yield return cached;
            Print("cachedBytes", cached.bytes);
            Print("cachedBundle", cached.assetBundle);
            cached.Dispose();

            Print("eventQueueZero", OrvexEventQueueSystem.GetGlobalEventQueue() == IntPtr.Zero);
            Console.WriteLine("Done");
        }
    }
}
