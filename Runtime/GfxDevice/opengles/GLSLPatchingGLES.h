#pragma once

// Adapting a stage's GLSL text to the device before it is compiled: the
// directive header split, the default fragment precision at ES levels, the
// extra define of Adreno drivers and the refusal of vertex texture reads
// where the device has none. The texts come from game data: every scan is
// bounded by the string it is given.
//
// Threading: the thread on which the device's GL context is current (the
// compile functions); the text functions are pure.

#include <string>
#include <string_view>

#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;

// Header = the leading white space with the "#ver..." and "#ext..." lines
// among it; body = the rest from the first other character. A text made only
// of such lines leaves both outputs as they were.
void SplitGLSLHeader(std::string_view text, std::string& header, std::string& body);
// The text with "#define ORVEX_ADRENO_ES3 1\n" between its header and body.
void InsertAdrenoDefine(std::string_view text, std::string& result);
// At an ES level a text naming no default float precision gets one after its
// header (highp when the device has it); on Adreno the define follows.
void PatchFragmentPrecision(std::string_view text, std::string& result, bool isESLevel, bool hasHighPrecision,
                            bool isAdreno);

// The device's stage compiles with their patches (the capabilities of
// GraphicsCaps); 0 when refused. The result's compile status is not checked.
GLuint CompileVertexShaderGL(ApiGLES& api, const std::string& text);
GLuint CompileFragmentShaderGL(ApiGLES& api, const std::string& text);
