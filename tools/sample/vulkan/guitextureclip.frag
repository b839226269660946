#version 450
// The GUI's clip shader (style backgrounds and images): the texture times
// the vertex colour, nothing where the clip texture samples 0 (outside the
// visible clip rectangle). Built with GUI_BLIT it is the blit shader, which
// doubles the vertex colour as the GUI texture shader does (Graphics.
// DrawTexture passes a grey of 0.5 to draw a texture as it is).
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
#ifdef GUI_BLIT
    out_Color = texture(_MainTex, v_TexCoord0) * v_Color * 2.0;
#else
    out_Color = texture(_MainTex, v_TexCoord0) * v_Color;
#endif
}
