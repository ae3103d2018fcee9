/*
 * Builds a GLSL program in a fixed order: the constructor compiles and attaches both shaders,
 * addAttribute reserves attribute slots, link makes those slots take effect, and use makes the
 * program current. Every step that talks to GL, the destructor included, needs the owning context
 * to be current. A compile error first shows as false from link, which then keeps the shaders so
 * that their logs can still be read.
 */
#include "layers/gpu/GLProgram.h"

#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUShaderText.h"

#include <algorithm>

namespace
{
GLuint compileShader (GLenum type, const std::string& source)
{
    // The pointer below borrows this string's buffer, so the string has to live until
    // glShaderSource has copied it.
    const std::string text = sx::gpu::rewriteForDesktop (source);
    const char* pointer = text.c_str();

    GLuint shader = glCreateShader (type);
    glShaderSource (shader, 1, &pointer, nullptr);
    glCompileShader (shader);

    // A failed compile shows as a failed link; the log stays with the shader
    // for anyone who asks through the log accessors.
    return shader;
}

std::string shaderLog (GLuint shader)
{
    if (shader == 0)
        return {};

    GLint length = 0;
    glGetShaderiv (shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};

    // The queried length counts the terminating null but written does not, so the resize below
    // trims it: length 6 becomes a 5-character log.
    std::string log ((size_t) length, '\0');
    GLsizei written = 0;
    glGetShaderInfoLog (shader, length, &written, log.data());
    log.resize ((size_t) std::max<GLsizei> (written, 0));
    return log;
}
} // namespace

GLProgram::GLProgram (const std::string& vertexSource, const std::string& fragmentSource)
{
    program = glCreateProgram();
    vertexShader = compileShader (GL_VERTEX_SHADER, vertexSource);
    fragmentShader = compileShader (GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader (program, vertexShader);
    glAttachShader (program, fragmentShader);
}

GLProgram::~GLProgram()
{
    if (vertexShader != 0)
        glDeleteShader (vertexShader);
    if (fragmentShader != 0)
        glDeleteShader (fragmentShader);

    // GL only flags a program for deletion while it is current, so it is unbound first. This
    // unbinds whichever program is current, not just this one.
    glUseProgram (0);
    if (program != 0)
        glDeleteProgram (program);
}

void GLProgram::addAttribute (const std::string& name)
{
    if (attributeIndex (name) >= 0)
        return;

    // The list position is the GL index: the first name gets 0, the second 1. A binding made after
    // link has no effect until the program is linked again.
    attributes.push_back (name);
    glBindAttribLocation (program, (GLuint) (attributes.size() - 1), name.c_str());
}

int GLProgram::attributeIndex (const std::string& name) const
{
    auto it = std::find (attributes.begin(), attributes.end(), name);
    return it == attributes.end() ? -1 : (int) (it - attributes.begin());
}

int GLProgram::uniformIndex (const std::string& name) const
{
    return glGetUniformLocation (program, name.c_str());
}

bool GLProgram::link()
{
    glLinkProgram (program);

    GLint status = GL_FALSE;
    glGetProgramiv (program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE)
        return false;

    // The shaders are still attached, so GL frees them together with the program. Zeroing the ids
    // keeps the destructor from deleting them twice and makes the shader logs empty from here on.
    glDeleteShader (vertexShader);
    glDeleteShader (fragmentShader);
    vertexShader = 0;
    fragmentShader = 0;
    linked = true;
    return true;
}

void GLProgram::use()
{
    glUseProgram (program);
}

std::string GLProgram::vertexShaderLog() const   { return shaderLog (vertexShader); }
std::string GLProgram::fragmentShaderLog() const { return shaderLog (fragmentShader); }

std::string GLProgram::programLog() const
{
    GLint length = 0;
    glGetProgramiv (program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};

    std::string log ((size_t) length, '\0');
    GLsizei written = 0;
    glGetProgramInfoLog (program, length, &written, log.data());
    log.resize ((size_t) std::max<GLsizei> (written, 0));
    return log;
}
