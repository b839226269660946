#version 450
// The light halo shader: the vertex colour (the halo's colour and strength)
// falling off from the quad's centre (texture coordinate (0.5, 0.5)) to
// nothing at its edge, the square of the remaining distance.
layout(location = 0) in vec4 v_Color;
layout(location = 1) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    float d = clamp(1.0 - 2.0 * length(v_TexCoord0 - vec2(0.5)), 0.0, 1.0);
    out_Color = v_Color * (d * d);
}
