#version 330
// A surface that shines by itself: its texture, brighter than any lit stone
#pragma vertex_shader
in vec3 vertex;
in vec2 texCoord;
uniform mat4 transform;
out vec2 uv;
void main() {
    uv = texCoord;
    gl_Position = transform * vec4(vertex, 1.0);
}
#pragma fragment_shader
in vec2 uv;
out vec4 fragment;
#ifndef SHADOW
uniform sampler2D diffuseMap;
#endif
void main() {
#ifdef SHADOW
    fragment = vec4(1.0);
#else
    fragment = vec4(texture(diffuseMap, uv).rgb * 1.15, 1.0);
#endif
}
