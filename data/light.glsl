#version 330
// A soft halo: brightest along lines of sight that pass the sphere's centre,
// nothing at its rim. From inside, the halo dims as the eye nears the centre
// so that a carried torch warms the view rather than filling it.
#pragma vertex_shader
in vec3 vertex;
uniform mat4 transform;
uniform mat4 modelView;
out vec3 viewPos;
flat out vec3 centre;
flat out float radius;
void main() {
    viewPos = (modelView * vec4(vertex, 1.0)).xyz;
    centre = (modelView * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
    radius = length(mat3(modelView)[0]);
    gl_Position = transform * vec4(vertex, 1.0);
}
#pragma fragment_shader
in vec3 viewPos;
flat in vec3 centre;
flat in float radius;
uniform vec4 glow;
out vec4 fragment;
void main() {
    vec3 ray = normalize(viewPos);
    float along = max(dot(centre, ray), 0.0);
    float miss = length(centre - ray * along);
    float f = clamp(1.0 - miss / radius, 0.0, 1.0);
    float inside = smoothstep(0.0, radius, length(centre));
    fragment = vec4(glow.rgb * f * f * f * inside * (1.0 + glow.a * 10.0), 1.0);
}
