#version 450
// The deferred shading final pass in low dynamic range: the light buffer's
// 2^-x turned back into the colour x (the stencil keeps it to the G-buffer's
// pixels).
layout(set = 0, binding = 1) uniform sampler2D _LightBuffer;
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(-log2(texture(_LightBuffer, v_TexCoord0).rgb), 1.0);
}
