#version 450
// The GUI's text clip shader: the vertex colour times "_Color", covered by
// the font texture's alpha, nothing where the clip texture samples 0.
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(set = 0, binding = 2) uniform sampler2D _GUIClipTexture;
layout(set = 0, binding = 3, std140) uniform OrvexGUIText
{
    vec4 _Color;
};
layout(location = 0) in vec4 v_Color;
layout(location = 1) in vec2 v_TexCoord0;
layout(location = 2) in vec2 v_ClipCoord;
layout(location = 0) out vec4 out_Color;
void main()
{
    if (texture(_GUIClipTexture, v_ClipCoord).a < 0.5)
        discard;
    out_Color = v_Color * _Color;
    out_Color.a *= texture(_MainTex, v_TexCoord0).a;
}
