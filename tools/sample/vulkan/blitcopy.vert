#version 450
// The probe checks' copy shader: the quad through the per-draw matrices,
// its first texture coordinate passed on; with MAIN_TEX_ST (the blit's copy)
// under the material's "_MainTex_ST", the source rectangle a blit names.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
#ifdef MAIN_TEX_ST
layout(set = 0, binding = 3, std140) uniform OrvexTextureVertex
{
    vec4 _MainTex_ST;
};
#endif
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec2 in_TexCoord0;
layout(location = 0) out vec2 v_TexCoord0;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    // Vulkan's clip space has y pointing down the framebuffer, and depth
    // running from 0 to 1 (reversed: 1 at the near plane) where the engine's
    // projections give -1 to 1: the program turns both.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
#ifdef MAIN_TEX_ST
    v_TexCoord0 = in_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
#else
    v_TexCoord0 = in_TexCoord0;
#endif
}
