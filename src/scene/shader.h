#pragma once

#include <memory>
#include <string>
#include <vector>

namespace base {

// One shader stage: a source text shared between copies by reference count,
// plus defines. A source file may hold several stages in sections opened by
// "#pragma vertex_shader", "#pragma fragment_shader" or "#pragma geometry_shader";
// compiling keeps the common text and the sections of this part's stage.
class ShaderPart {
public:
    enum Stage { VERTEX = 0, FRAGMENT = 1, GEOMETRY = 2 };

    // What preprocessing makes of a source for one stage. Without a "#version"
    // and without sections the source is compiled as it is (hasText false).
    struct Preprocessed {
        int version = 0;
        bool hasText = false;
        std::string text;
    };

    explicit ShaderPart(int stage, const char* source = nullptr, const char* defines = nullptr);
    ShaderPart(const ShaderPart& other);
    ShaderPart(ShaderPart&& other) noexcept;
    ShaderPart& operator=(const ShaderPart& other);
    ShaderPart& operator=(ShaderPart&& other) noexcept;
    ~ShaderPart();

    void setSource(const char* source);
    void addDefine(const char* define);
    void removeDefine(const char* name);
    int findDefine(const char* name) const;
    bool hasDefine(const char* name) const { return findDefine(name) >= 0; }
    // Replaces all defines with the pieces of a list separated by ',' or ';'
    void setDefines(const char* list);

    bool compile();
    Preprocessed preprocess(const char* source) const;
    // The text put in front of the source: version, defines and the stage define
    std::string buildHeader(int version) const;
    int getLog(char* buffer, int size) const;

    int getStage() const { return m_stage; }
    unsigned getShader() const { return m_shader; }
    bool isCompiled() const { return m_compiled != 0; }
    bool isDirty() const { return m_dirty; }
    const char* getSource() const { return m_source; }
    int getDefineCount() const { return (int)m_defines.size(); }
    const char* getDefine(int index) const { return m_defines[index].c_str(); }

private:
    void releaseSource();

    int m_stage;
    unsigned m_shader = 0;
    int m_compiled = 0;
    bool m_dirty = false;
    char* m_source = nullptr;
    int* m_sourceRefs = nullptr;
    std::vector<std::string> m_defines;
};

// An OpenGL program linked from shader parts, which it does not own.
class Shader {
public:
    struct Uniform {
        char name[32];
        int type;
        int size;
    };

    Shader() = default;
    Shader(const Shader&) = default;
    Shader(Shader&&) noexcept = default;
    Shader& operator=(const Shader&) = default;
    Shader& operator=(Shader&&) noexcept = default;
    ~Shader();

    // A new shader over new copies of this shader's parts; the caller owns all of them
    Shader* clone() const;
    void attach(ShaderPart* part);
    void addDefine(const char* define);
    void setDefines(const char* list);
    const std::vector<ShaderPart*>& getParts() const { return m_parts; }

    bool needsLink() const;
    bool isLinked() const { return m_linked && m_program; }
    bool link();
    void use();
    static Shader* current() { return s_current; }
    int getLog(char* buffer, int size) const;
    unsigned getProgram() const { return m_program; }

    void bindAttribute(const char* name, int location);
    void bindOutput(const char* name, int index);
    void bindStandardAttributes();
    int getAttributeLocation(const char* name) const;
    int getUniformLocation(const char* name) const;

    static void enableAttribute(int index);
    static void disableAttribute(int index);
    // kind 0 float, 1 normalised, 2 integer
    static void setAttributePointer(int index, int size, int type, int stride, int kind, const void* pointer);

    static void setUniform1iv(int location, int count, const int* values);
    static void setUniform2iv(int location, int count, const int* values);
    static void setUniform3iv(int location, int count, const int* values);
    static void setUniform4iv(int location, int count, const int* values);
    static void setUniform1fv(int location, int count, const float* values);
    static void setUniform2fv(int location, int count, const float* values);
    static void setUniform3fv(int location, int count, const float* values);
    static void setUniform4fv(int location, int count, const float* values);
    static void setUniformMatrix2fv(int location, int count, const float* values);
    static void setUniformMatrix3fv(int location, int count, const float* values);
    static void setUniformMatrix4fv(int location, int count, const float* values);
    static void setUniformMatrix3x4fv(int location, int count, const float* values);

    std::vector<Uniform> getActiveUniforms() const;
    static int getGLSLVersion();

    // A linked program of a vertex and a fragment part made from built-in sources.
    // Returned even when it failed to link; the caller owns it and its parts.
    static Shader* create(const char* vertexSource, const char* fragmentSource, const char* defines = nullptr);

private:
    bool createProgram();

    std::vector<ShaderPart*> m_parts;
    unsigned m_program = 0;
    int m_linked = 0;
    bool m_relink = false;

    static Shader* s_current;
    static Shader s_null;
};

// Deletes a shader together with the parts attached to it, for the shaders of
// create() and clone(), whose parts belong to nobody else. A bound shader is
// unbound first.
struct ShaderAndPartsDeleter {
    void operator()(Shader* shader) const;
};
using OwningShader = std::unique_ptr<Shader, ShaderAndPartsDeleter>;

} // namespace base
