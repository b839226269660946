// The game script of the web request check: a coroutine talks to the
// check's own server on 127.0.0.1 (its port in ORVEX_WEB_CHECK_PORT) through
// OrvexWebRequest (a GET through a redirect into a buffer handler, a POST
// of a raw upload handler) and WWW (the body, a missing page, a slow body),
// prints one "check: name=value" line for each answer, then "Done", and
// quits.
using System;
using System.Collections;
using System.Security.Cryptography;
using System.Text;
using OrvexEngine;
using OrvexEngine.Networking;

namespace WebRequestCheck
{
    public class WebRequestScript : MonoBehaviour
    {
        static void Print(string name, object value)
        {
            string text = value == null ? "<null>" : value.ToString();
            Console.WriteLine("check: " + name + "=" + text.Replace("\r", "\\r").Replace("\n", "\\n"));
        }

        static string Digest(byte[] bytes)
        {
            if (bytes == null)
                return "<null>";
            var hex = new StringBuilder();
            foreach (byte b in SHA256.Create().ComputeHash(bytes))
                hex.Append(b.ToString("x2"));
            return hex.ToString();
        }

        void Start()
        {
            StartCoroutine(Run());
        }

        IEnumerator Run()
        {
            string root = "http://127.0.0.1:" + Environment.GetEnvironmentVariable("ORVEX_WEB_CHECK_PORT");

            var get = OrvexWebRequest.Get(root + "/redirect");
            yield return get.SendWebRequest();
            Print("getCode", get.responseCode);
            Print("getError", get.error);
            Print("getDigest", Digest(get.downloadHandler.data));
            Print("getType", get.GetResponseHeader("Content-Type"));
            get.Dispose();

            var post = OrvexWebRequest.Post(root + "/post", Encoding.UTF8.GetBytes("posted body"));
            post.uploadHandler.contentType = "text/plain";
            yield return post.SendWebRequest();
            Print("postCode", post.responseCode);
            Print("postError", post.error);
            Print("postAnswer", post.downloadHandler.text);
            post.Dispose();

            var body = new WWW(root + "/body");
            yield return body;
            Print("wwwError", body.error);
            Print("wwwDigest", Digest(body.bytes));
            string type;
            Print("wwwType", body.responseHeaders.TryGetValue("Content-Type", out type) ? type : "<none>");
            body.Dispose();

            var missing = new WWW(root + "/missing");
            yield return missing;
            Print("missingError", missing.error);
            missing.Dispose();

            var slow = new WWW(root + "/slow");
            Print("slowStarted", 1);
            yield return slow;
            Print("slowError", slow.error);
            Print("slowLength", slow.bytes.Length);
            slow.Dispose();

            Console.WriteLine("Done");
            Application.Quit();
        }
    }
}
