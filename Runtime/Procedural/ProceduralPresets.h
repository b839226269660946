#pragma once

// Preset texts of procedural materials: a fixed XML-like layout with one
// "presetinput" line per input, written by ProceduralMaterial::GetPreset and
// read back line by line by ProceduralMaterial::SetPreset, which looks for
// attributes by name and parses no XML:
//
//   <sbspresets formatversion="1.0" count="1">
//    <sbspreset pkgurl="pkg://Mat/Mat" description="Exported from Orvex" label="orvex">
//    <presetinput identifier="a" uid="7" type="0" value="0.500000"/>
//    </sbspreset>
//   </sbspresets>
//
// Texts come from scripts: any length, any bytes.

#include <cstddef>
#include <string>
#include <vector>

// The characters of `text` from `position` up to the next line feed (or the
// end); `position` moves past the line feed.
std::string ReadPresetLine(const char* text, size_t length, size_t& position);
// The comma-separated values of the first occurrence of `name="..."` in the
// line (empty values included); their number.
size_t ReadPresetAttribute(const std::string& line, const char* name, std::vector<std::string>& values);
