/*
 * Turns stage sources into OpenGL shader objects and links them into programs. A part cuts its
 * source down to its own stage, puts a header of version and defines in front and compiles the two
 * together. Changing a source or a define only marks the part dirty; the work happens in link(),
 * which compiles the dirty parts, brings the program's attached objects in line with the parts and
 * links. Attribute and output bindings must be made before the link that is to use them. The bound
 * program is remembered in one static pointer shared by all shaders, so programs should be bound
 * through use() to keep it true.
 */
#include "scene/shader.h"
#include "glerror.h"
#include "maths.h"
#include "opengl.h"

#include <cstdio>
#include <cstring>

namespace base {

// Null until the first use() and after the bound shader is destroyed, which forces the next use()
// to call glUseProgram. Once program 0 has been bound through use() it points at s_null instead.
Shader* Shader::s_current = nullptr;
Shader Shader::s_null;

namespace {

// Indexed by ShaderPart::Stage, so the order must match that enum. The names and defines below
// cover only the first three entries, and compile() refuses any stage beyond them.
const unsigned stageTypes[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER,
                               GL_TESS_EVALUATION_SHADER};
const char* const stageNames[] = {"vertex_shader", "fragment_shader", "geometry_shader"};
const char* const stageDefines[] = {"#define VERTEX_SHADER\n", "#define FRAGMENT_SHADER\n",
                                    "#define GEOMETRY_SHADER\n"};

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The first occurrence of word with only blanks and tabs before it on its line
const char* findDirective(const char* text, const char* word) {
    // A hit with other text before it on its line, as in "// #version 330", is passed over and the
    // search resumes one character later.
    for (const char* p = strstr(text, word); p; p = strstr(p + 1, word)) {
        const char* q = p;
        while (q > text && isBlank(q[-1])) --q;
        if (q == text || q[-1] == '\n') return p;
    }
    return nullptr;
}

// Length of a define's name: up to the end, a blank, a tab or '='
size_t defineNameLength(const char* define) {
    // "SIZE=4", "SIZE 4" and "SIZE" all give 4.
    size_t n = 0;
    while (define[n] && !isBlank(define[n]) && define[n] != '=') ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// ShaderPart

ShaderPart::ShaderPart(int stage, const char* source, const char* defines) : m_stage(stage) {
    // Without a source the part stays clean unless defines are given, so link() does not try to
    // compile it.
    if (source) setSource(source);
    if (defines) setDefines(defines);
}

// The copy shares the source text but not the GL object: m_shader stays 0 and the dirty flag makes
// the next link compile an object of its own.
ShaderPart::ShaderPart(const ShaderPart& other)
    : m_stage(other.m_stage), m_dirty(true), m_source(other.m_source), m_sourceRefs(other.m_sourceRefs),
      m_defines(other.m_defines) {
    if (m_sourceRefs) ++*m_sourceRefs;
}

ShaderPart::ShaderPart(ShaderPart&& other) noexcept
    : m_stage(other.m_stage), m_shader(other.m_shader), m_compiled(other.m_compiled), m_dirty(other.m_dirty),
      m_source(other.m_source), m_sourceRefs(other.m_sourceRefs), m_defines(std::move(other.m_defines)) {
    // The moved-from part must give up the text and its counter, or its destructor would lower a
    // count that now belongs to this part.
    other.m_source = nullptr;
    other.m_sourceRefs = nullptr;
    other.m_shader = 0;
    other.m_compiled = 0;
}

ShaderPart& ShaderPart::operator=(const ShaderPart& other) {
    if (this == &other) return *this;
    // Both parts may share one text. The count is then at least 2, so this release cannot free the
    // text that is taken over from other below.
    releaseSource();
    // A program still holding the old object keeps it until it is relinked
    if (m_shader) glDeleteShader(m_shader);
    m_stage = other.m_stage;
    m_source = other.m_source;
    m_sourceRefs = other.m_sourceRefs;
    if (m_sourceRefs) ++*m_sourceRefs;
    m_defines = other.m_defines;
    // The stage may have changed, so the next compile makes a new object; link
    // detaches the old one from programs.
    m_shader = 0;
    m_compiled = 0;
    m_dirty = true;
    return *this;
}

ShaderPart& ShaderPart::operator=(ShaderPart&& other) noexcept {
    if (this == &other) return *this;
    releaseSource();
    if (m_shader) glDeleteShader(m_shader);
    m_stage = other.m_stage;
    m_shader = other.m_shader;
    m_compiled = other.m_compiled;
    m_dirty = other.m_dirty;
    m_source = other.m_source;
    m_sourceRefs = other.m_sourceRefs;
    m_defines = std::move(other.m_defines);
    other.m_source = nullptr;
    other.m_sourceRefs = nullptr;
    other.m_shader = 0;
    other.m_compiled = 0;
    return *this;
}

ShaderPart::~ShaderPart() { releaseSource(); }

void ShaderPart::releaseSource() {
    // The counter is a plain int, so parts sharing a text must not be copied or destroyed on two
    // threads at once.
    if (m_sourceRefs && --*m_sourceRefs == 0) {
        delete[] m_source;
        delete m_sourceRefs;
    }
    m_source = nullptr;
    m_sourceRefs = nullptr;
}

// Other parts that shared the old text keep it; only this one moves to a new copy with a count of
// 1. The argument must not be this part's own getSource(), since the old text may be freed before
// it is read.
void ShaderPart::setSource(const char* source) {
    releaseSource();
    if (source) {
        size_t length = strlen(source);
        m_source = new char[length + 1];
        memcpy(m_source, source, length + 1);
        m_sourceRefs = new int(1);
    }
    m_dirty = true;
}

int ShaderPart::findDefine(const char* name) const {
    size_t length = strlen(name);
    for (size_t i = 0; i < m_defines.size(); ++i) {
        const char* d = m_defines[i].c_str();
        // A prefix match is not enough: looking for "FOG" must find "FOG", "FOG 1" and "FOG=1" but
        // not "FOGGY", so the character after the name decides.
        if (strncmp(d, name, length) == 0) {
            char c = d[length];
            if (c == 0 || isBlank(c) || c == '=') return (int)i;
        }
    }
    return -1;
}

void ShaderPart::removeDefine(const char* name) {
    int index = findDefine(name);
    if (index >= 0) {
        // The last define fills the gap, so the order changes: removing A from A, B, C leaves C,
        // B. The check avoids moving a string onto itself when the last one is removed.
        if ((size_t)index + 1 != m_defines.size()) m_defines[index] = std::move(m_defines.back());
        m_defines.pop_back();
    }
    m_dirty = true;
}

void ShaderPart::addDefine(const char* define) {
    // Replace a define of the same name whatever its value: two values for
    // one macro would not compile.
    std::string name(define, defineNameLength(define));
    removeDefine(name.c_str());
    m_defines.emplace_back(define);
    m_dirty = true;
}

void ShaderPart::setDefines(const char* list) {
    m_defines.clear();
    m_dirty = true;
    if (!list) return;
    const char* p = list;
    // "A, B=2;;C" gives "A", "B=2" and "C": spaces in front of a piece are dropped and empty
    // pieces skipped. Repeated names are not merged here, unlike in addDefine().
    while (*p) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ',' && *end != ';') ++end;
        if (end > p) m_defines.emplace_back(p, end - p);
        // Steps over a separator but stays on the terminating zero, which ends the outer loop.
        p = *end ? end + 1 : end;
    }
}

ShaderPart::Preprocessed ShaderPart::preprocess(const char* source) const {
    Preprocessed result;
    const char* version = findDirective(source, "#version");
    if (version) {
        // 8 is the length of "#version". The digits of "#version 330" build up as 3, 33, 330.
        const char* p = version + 8;
        while (isBlank(*p)) ++p;
        // More digits than any real version saturate instead of overflowing
        while (*p >= '0' && *p <= '9') result.version = saturatedInt((int64_t)result.version * 10 + (*p++ - '0'));
    }

    struct Section {
        size_t start;
        int stage;
        int line;
    };
    std::vector<Section> sections;
    int line = 0;
    const char* counted = source;
    for (const char* p = strstr(source, "#pragma"); p; p = strstr(p, "#pragma")) {
        const char* q = p + 7;
        if (!isBlank(*q)) {
            p = q;
            continue;
        }
        while (isBlank(*q)) ++q;
        for (int stage = 0; stage < 3; ++stage) {
            if (strncmp(q, stageNames[stage], strlen(stageNames[stage])) == 0) {
                // counted resumes where the previous section stopped, so the newlines are counted
                // in one pass over the source.
                for (; counted < q; ++counted) line += *counted == '\n';
                sections.push_back({size_t(p - source), stage, line});
                break;
            }
        }
        p = q;
    }

    if (!version && sections.empty()) return result;
    result.hasText = true;

    // The version is lifted into the header, so its line here becomes a comment
    // and the line count stays the same.
    std::string text(source);
    // The replacement is 8 characters long like "#version" itself, so the section offsets measured
    // in source also hold in text.
    if (version) text.replace(version - source, 8, "//  --  ");

    // Text ahead of the first section goes to every stage. When no section fits this part's stage,
    // it is all that remains.
    size_t commonEnd = sections.empty() ? text.size() : sections[0].start;
    result.text.reserve(text.size() + 16 * sections.size());
    result.text.append(text, 0, commonEnd);
    // Large enough for any int: 6 characters of "#line ", up to 11 for the number, a newline, two
    // slashes and the final zero make 21.
    char directive[32];
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].stage != m_stage) continue;
        size_t end = i + 1 < sections.size() ? sections[i + 1].start : text.size();
        snprintf(directive, sizeof(directive), "#line %d\n//", sections[i].line);
        result.text += directive;
        result.text.append(text, sections[i].start + 7, end - sections[i].start - 7);
    }
    return result;
}

std::string ShaderPart::buildHeader(int version) const {
    std::string header;
    // GLSL allows only blanks and comments before #version, so it has to come first. Version 0
    // means the source named none, and no line is written.
    if (version > 0) header += "#version " + std::to_string(version) + "\n";
    for (const std::string& define : m_defines) {
        header += "#define ";
        header += define;
        header += '\n';
    }
    // "NAME=value" defines NAME as value
    for (char& c : header)
        if (c == '=') c = ' ';
    // Lets text common to several stages test which one is being compiled. It is added after the
    // loop above, which rewrites every '=' in the header so far.
    if (m_stage >= 0 && m_stage < 3) header += stageDefines[m_stage];
    return header;
}

bool ShaderPart::compile() {
    // Cleared before anything can fail, so a broken source is not compiled again until it or a
    // define changes.
    m_dirty = false;
    m_compiled = 0;
    if (!m_source) return false;
    if (m_stage < 0 || m_stage > 2) return false;
    Preprocessed pre = preprocess(m_source);
    std::string header = buildHeader(pre.version);

    // The same GL object is reused for later compiles, so programs it is attached to need only a
    // relink.
    if (!m_shader) {
        m_shader = glCreateShader(stageTypes[m_stage]);
        if (!m_shader) return false;
    }
    // OpenGL joins the two strings itself; the null length array tells it that both end in a zero.
    // It copies them during the call, so the locals may go afterwards.
    const char* texts[2] = {header.c_str(), pre.hasText ? pre.text.c_str() : m_source};
    glShaderSource(m_shader, 2, texts, nullptr);
    glCompileShader(m_shader);
    glGetShaderiv(m_shader, GL_COMPILE_STATUS, &m_compiled);
    GL_CHECK_ERRORS();
    return m_compiled != 0;
}

// Returns the length without the final zero and always ends the text within size: a buffer of 10
// holds at most 9 characters.
int ShaderPart::getLog(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    if (m_shader) {
        int length = 0;
        glGetShaderInfoLog(m_shader, size, &length, buffer);
        return length < size ? length : size - 1;
    }
    static const char message[] = "Error: program not created\n";
    int length = (int)sizeof(message) - 1;
    if (length > size - 1) length = size - 1;
    memcpy(buffer, message, length);
    buffer[length] = 0;
    return length;
}

// ---------------------------------------------------------------------------
// Shader

Shader::~Shader() {
    // A later shader at the same address must not pass for the bound one
    if (s_current == this) s_current = nullptr;
}

void ShaderAndPartsDeleter::operator()(Shader* shader) const {
    if (!shader) return;
    // The temporary has no program, so its use() binds program 0 and leaves the current pointer on
    // s_null, not on the temporary.
    if (Shader::current() == shader) Shader().use();
    for (ShaderPart* part : shader->getParts()) delete part;
    delete shader;
}

// Attribute and output bindings live in the program object, which the clone does not have yet, so
// they must be made again before it is linked.
Shader* Shader::clone() const {
    Shader* shader = new Shader();
    for (ShaderPart* part : m_parts) shader->attach(new ShaderPart(*part));
    return shader;
}

void Shader::attach(ShaderPart* part) {
    m_parts.push_back(part);
    m_relink = true;
}

void Shader::addDefine(const char* define) {
    for (ShaderPart* part : m_parts) part->addDefine(define);
    m_relink = true;
}

void Shader::setDefines(const char* list) {
    for (ShaderPart* part : m_parts) part->setDefines(list);
    m_relink = true;
}

bool Shader::needsLink() const {
    if (m_relink) return true;
    if (!m_linked) return false;
    for (const ShaderPart* part : m_parts)
        if (part->isDirty()) return true;
    return false;
}

bool Shader::createProgram() {
    // Made on demand, because bindings need a program to be stored in before the first link.
    if (!m_program) m_program = glCreateProgram();
    GL_CHECK_ERRORS();
    return m_program != 0;
}

bool Shader::link() {
    m_linked = 0;
    m_relink = false;

    bool compiled = true;
    // The loop goes on after a failure so that getLog() can report the errors of all stages, not
    // just the first.
    for (ShaderPart* part : m_parts)
        if (part->isDirty() && !part->compile()) compiled = false;
    if (!compiled) return false;
    if (!createProgram()) return false;

    // Objects that parts no longer use (a part that was reassigned makes a new
    // one) must go, or the program links two shaders of one stage.
    int count = 0;
    // OpenGL is asked what is attached, so no list of earlier objects has to be kept here.
    glGetProgramiv(m_program, GL_ATTACHED_SHADERS, &count);
    std::vector<unsigned> attached(count > 0 ? count : 0);
    if (count > 0) glGetAttachedShaders(m_program, count, &count, attached.data());
    attached.resize(count > 0 ? count : 0);
    for (unsigned object : attached) {
        bool used = false;
        for (const ShaderPart* part : m_parts) used |= part->getShader() == object;
        if (!used) glDetachShader(m_program, object);
    }
    for (const ShaderPart* part : m_parts) {
        unsigned object = part->getShader();
        bool present = false;
        for (unsigned a : attached) present |= a == object;
        // Object 0 belongs to a part that never compiled. Recording each new object in attached
        // keeps a part listed twice from being attached twice, which OpenGL rejects.
        if (object && !present) {
            glAttachShader(m_program, object);
            attached.push_back(object);
        }
    }
    GL_CHECK_ERRORS();

    glLinkProgram(m_program);
    glGetProgramiv(m_program, GL_LINK_STATUS, &m_linked);
    GL_CHECK_ERRORS();
    return m_linked != 0;
}

// An unlinked shader unbinds whatever was in use, so drawing cannot go on with the previous
// program. Skipping the call for the current shader holds after a relink too, as a successful
// glLinkProgram installs the new code in a program already in use.
void Shader::use() {
    if (!isLinked()) {
        glUseProgram(0);
        s_current = &s_null;
    } else if (s_current != this) {
        glUseProgram(m_program);
        s_current = this;
    }
}

int Shader::getLog(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    if (isLinked()) return 0;
    int length = 0;
    for (const ShaderPart* part : m_parts) {
        // Only stages that failed add their log, one after another, and the program's log comes
        // last.
        if (part->isCompiled()) continue;
        // One byte is kept for the final zero; once the rest is full, further logs are dropped.
        if (length >= size - 1) break;
        length += part->getLog(buffer + length, size - length);
    }
    if (m_program && length < size - 1) {
        int written = 0;
        glGetProgramInfoLog(m_program, size - length, &written, buffer + length);
        length += written;
    }
    if (length > size - 1) length = size - 1;
    buffer[length] = 0;
    return length;
}

void Shader::bindAttribute(const char* name, int location) {
    if (!createProgram()) return;
    glBindAttribLocation(m_program, location, name);
    // The shader counts as unlinked until link() runs again, and use() binds program 0 in the
    // meantime.
    m_linked = 0;
    m_relink = true;
    GL_CHECK_ERRORS();
}

void Shader::bindOutput(const char* name, int index) {
    if (!createProgram()) return;
    glBindFragDataLocation(m_program, index, name);
    // Output locations only take effect at the next link
    m_linked = 0;
    m_relink = true;
    GL_CHECK_ERRORS();
}

void Shader::bindStandardAttributes() {
    // The position is the location: "vertex" is 0 and "weights" is 6, and vertex arrays must be
    // set up with the same numbers. A name the shader lacks does no harm.
    static const char* const attributes[] = {"vertex", "normal", "tangent", "texCoord", "colour", "indices", "weights"};
    for (int i = 0; i < 7; ++i) bindAttribute(attributes[i], i);
    bindOutput("buf0", 0);
    bindOutput("buf1", 1);
}

int Shader::getAttributeLocation(const char* name) const {
    return m_program ? glGetAttribLocation(m_program, name) : 0;
}

int Shader::getUniformLocation(const char* name) const {
    // -1 is also what OpenGL returns for an unknown uniform, and glUniform calls ignore that
    // location.
    return m_program ? glGetUniformLocation(m_program, name) : -1;
}

void Shader::enableAttribute(int index) { glEnableVertexAttribArray(index); }
void Shader::disableAttribute(int index) { glDisableVertexAttribArray(index); }

// Kind 2 keeps integers for integer shader inputs. The others arrive as floats: an unsigned byte
// of 255 becomes 1.0 with kind 1 and 255.0 with kind 0.
void Shader::setAttributePointer(int index, int size, int type, int stride, int kind, const void* pointer) {
    if (kind == 2)
        glVertexAttribIPointer(index, size, type, stride, pointer);
    else
        glVertexAttribPointer(index, size, type, kind == 1 ? GL_TRUE : GL_FALSE, stride, pointer);
}

// These act on the program in use, so use() has to come first. n counts array elements, not
// numbers: setUniform3fv with n = 2 reads six floats.
void Shader::setUniform1iv(int l, int n, const int* v) { glUniform1iv(l, n, v); }
void Shader::setUniform2iv(int l, int n, const int* v) { glUniform2iv(l, n, v); }
void Shader::setUniform3iv(int l, int n, const int* v) { glUniform3iv(l, n, v); }
void Shader::setUniform4iv(int l, int n, const int* v) { glUniform4iv(l, n, v); }
void Shader::setUniform1fv(int l, int n, const float* v) { glUniform1fv(l, n, v); }
void Shader::setUniform2fv(int l, int n, const float* v) { glUniform2fv(l, n, v); }
void Shader::setUniform3fv(int l, int n, const float* v) { glUniform3fv(l, n, v); }
void Shader::setUniform4fv(int l, int n, const float* v) { glUniform4fv(l, n, v); }
// GL_FALSE means the matrices are read column by column; the 3x4 form has three columns of four
// floats.
void Shader::setUniformMatrix2fv(int l, int n, const float* v) { glUniformMatrix2fv(l, n, GL_FALSE, v); }
void Shader::setUniformMatrix3fv(int l, int n, const float* v) { glUniformMatrix3fv(l, n, GL_FALSE, v); }
void Shader::setUniformMatrix4fv(int l, int n, const float* v) { glUniformMatrix4fv(l, n, GL_FALSE, v); }
void Shader::setUniformMatrix3x4fv(int l, int n, const float* v) { glUniformMatrix3x4fv(l, n, GL_FALSE, v); }

std::vector<Shader::Uniform> Shader::getActiveUniforms() const {
    std::vector<Uniform> uniforms;
    if (!m_program) return uniforms;
    int count = 0;
    glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &count);
    uniforms.resize(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        Uniform& u = uniforms[i];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        u.name[0] = 0;
        // Names longer than 31 characters are cut to fit the buffer. size is the array length, 1
        // for a plain uniform.
        glGetActiveUniform(m_program, i, sizeof(u.name), &length, &size, &type, u.name);
        u.type = (int)type;
        u.size = size;
    }
    GL_CHECK_ERRORS();
    return uniforms;
}

int Shader::getGLSLVersion() {
    static int version = -1;
    if (version < 0) {
        const char* text = (const char*)glGetString(GL_SHADING_LANGUAGE_VERSION);
        if (!text) return 0; // no context yet: ask again later
        version = 0;
        while (*text >= '0' && *text <= '9') version = version * 10 + (*text++ - '0');
    }
    return version;
}

Shader* Shader::create(const char* vertexSource, const char* fragmentSource, const char* defines) {
    if (!vertexSource || !fragmentSource) return nullptr;
    ShaderPart* vertex = new ShaderPart(ShaderPart::VERTEX, vertexSource);
    ShaderPart* fragment = new ShaderPart(ShaderPart::FRAGMENT, fragmentSource);
    if (defines) {
        vertex->setDefines(defines);
        fragment->setDefines(defines);
    }
    Shader* shader = new Shader();
    shader->attach(vertex);
    shader->attach(fragment);
    // Bound before the link, so that a single link is enough.
    shader->bindStandardAttributes();
    shader->link();
    if (!shader->isLinked()) {
        char log[2048];
        shader->getLog(log, sizeof(log));
        size_t length = strlen(log);
        // A newline is added only when the log does not end with one.
        printf("Error: Failed to compile internal shader:\n%s%s", log, length && log[length - 1] == '\n' ? "" : "\n");
    }
    return shader;
}

} // namespace base
