#version 450
// The GUI texture shader: the texture times twice the vertex colour (the
// callers halve their colours, so 0.5 draws the texture as it is).
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(location = 0) in vec4 v_Color;
layout(location = 1) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = texture(_MainTex, v_TexCoord0) * v_Color * 2.0;
}
