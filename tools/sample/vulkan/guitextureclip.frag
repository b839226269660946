#version 450
// The GUI's blit and clip shaders: the texture times twice the vertex colour
// (the GUI texture drawing halves its colours, so 0.5 draws the texture as
// it is), nothing where the clip texture samples 0 (outside the visible
// clip rectangle).
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(set = 0, binding = 2) uniform sampler2D _GUIClipTexture;
layout(location = 0) in vec4 v_Color;
layout(location = 1) in vec2 v_TexCoord0;
layout(location = 2) in vec2 v_ClipCoord;
layout(location = 0) out vec4 out_Color;
void main()
{
    if (texture(_GUIClipTexture, v_ClipCoord).a < 0.5)
        discard;
    out_Color = texture(_MainTex, v_TexCoord0) * v_Color * 2.0;
}
