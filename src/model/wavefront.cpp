#include "model/wavefront.h"
#include "model/model.h"
#include "readingfile.h"
#include "stream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace base {

namespace {

struct Reference {
    int position, texCoord, normal;
    bool operator==(const Reference& o) const {
        return position == o.position && texCoord == o.texCoord && normal == o.normal;
    }
};

struct ReferenceHash {
    size_t operator()(const Reference& r) const {
        uint64_t h = (uint64_t)(uint32_t)r.position * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t)(uint32_t)r.texCoord * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= (uint64_t)(uint32_t)r.normal * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return (size_t)h;
    }
};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool isWordChar(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Optional sign and decimal digits; the value is 0 without digits. Returns the
// number of characters consumed (a lone sign counts).
int readInt(const char* s, int& value) {
    const char* p = s;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    while (isDigit(*p)) {
        if (v < 1000000000000LL) v = v * 10 + (*p - '0');
        ++p;
    }
    // The magnitude stops at INT_MAX, so the least value is -INT_MAX
    value = saturatedInt(negative ? -v : v, -INT_MAX, INT_MAX);
    return (int)(p - s);
}

// Optional sign and decimal digits for an exponent, as readInt, into a
// number that stays within what any exponent of a float needs.
const char* readExponent(const char* p, int& exponent) {
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    exponent = 0;
    for (; isDigit(*p); ++p)
        if (exponent < 10000) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
    return p;
}

// A real number: an optional sign and an integer part (as readInt: a lone
// sign is a number, 0); then, after a ".", either a sign, which ends the
// number at the ".", or fraction digits; then, after a lower-case "e", an
// integer exponent (a bare "e" is the exponent 0). An upper-case "E" is no
// exponent: the number ends before it. Returns the characters consumed, 0 when no
// number starts here. The digits are gathered as an integer and scaled once,
// in double precision.
int readReal(const char* s, float& value) {
    const char* p = s;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t mantissa = 0;
    int scale = 0;
    for (; isDigit(*p); ++p) {
        if (mantissa < 100000000000000000ull)
            mantissa = mantissa * 10 + (*p - '0');
        else
            ++scale; // digits past 17 are below double precision
    }
    bool ended = false;
    if (*p == '.') {
        ++p;
        ended = *p == '+' || *p == '-';
        for (; !ended && isDigit(*p); ++p) {
            if (mantissa < 100000000000000000ull) {
                mantissa = mantissa * 10 + (*p - '0');
                --scale;
            }
        }
    }
    if (!ended && *p == 'e') {
        int exponent;
        p = readExponent(p + 1, exponent);
        scale += exponent;
    }
    if (p == s) return 0;
    double d = (double)mantissa;
    // Zero at any scale: never 0 times an infinite power
    if (mantissa && scale > 0)
        d *= pow(10.0, scale);
    else if (mantissa && scale < 0)
        d /= pow(10.0, -scale);
    value = (float)(negative ? -d : d);
    return (int)(p - s);
}

const char* skipSpace(const char* p) {
    while (isSpace(*p)) ++p;
    return p;
}

const char* skipBlank(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

const char* lineEnd(const char* p) {
    while (*p && *p != '\n') ++p;
    return p;
}

const char* nextLine(const char* p) {
    p = lineEnd(p);
    return *p ? p + 1 : p;
}

// Rest of the line as a name: at most 32 characters, cut at the first space,
// tab or carriage return.
const char* readName(const char* p, char (&name)[33]) {
    p = skipBlank(p);
    const char* end = lineEnd(p);
    size_t n = 0;
    while (p + n < end && n < 32 && !isSpace(p[n])) ++n;
    memcpy(name, p, n);
    name[n] = 0;
    return end;
}

bool keyword(const char* p, const char* word) {
    size_t n = strlen(word);
    return strncmp(p, word, n) == 0 && !isWordChar(p[n]);
}

// Statement letters must be followed by white space or the end of the text.
bool statement(const char* p, char letter) { return p[0] == letter && (isSpace(p[1]) || p[1] == 0); }

class Reader {
public:
    Model* read(const char* text);

private:
    bool finishMesh();
    int resolve(int n, size_t count) const { return n < 0 ? n + (int)count + 1 : n; }

    std::vector<vec3> m_positions, m_normals;
    std::vector<vec2> m_texCoords;
    std::vector<Reference> m_faces;
    char m_group[33] = "";
    char m_material[33] = "";
    Model* m_model = nullptr;
    bool m_reportedReference = false;
};

Model* Reader::read(const char* text) {
    m_model = new Model();
    // A guess that spares most regrowth: a reference takes a few characters.
    m_faces.reserve(strlen(text) / 8);
    std::vector<Reference> face;
    vec3 value; // shared by v, vn, vt: an unreadable number keeps the last one
    const char* p = text;
    while (true) {
        p = skipSpace(p);
        if (!*p) break;
        if (p[0] == 'v') {
            int components;
            if (isBlank(p[1]))
                components = 3, p += 1;
            else if (p[1] == 'n')
                components = 3, p += 2;
            else if (p[1] == 't')
                components = 2, p += 2;
            else {
                printf("OBJ error: %.10s...\n", p);
                delete m_model;
                return nullptr;
            }
            char kind = p[-1];
            for (int i = 0; i < components; ++i) {
                const char* q = skipSpace(p);
                int n = readReal(q, value[i]);
                if (n) p = q + n;
            }
            if (kind == 'n')
                m_normals.push_back(value);
            else if (kind == 't')
                m_texCoords.push_back(vec2(value.x, value.y));
            else
                m_positions.push_back(value);
        } else if (statement(p, 'f')) {
            ++p;
            face.clear();
            while (true) {
                const char* q = skipBlank(p);
                Reference r{0, 0, 0};
                int n = readInt(q, r.position);
                if (!n || !r.position) break;
                q += n;
                if (*q == '/') {
                    q += 1 + readInt(q + 1, r.texCoord);
                    if (*q == '/') q += 1 + readInt(q + 1, r.normal);
                }
                r.position = resolve(r.position, m_positions.size());
                r.texCoord = resolve(r.texCoord, m_texCoords.size());
                r.normal = resolve(r.normal, m_normals.size());
                face.push_back(r);
                p = q;
            }
            // Fewer than three references make no polygon.
            for (size_t k = 2; k < face.size(); ++k) {
                m_faces.push_back(face[0]);
                m_faces.push_back(face[k - 1]);
                m_faces.push_back(face[k]);
            }
        } else if (statement(p, 'g')) {
            finishMesh();
            p = readName(p + 1, m_group);
        } else if (keyword(p, "usemtl")) {
            finishMesh();
            p = readName(p + 6, m_material);
        } else if (p[0] == '#' || (p[0] == 's' && p[1] == ' ') || keyword(p, "mtllib")) {
            p = nextLine(p);
        } else {
            const char* next = nextLine(p);
            printf("Wavefront error: invalid line '%.*s'\n", (int)(next - p), p);
            p = next;
        }
    }
    finishMesh();
    if (m_model->getMeshCount() == 0) {
        delete m_model;
        return nullptr;
    }
    return m_model;
}

bool Reader::finishMesh() {
    if (m_faces.empty()) return false;
    const bool hasNormals = !m_normals.empty();
    const bool hasTexCoords = !m_texCoords.empty();

    // Drop triangles naming statements that do not exist.
    size_t kept = 0;
    for (size_t i = 0; i + 2 < m_faces.size(); i += 3) {
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const Reference& r = m_faces[i + k];
            valid = valid && r.position >= 1 && (size_t)r.position <= m_positions.size() && r.texCoord >= 0 &&
                    (size_t)r.texCoord <= m_texCoords.size() && r.normal >= 0 && (size_t)r.normal <= m_normals.size();
        }
        if (!valid) {
            if (!m_reportedReference) ReadingFile::report("Wavefront error: face refers to a missing vertex\n");
            m_reportedReference = true;
            continue;
        }
        for (int k = 0; k < 3; ++k) m_faces[kept++] = m_faces[i + k];
    }
    m_faces.resize(kept);
    if (m_faces.empty()) return false;

    std::unordered_map<Reference, uint32_t, ReferenceHash> numbers;
    numbers.reserve(m_faces.size());
    std::vector<uint32_t> indices(m_faces.size());
    std::vector<const Reference*> unique;
    for (size_t i = 0; i < m_faces.size(); ++i) {
        auto [it, added] = numbers.emplace(m_faces[i], (uint32_t)unique.size());
        if (added) unique.push_back(&m_faces[i]);
        indices[i] = it->second;
    }

    HardwareVertexBuffer* vb = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
    VertexFormat& format = vb->getFormat();
    format.addAttribute(POSITION, FLOAT3);
    if (hasNormals) format.addAttribute(NORMAL, FLOAT3);
    if (hasTexCoords) format.addAttribute(TEXCOORD, FLOAT2);
    const size_t stride = format.getStride() / 4;
    const size_t normalAt = 3, texAt = hasNormals ? 6 : 3;
    float* data = new float[unique.size() * stride]();
    for (size_t v = 0; v < unique.size(); ++v) {
        const Reference& r = *unique[v];
        float* out = data + v * stride;
        const vec3& p = m_positions[r.position - 1];
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
        if (hasNormals && r.normal) {
            const vec3& n = m_normals[r.normal - 1];
            out[normalAt] = n.x, out[normalAt + 1] = n.y, out[normalAt + 2] = n.z;
        }
        if (hasTexCoords && r.texCoord) {
            const vec2& t = m_texCoords[r.texCoord - 1];
            out[texAt] = t.x, out[texAt + 1] = t.y;
        }
    }
    vb->setData(data, unique.size(), stride * 4, true);

    // The width must hold the largest vertex number, not the index count.
    HardwareIndexBuffer* ib = new HardwareIndexBuffer(HardwareIndexBuffer::INDEX_16);
    const size_t n = indices.size();
    switch (HardwareIndexBuffer::typeFor(unique.size() - 1)) {
    case HardwareIndexBuffer::INDEX_8: {
        uint8_t* out = new uint8_t[n];
        for (size_t i = 0; i < n; ++i) out[i] = (uint8_t)indices[i];
        ib->setData(out, n, true);
        break;
    }
    case HardwareIndexBuffer::INDEX_16: {
        uint16_t* out = new uint16_t[n];
        for (size_t i = 0; i < n; ++i) out[i] = (uint16_t)indices[i];
        ib->setData(out, n, true);
        break;
    }
    default: {
        uint32_t* out = new uint32_t[n];
        std::copy(indices.begin(), indices.end(), out);
        ib->setData(out, n, true);
        break;
    }
    }

    Mesh* mesh = new Mesh();
    mesh->setVertexBuffer(vb);
    mesh->setIndexBuffer(ib);
    mesh->setPolygonMode(TRIANGLES);
    m_model->addMesh(m_group, mesh, m_material);
    m_faces.clear();
    return true;
}

// Positions, normals and texture coordinates are numbered separately in a file. A mesh without normals writes none,
// so the normals of the meshes after it start at lower numbers than their positions.
struct Numbering {
    size_t position = 1, normal = 1, texCoord = 1;
};

void writeMesh(FILE* file, const Mesh* mesh, Numbering& next) {
    const HardwareVertexBuffer* vb = mesh->getVertexBuffer();
    if (!vb || !mesh->hasPositions()) return;
    const VertexFormat& format = vb->getFormat();
    const VertexFormat::Attribute& normal = format.findAttribute(NORMAL);
    const VertexFormat::Attribute& texCoord = format.findAttribute(TEXCOORD);
    const size_t count = vb->getVertexCount();
    // Nine significant digits give back the same float when read.
    for (size_t i = 0; i < count; ++i) {
        const vec3& p = *mesh->getVertex(i);
        fprintf(file, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
    }
    if (normal.type) {
        for (size_t i = 0; i < count; ++i) {
            const float* n = (const float*)vb->getVertexAttribute(&normal, i);
            fprintf(file, "vn %.9g %.9g %.9g\n", n[0], n[1], n[2]);
        }
    }
    if (texCoord.type) {
        for (size_t i = 0; i < count; ++i) {
            const float* t = (const float*)vb->getVertexAttribute(&texCoord, i);
            fprintf(file, "vt %.9g %.9g\n", t[0], t[1]);
        }
    }
    bool faces = false;
    mesh->forEachTriangle([&](unsigned a, unsigned b, unsigned c) {
        fputs("\nf", file);
        for (unsigned v : {a, b, c}) {
            const unsigned long long d = next.position + v, n = next.normal + v, t = next.texCoord + v;
            if (texCoord.type && normal.type)
                fprintf(file, " %llu/%llu/%llu", d, t, n);
            else if (texCoord.type)
                fprintf(file, " %llu/%llu", d, t);
            else if (normal.type)
                fprintf(file, " %llu//%llu", d, n);
            else
                fprintf(file, " %llu", d);
        }
        faces = true;
    });
    if (faces) fputc('\n', file);
    next.position += count;
    if (normal.type) next.normal += count;
    if (texCoord.type) next.texCoord += count;
}

} // namespace

Model* readWavefront(const char* text) {
    if (!text) return nullptr;
    Reader reader;
    return reader.read(text);
}

Model* loadWavefront(const char* path) {
    Stream file(path, Stream::MEMORY); // the whole file, NUL-terminated
    if (!file.isValid()) {
        printf("Failed to load Wavefront model %s\n", path);
        return nullptr;
    }
    ReadingFile reading(path);
    Model* model = readWavefront(file.getData());
    if (reading.problems()) printf("Error: %s read with errors\n", path);
    return model;
}

bool writeWavefront(const Model* model, const char* path) {
    FILE* file = fopen(path, "w");
    if (!file) return false;
    fputs("# quarnix OBJ file #\n", file);
    Numbering next;
    const int meshes = model->getMeshCount();
    for (int k = 0; k < meshes; ++k) {
        if (meshes > 1) fprintf(file, "g mesh%d\n", k + 1);
        writeMesh(file, model->getMesh(k), next);
    }
    bool ok = !ferror(file);
    return fclose(file) == 0 && ok;
}

bool writeWavefront(const Mesh* mesh, const char* path) {
    FILE* file = fopen(path, "w");
    if (!file) return false;
    fputs("# quarnix OBJ file #\n", file);
    Numbering next;
    writeMesh(file, mesh, next);
    bool ok = !ferror(file);
    return fclose(file) == 0 && ok;
}

} // namespace base
