#pragma once

// Cutting one stage's text out of an OpenGL program source: the stage's
// sections are "#ifdef <STAGE>" ... "#endif" at the marker's nesting level.
// The source comes from serialized shaders, so every scan is bounded by the
// view it is given.
//
// Threading: none (pure function).

#include <string>
#include <string_view>

// The text of every section of `stage` (VERTEX, FRAGMENT, GEOMETRY, DOMAIN,
// HULL), appended in order. When `rest` is given it receives the source
// outside those sections (the whole source when none was found).
std::string ExtractShaderSnippet(std::string_view stage, std::string_view source, std::string* rest);
