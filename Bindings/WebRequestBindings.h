#pragma once

// The web request modules' internal-call entries (Bindings/
// WebRequestBindings.cpp, Bindings/WebRequestAudioBindings.cpp): the first
// registers the tables of DownloadHandler (and its subclasses),
// UploadHandler (and UploadHandlerRaw) and OrvexWebRequest, in that order;
// the second the DownloadHandlerAudioClip table of its own module.
//
// Threading: main thread, when the scripting runtime registers its calls.

void RegisterWebRequestInternalCalls();
void RegisterWebRequestAudioInternalCalls();
