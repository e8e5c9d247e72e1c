#version 330
// Sprite particles: a soft texture tinted by each particle's colour. The
// material adds them onto the scene (one, one), which reads no alpha: the
// texture's and the tint's alpha scale the colour here, so the sprite fades
// out towards its rim and at the end of its life.
#pragma vertex_shader
in vec3 vertex;
in vec2 texCoord;
in vec4 colour;
uniform mat4 transform;
out vec2 uv;
out vec4 tint;
void main() {
    uv = texCoord;
    tint = colour;
    gl_Position = transform * vec4(vertex, 1.0);
}
#pragma fragment_shader
in vec2 uv;
in vec4 tint;
uniform sampler2D diffuse;
out vec4 fragment;
void main() {
    vec4 c = texture(diffuse, uv) * tint;
    fragment = vec4(c.rgb * c.a, c.a);
}
