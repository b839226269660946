#version 450
// The vertex stage of the GUI texture shader (the splash screen's and the
// GUI layer's quads) and of the halo, lens flare and font shaders: the position
// through the per-draw matrices, the vertex colour and the first texture
// coordinate passed on.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Color;
layout(location = 2) in vec2 in_TexCoord0;
layout(location = 0) out vec4 v_Color;
layout(location = 1) out vec2 v_TexCoord0;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    // Vulkan's clip space has y pointing down the framebuffer, and depth
    // running from 0 to 1 (reversed: 1 at the near plane) where the engine's
    // projections give -1 to 1: the program turns both.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
    v_Color = in_Color;
    v_TexCoord0 = in_TexCoord0;
}
