#version 450
// The projector feature scene's fragment stage: the material's colour where
// the point lies inside the projector's frustum (its projected coordinates
// within 0..1 in front of it, between the near and far planes), nothing
// elsewhere.
layout(set = 0, binding = 1, std140) uniform TestProjector
{
    vec4 _Color;
};
layout(location = 0) in vec4 v_Projected;
layout(location = 1) in float v_Depth;
layout(location = 0) out vec4 out_Color;
void main()
{
    vec2 uv = v_Projected.xy / v_Projected.w;
    if (v_Projected.w <= 0.0 || any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || v_Depth < 0.0 ||
        v_Depth > 1.0)
        discard;
    out_Color = _Color;
}
