#version 330
// A soft halo round the flame: nested shells, one per instance, each adding a
// little light on both of its faces. A floor, a wall or the pedestal that
// cuts through the halo hides only the shells' faces behind it, so the halo
// thins out towards a surface, a shell at a time, instead of ending in a rim
// there. Each shell fades to nothing at its own outline (a
// little inside it: the sphere is a coarse polygon), the outer shells add
// less, and a face very near the eye fades out before the near plane cuts
// it. From inside a shell only its far face is left, and it gives the
// shell's whole light. From inside, the halo dims as the eye nears the
// centre so that a carried torch warms the view rather than filling it.
#pragma vertex_shader
const int SHELLS = 16;
const float NEAR_SHARE = 0.5;
in vec3 vertex;
uniform mat4 transform;
uniform mat4 modelView;
out vec3 viewPos;
flat out vec3 centre;
flat out float radius;
flat out float nearWeight;
flat out float farWeight;
flat out float inside;
void main() {
    float n = float(SHELLS);
    float k = float(gl_InstanceID + 1) / n;
    // The weights of all shells add up to one
    float sum = 0.0;
    for (int i = 1; i <= SHELLS; ++i) sum += 1.0 - float(i) / n + 1.0 / n;
    float weight = (1.0 - k + 1.0 / n) / sum;
    vec3 p = vertex * k;
    viewPos = (modelView * vec4(p, 1.0)).xyz;
    centre = (modelView * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
    float outer = length(mat3(modelView)[0]);
    radius = outer * k * 0.9;
    bool eyeInside = length(centre) < outer * k;
    nearWeight = weight * NEAR_SHARE;
    farWeight = eyeInside ? weight : weight * (1.0 - NEAR_SHARE);
    inside = mix(0.25, 1.0, smoothstep(0.0, outer, length(centre)));
    gl_Position = transform * vec4(p, 1.0);
}
#pragma fragment_shader
in vec3 viewPos;
flat in vec3 centre;
flat in float radius;
flat in float nearWeight;
flat in float farWeight;
flat in float inside;
uniform vec4 glow;
out vec4 fragment;
void main() {
    vec3 ray = normalize(viewPos);
    float along = max(dot(centre, ray), 0.0);
    float miss = length(centre - ray * along) / radius;
    float edge = clamp(1.0 - miss * miss, 0.0, 1.0);
    float near = smoothstep(0.1, 0.35, -viewPos.z);
    float weight = gl_FrontFacing ? nearWeight : farWeight;
    fragment = vec4(glow.rgb * (weight * edge * near * inside * (1.0 + glow.a * 10.0)), 1.0);
}
