#version 450
// The font shader of fonts, text meshes and screen texts: the vertex colour,
// covered by the glyph atlas's alpha (an alpha-only texture).
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(location = 0) in vec4 v_Color;
layout(location = 1) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(v_Color.rgb, v_Color.a * texture(_MainTex, v_TexCoord0).a);
}
