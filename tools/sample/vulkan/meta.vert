#version 450
// The meta pass of the default shader: each vertex placed at its lightmap
// coordinate (the second texture coordinate) in the 0..1 square, under
// "orvex_LightmapST" when "orvex_MetaVertexControl".x is set (the baked
// lightmap's layout), else under "orvex_DynamicLightmapST" (the realtime
// one, "orvex_MetaVertexControl".y), through the pass's orthographic
// projection.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_MatrixVP;
};
layout(set = 0, binding = 2, std140) uniform OrvexMetaVertex
{
    vec4 orvex_LightmapST;
    vec4 orvex_DynamicLightmapST;
    vec4 orvex_MetaVertexControl;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec2 in_TexCoord1;
void main()
{
    vec4 st = orvex_MetaVertexControl.x > 0.5 ? orvex_LightmapST : orvex_DynamicLightmapST;
    vec2 uv = in_TexCoord1 * st.xy + st.zw;
    gl_Position = orvex_MatrixVP * vec4(uv, 0.0, 1.0);
    // Vulkan's clip space has y pointing down the framebuffer, and depth
    // running from 0 to 1 (reversed: 1 at the near plane) where the engine's
    // projections give -1 to 1: the program turns both.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
}
