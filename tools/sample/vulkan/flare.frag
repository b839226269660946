#version 450
// The lens flare shader: the flare texture tinted by the vertex colour (the
// element's colour, faded and dimmed by fog).
layout(set = 0, binding = 1) uniform sampler2D _FlareTexture;
layout(location = 0) in vec4 v_Color;
layout(location = 1) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = texture(_FlareTexture, v_TexCoord0) * v_Color;
}
