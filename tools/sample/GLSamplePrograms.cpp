/*
 * Turns pairs of Vulkan GLSL stages into single OpenGL program texts and packs them into a shader
 * form's program blob. For each matching vertex record the blob builder looks up the stages, lets
 * a text registered for the shader's name replace them, and has the text maker join header,
 * defines and rewritten source per stage. Two process-wide maps are shared: the rewritten sources,
 * guarded by a mutex, and the registered game texts, which have no lock. A game's texts must be
 * registered before the blob of its form is built, or the built-in stages go in.
 */
#include "tools/sample/GLSamplePrograms.h"

#include <cstring>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>

#include "Runtime/Shaders/SerializedShader.h"
#include "tools/sample/SampleProgramTable.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
// The sources' vertex input names and the GL attribute names the device
// binds to each vertex channel.
const char* const kAttributeNames[][2] = {
    {"in_Position", "in_POSITION0"},   {"in_Normal", "in_NORMAL0"},       {"in_Color", "in_COLOR0"},
    {"in_TexCoord0", "in_TEXCOORD0"}, {"in_TexCoord1", "in_TEXCOORD1"}, {"in_TexCoord2", "in_TEXCOORD2"},
    {"in_TexCoord3", "in_TEXCOORD3"}, {"in_Tangent", "in_TANGENT0"},
};

// Cuts the list at its commas: "A,B" gives "#define A" and "#define B" on lines of their own. Null
// and "" both give no text.
std::string Defines(const char* list)
{
    std::string out;
    for (const char* at = list != nullptr ? list : ""; *at != 0;)
    {
        const char* end = std::strchr(at, ',');
        const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        // As the sources define a variant's names themselves: no value.
        out += "#define " + std::string(at, length) + "\n";
        // Steps over the comma too; after the last name it stops on the terminator, which ends the
        // loop.
        at += length + (end != nullptr ? 1 : 0);
    }
    return out;
}

// One stage's text for GL, rewritten from its Vulkan GLSL.
std::string RewriteStage(const char* source, bool vertex)
{
    // Static, so the patterns are compiled on the first call only.
    static const std::regex version(R"(^\s*#\s*version\b.*$)");
    static const std::regex blockLayout(R"(layout\s*\([^)]*\bstd140\b[^)]*\)\s*uniform)");
    static const std::regex bindingLayout(R"(layout\s*\([^)]*\bbinding\s*=[^)]*\)\s*uniform)");
    static const std::regex locationLayout(R"(layout\s*\(\s*location\s*=\s*\d+\s*\)\s*(in|out)\b)");
    static const std::regex turnY(R"(^\s*gl_Position\.y\s*=\s*-\s*gl_Position\.y\s*;\s*$)");
    static const std::regex turnZ(R"(^\s*gl_Position\.z\s*=\s*0\.5\s*\*\s*\(\s*gl_Position\.w\s*-\s*gl_Position\.z\s*\)\s*;\s*$)");
    std::istringstream lines(source != nullptr ? source : "");
    std::string out;
    std::string line;
    std::string piece;
    while (std::getline(lines, piece))
    {
        // Line continuations, which GLSL 150 lacks, are joined.
        line += piece;
        if (!line.empty() && line.back() == '\\')
        {
            line.pop_back();
            continue;
        }
        // Tests the joined line as a whole: a turn sharing its line with another statement or a
        // trailing comment does not match and stays in the GL text. The version line goes because
        // Header writes its own.
        if (std::regex_match(line, version) || std::regex_match(line, turnY) || std::regex_match(line, turnZ))
        {
            line.clear();
            continue;
        }
        // Must run before the binding pattern, which would match "layout(std140, binding = 1)
        // uniform" as well and take std140 away with the binding.
        line = std::regex_replace(line, blockLayout, "layout(std140) uniform");
        line = std::regex_replace(line, bindingLayout, "uniform");
        // Fragment outputs keep their locations (several render targets);
        // the rest match by name.
        if (vertex || line.find(" out ") == std::string::npos)
            line = std::regex_replace(line, locationLayout, "$1");
        out += line + "\n";
        line.clear();
    }
    if (vertex)
    {
        // Done on the whole text, so declarations and uses change together. The word boundaries
        // keep a longer name, such as "in_Color2", from being caught by "in_Color".
        for (const auto& names : kAttributeNames)
            out = std::regex_replace(out, std::regex(std::string("\\b") + names[0] + "\\b"), names[1]);
    }
    out = std::regex_replace(out, std::regex(R"(\bgl_VertexIndex\b)"), "gl_VertexID");
    out = std::regex_replace(out, std::regex(R"(\bgl_InstanceIndex\b)"), "gl_InstanceID");
    return out;
}

// One stage's text for GL. A data folder's built-in shaders name the same
// few stage sources in every variant and pass, for core and ES alike, and the
// rewrite's regular expressions are most of a build's time: each source is
// rewritten once.
std::string Stage(const char* source, bool vertex)
{
    static std::mutex lock;
    static std::map<std::pair<std::string, bool>, std::string> rewritten;
    // Keyed by the text, not its address, so equal sources share an entry; the stage is part of
    // the key because the rewrite differs between the two. Null counts as the empty source, as in
    // RewriteStage.
    std::pair<std::string, bool> key(source != nullptr ? source : "", vertex);
    // Held through the rewrite as well: a second thread asking for the same source waits and then
    // finds it done.
    std::lock_guard<std::mutex> hold(lock);
    auto found = rewritten.find(key);
    if (found == rewritten.end())
        found = rewritten.emplace(key, RewriteStage(source, vertex)).first;
    return found->second;
}

// By shader name, the vertex text first and the fragment text second.
std::map<std::string, std::pair<std::string, std::string>>& GameTexts()
{
    static std::map<std::string, std::pair<std::string, std::string>> texts;
    return texts;
}

std::string Header(bool vertex, bool es)
{
    // GLSL 150 has no location qualifiers without this extension. Only the fragment stage asks for
    // it, since RewriteStage strips the vertex stage's locations.
    if (!es)
        return vertex ? "#version 150\n" : "#version 150\n#extension GL_ARB_explicit_attrib_location : require\n";
    std::string header = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    // ES 3 gives these sampler types no default precision, so a shader declaring one without a
    // qualifier would not compile.
    for (const char* type : {"sampler3D", "sampler2DShadow", "samplerCubeShadow", "sampler2DArray"})
        header += std::string("precision highp ") + type + ";\n";
    return header;
}
} // namespace

std::string MakeGLProgramText(const char* vertex, const char* fragment, const char* vertexDefines,
                              const char* fragmentDefines, bool es)
{
    // The header comes before the defines because the #version line has to precede them, and the
    // defines come before the source so that its conditionals see them.
    std::string text = "#ifdef VERTEX\n" + Header(true, es) + Defines(vertexDefines) + Stage(vertex, true);
    text += "#endif\n#ifdef FRAGMENT\n" + Header(false, es) + Defines(fragmentDefines) + Stage(fragment, false);
    text += "#endif\n";
    return text;
}

void SetGLGameProgram(const std::string& shaderName, std::string vertex, std::string fragment)
{
    // A second call for the same name replaces both texts. An empty vertex text is stored as it is
    // and tested when the blob is built.
    GameTexts()[shaderName] = {std::move(vertex), std::move(fragment)};
}

std::vector<uint8_t> MakeGLBuiltinProgramBlob(const SerializedShader& form, int32_t programType, bool es,
                                              std::string* error)
{
    std::vector<std::vector<uint8_t>> entries;
    for (const SerializedSubShader& subShader : form.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
            for (const SerializedSubProgram& record : pass.m_Programs[1].m_SubPrograms)
            {
                // Skipped before the order check, so records of other program types do not count
                // towards the blob's positions.
                if (record.m_GpuProgramType != programType)
                    continue;
                // Each record adds two entries, so the accepted indices are 0, 2, 4 and so on; a
                // record with index 1 after the first fails here, and the entries made so far are
                // dropped.
                if (record.m_BlobIndex != entries.size())
                {
                    if (error != nullptr)
                        *error = "a GL vertex record out of the blob's order";
                    return {};
                }
                const std::vector<std::string> names = KeywordNames(record.m_KeywordSet);
                std::string keywords;
                for (const std::string& keyword : names)
                    keywords += (keywords.empty() ? "" : " ") + keyword;
                SampleStageModule vertex;
                SampleStageModule fragment;
                // Looked up for a game's own shader too, as its vertex stage may still be the
                // built-in one.
                FindSamplePrograms(form.m_Name.c_str(), pass.m_State.m_Name.c_str(), keywords, vertex, fragment);
                // A game's own shader: its stages for every variant.
                auto game = GameTexts().find(form.m_Name.c_str());
                if (game != GameTexts().end())
                {
                    // The empty define list replaces the variant's, so a game's text is built the
                    // same for every keyword set. The pointer refers into the map's string, which
                    // stays put while the text is made below.
                    if (!game->second.first.empty())
                        vertex = {nullptr, 0, game->second.first.c_str(), ""};
                    fragment = {nullptr, 0, game->second.second.c_str(), ""};
                }
                const std::string text =
                    MakeGLProgramText(vertex.glsl, fragment.glsl, vertex.glDefines, fragment.glDefines, es);

                BakedEntry entry;
                entry.programType = programType;
                entry.keywords = names;
                entry.code.assign(text.begin(), text.end());
                entry.sourceMap = record.m_Channels.m_SourceMap;
                for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
                    entry.channels.push_back({channel.source, channel.target});
                entry.groups.push_back(BakedEntryGroup());
                entries.push_back(WriteBinaryEntry(entry));

                // The fragment half at the odd position: same type and keywords, but no code,
                // channels or groups. Leaving it out would shift every later vertex entry off its
                // record's index.
                BakedEntry empty;
                empty.programType = programType;
                empty.keywords = names;
                entries.push_back(WriteBinaryEntry(empty));
            }
    // With no record of this type the list is empty here, and `error` is left untouched.
    return WriteProgramBlob(entries);
}
