#pragma once
// One compiled and linked GLSL program of the shared GPU context.
#include <string>
#include <vector>

/** Compiles a vertex and a fragment source written in GLSL ES style for the
    desktop context. Attribute indices are fixed by addAttribute before link.
    Failures are not reported; an unlinked program simply draws nothing. */
class GLProgram
{
public:
    GLProgram (const std::string& vertexSource, const std::string& fragmentSource);
    virtual ~GLProgram();

    /** Binds the name to the next attribute index; nothing when listed. */
    void addAttribute (const std::string& name);

    /** The name's position in the attribute list, -1 when absent. */
    int attributeIndex (const std::string& name) const;

    /** The uniform's location, asked anew on every call. */
    int uniformIndex (const std::string& name) const;

    bool link();
    void use();

    std::string vertexShaderLog() const;
    std::string fragmentShaderLog() const;
    std::string programLog() const;

    bool isLinked() const { return linked; }
    unsigned int programId() const { return program; }

private:
    std::vector<std::string> attributes;
    unsigned int program = 0;
    unsigned int vertexShader = 0;
    unsigned int fragmentShader = 0;
    bool linked = false;

    GLProgram (const GLProgram&) = delete;
    GLProgram& operator= (const GLProgram&) = delete;
};
