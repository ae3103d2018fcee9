/*
 * Renders an input texture through a shader program into an output texture and then runs the
 * attached targets. processFrame draws the quad, waits for GL and calls notifyTargets, which hands
 * over the output size before running a target. bindFramebuffer makes the framebuffer when it is
 * first needed, and a changed input size drops and remakes it. Read-back through readPixels uses
 * one buffer shared by the whole process; while it is held the filter is locked against draws and
 * new input sizes, so a successful readPixels has to be followed by releasePixels.
 */
#include "layers/gpu/GPUImageFilter.h"

#include "core/SxClassName.h"
#include "layers/gpu/GLHeaders.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPUShaderText.h"
#include "layers/gpu/ProgramCache.h"

#include <cstring>
#include <new>

namespace
{
// Clip-space corners in strip order: bottom left, bottom right, top left, top right.
// RotationTables lists its corners in the same order, so vertex i belongs with coordinate pair i.
const float quadVertexData[8] = { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f };

// Texture coordinates of the six modes, worked out once so that a draw needs only a pointer that
// stays valid. In mode 1 the corners (0,0), (1,0), (0,1), (1,1) become (1,0), (1,1), (0,0), (0,1).
struct RotationTables
{
    float coordinates[6][8];

    RotationTables()
    {
        const GPUPoint unrotated[4] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
        for (int mode = 0; mode < 6; ++mode)
            for (int i = 0; i < 4; ++i)
            {
                const auto p = GPUImageFilter::rotatePoint (unrotated[i], mode);
                coordinates[mode][i * 2] = p.x;
                coordinates[mode][i * 2 + 1] = p.y;
            }
    }
};

// The one read-back buffer of the process; only one read-back may be held,
// which the render lock makes true for the runners.
struct ReadBackSlot
{
    std::unique_ptr<uint8_t[]> bytes;
    // Null while the buffer is free. It is only compared by address, never dereferenced.
    const GPUImageOutput* holder = nullptr;
};

ReadBackSlot& readBackSlot()
{
    static ReadBackSlot slot;
    return slot;
}
} // namespace

GPUImageFilter::~GPUImageFilter()
{
    // A filter destroyed while it holds the buffer would otherwise leave the slot taken, and
    // readPixels would return null for every filter from then on.
    if (readBackSlot().holder == this)
    {
        readBackSlot().bytes.reset();
        readBackSlot().holder = nullptr;
    }
}

//==============================================================================
const float* GPUImageFilter::quadVertices()
{
    return quadVertexData;
}

// Modes 1 and 2 are quarter turns that undo each other, 3 flips y, 4 flips x and 5 swaps the axes.
// The point (0.25, 0) becomes (1, 0.25) in mode 1 and (0, 0.75) in mode 2.
GPUPoint GPUImageFilter::rotatePoint (GPUPoint p, int mode)
{
    switch (mode)
    {
        case 1:  return { 1.0f - p.y, p.x };
        case 2:  return { p.y, 1.0f - p.x };
        case 3:  return { p.x, 1.0f - p.y };
        case 4:  return { 1.0f - p.x, p.y };
        case 5:  return { p.y, p.x };
        default: return p;
    }
}

bool GPUImageFilter::rotationSwapsSides (int mode)
{
    return mode == 1 || mode == 2 || mode == 5;
}

const float* GPUImageFilter::textureCoordinatesFor (int mode)
{
    static const RotationTables tables;
    return tables.coordinates[mode >= 1 && mode <= 5 ? mode : 0];
}

//==============================================================================
void GPUImageFilter::processFrame()
{
    renderQuad (quadVertices(), textureCoordinatesFor (rotationMode), inputTexture);

    // Waits for the draw to complete, so the output texture is finished before a target samples
    // it.
    if (makeSharedGLContextCurrent())
        glFinish();

    notifyTargets();
}

void GPUImageFilter::attachInputTexture (unsigned int texture, int)
{
    inputTexture = texture;
}

int GPUImageFilter::nextInputIndex()
{
    return 0;
}

void GPUImageFilter::adoptInputSize (GPUFrameSize size, int)
{
    // A new size replaces the framebuffer, which must not happen while its pixels are held. The
    // equality test keeps a steady stream of frames from reallocating the texture each time.
    if (locked || size == frameSize)
        return;

    // Stored before the call below, because the framebuffer is rebuilt from framebufferSize, which
    // returns this value.
    frameSize = size;
    inputSizeChanged();
}

void GPUImageFilter::setRotationMode (int mode, int)
{
    rotationMode = mode;
}

GPUFrameSize GPUImageFilter::largestOutputSize()
{
    return {};
}

void GPUImageFilter::finishProcessing()
{
    // Iterates over a copy, so a target that attaches or detaches during the call cannot
    // invalidate the loop.
    const auto receivers = targets;
    for (auto* target : receivers)
        target->finishProcessing();
}

void GPUImageFilter::releaseResources()
{
    // Targets are let go first, so none stays attached to a filter whose texture is being deleted.
    detachAllTargets();
    deleteOutputTexture();
    deleteFramebuffer();
    deleteProgram();
}

void GPUImageFilter::forceProcessingSize (GPUFrameSize size)
{
    // Only 0 x 0 switches forcing off, and frameSize then keeps its last value.
    if (size.width == 0.0f && size.height == 0.0f)
    {
        forced = false;
        return;
    }

    forced = true;
    frameSize = size;
}

void GPUImageFilter::setProcessingSizeHint (GPUFrameSize size)
{
    if (size.width == 0.0f && size.height == 0.0f)
    {
        forced = false;
        return;
    }

    forced = true;
    // Unlike forceProcessingSize, this records the size separately and leaves frameSize untouched.
    forcedSize = size;
}

//==============================================================================
const uint8_t* GPUImageFilter::readPixels (int32_t& stride)
{
    // Set before the early returns, so a null result comes with a stride of 0.
    stride = 0;

    auto& slot = readBackSlot();
    if (slot.holder != nullptr)
        return nullptr; // the previous read-back is still held

    if (! makeSharedGLContextCurrent() || ! bindFramebufferForReading())
        return nullptr;

    const auto size = framebufferSize();
    const int32_t w = size.glWidth(), h = size.glHeight();
    // Widened before multiplying: 30000 x 20000 x 4 is 2400000000, which no longer fits an
    // int32_t.
    const size_t byteCount = (size_t) w * (size_t) h * 4u;

    // With nothrow a failed allocation gives null instead of an exception, and the trailing
    // parentheses zero the bytes.
    slot.bytes.reset (new (std::nothrow) uint8_t[byteCount]());
    if (slot.bytes == nullptr)
        return nullptr;

    // RGBA rows are already multiples of four bytes, so this alignment adds no padding and the
    // stride is exactly w * 4; three pixels take 12 bytes.
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, slot.bytes.get());

    // Claimed only after the read, so the failed attempts above leave the slot free for another
    // filter.
    slot.holder = this;
    locked = true;
    stride = w * 4;
    return slot.bytes.get();
}

// Frees the buffer only for the filter holding it, so a call on another filter cannot take the
// pixels away from their reader. The pointer returned by readPixels is invalid afterwards. The
// lock is lifted in either case.
void GPUImageFilter::releasePixels()
{
    auto& slot = readBackSlot();
    if (slot.holder == this)
    {
        slot.bytes.reset();
        slot.holder = nullptr;
    }

    locked = false;
}

// Writes straight into the caller's memory and leaves the shared slot alone, so it works while
// another filter holds a read-back. The memory must take width * height * 4 bytes without gaps
// between rows: 20000 bytes for 100 x 50.
bool GPUImageFilter::readPixelsIntoRows (uint8_t* pixels, int32_t width, int32_t height)
{
    const auto size = framebufferSize();

    // Another size would make glReadPixels write past the caller's rows.
    if (pixels == nullptr || size.isEmpty() || width != size.glWidth() || height != size.glHeight())
        return false;

    if (! makeSharedGLContextCurrent() || ! bindFramebufferForReading())
        return false;

    locked = true;
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    locked = false;
    return true;
}

//==============================================================================
bool GPUImageFilter::initWithShaders (const std::string& vertexSource, const std::string& fragmentSource)
{
    if (outputTexture == 0)
        createOutputTexture();

    locked = false;
    rotationMode = 0;
    setBackgroundColor (0.0f, 0.0f, 0.0f, 0.0f);

    if (! makeSharedGLContextCurrent())
        return false;

    auto& program = firstPass.program;
    program = obtainProgram (vertexSource, fragmentSource);
    if (program == nullptr)
        return false;

    // A program from the cache may be linked already. Otherwise the attributes are registered
    // before linking, since GL fixes attribute locations at link time.
    if (! program->isLinked())
    {
        bindAttributes();
        if (! linkProgram())
        {
            // Not reported anywhere by design; kept readable for a debugger.
            const auto logs = program->programLog() + program->vertexShaderLog() + program->fragmentShaderLog();
            (void) logs;
        }
    }

    // Locations exist only in a linked program, so the look-ups wait until linking has been tried.
    firstPass.lookUpLocations();
    program->use();
    return program->isLinked();
}

bool GPUImageFilter::initWithFragmentShader (const std::string& fragmentSource)
{
    return initWithShaders (sx::gpu::defaultVertexShader(), fragmentSource);
}

// The class name is stored on first use, so unnamed instances of one class share a key, and
// getName returns that name from then on. A setName call must come before the program is obtained
// to affect which cache entry is used.
const std::string& GPUImageFilter::cacheKey()
{
    if (name.empty())
        name = sx::classNameOf (*this).toStdString();
    return name;
}

// With checkSource off the key alone decides, so filters of the same name share the stored program
// whatever source text they pass.
std::shared_ptr<GLProgram> GPUImageFilter::obtainCachedProgram (const std::string& key, const std::string& vertexSource,
                                                                const std::string& fragmentSource)
{
    auto& cache = ProgramCache::getInstance();

    // Keyed by name and source when the source is checked, so a filter with
    // other generated text gets its own entry instead of deleting a program
    // that another filter may still be drawing with.
    auto found = checkSource ? cache.find (key, fragmentSource, vertexSource) : cache.find (key);
    if (found != nullptr)
    {
        found->use();
        return found;
    }

    // Enters the cache before it is linked; initWithShaders links it, and later filters with the
    // same key receive that same object.
    auto made = std::make_shared<GLProgram> (vertexSource, fragmentSource);
    cache.addEntry (made, key, fragmentSource, vertexSource);
    return made;
}

std::shared_ptr<GLProgram> GPUImageFilter::obtainProgram (const std::string& vertexSource, const std::string& fragmentSource)
{
    const auto& key = cacheKey();

    if (useCache)
        return obtainCachedProgram (key, vertexSource, fragmentSource);

    return std::make_shared<GLProgram> (vertexSource, fragmentSource);
}

bool GPUImageFilter::linkProgram()
{
    return firstPass.link();
}

void GPUImageFilter::deleteProgram()
{
    if (firstPass.program == nullptr)
        return;

    // A cached program stays with the cache; an own one is deleted right
    // here, so its GL object goes while the context is current.
    makeSharedGLContextCurrent();
    firstPass.program.reset();
}

void GPUImageFilter::bindAttributes()
{
    firstPass.program->addAttribute ("position");
    firstPass.program->addAttribute ("inputTextureCoordinate");
}

void GPUImageFilter::setupForSize (GPUFrameSize) {}

// Goes by the filter's own rotation mode and ignores the index. A 640 x 480 input becomes 480 x
// 640 in mode 1 and stays as it is in mode 3.
GPUFrameSize GPUImageFilter::rotatedSize (GPUFrameSize size, int)
{
    if (rotationSwapsSides (rotationMode))
        return { size.height, size.width };
    return size;
}

GPUPoint GPUImageFilter::rotatedPoint (GPUPoint point, int mode)
{
    return rotatePoint (point, mode);
}

void GPUImageFilter::inputSizeChanged()
{
    // Has to come first: bindFramebuffer makes a framebuffer only when there is none, and would
    // otherwise bind the one of the old size again.
    deleteFramebuffer();
    bindFramebuffer();
}

GPUFrameSize GPUImageFilter::framebufferSize()
{
    return frameSize;
}

void GPUImageFilter::createFramebuffer (GPUFrameSize size)
{
    if (outputTexture == 0)
        createOutputTexture();

    firstPass.createFramebuffer (outputTexture, size);
}

void GPUImageFilter::deleteFramebuffer()
{
    firstPass.deleteFramebuffer();
}

bool GPUImageFilter::bindFramebuffer()
{
    const auto size = framebufferSize();
    if (size.isEmpty())
        return false;

    // Larger than the GPU takes: the texture would not allocate and the
    // read-back would return garbage sized for the request.
    const auto limit = getReportedMaxTextureSize();
    // A limit of zero or less refuses every size. With a limit of 4096, a 5000 x 100 frame is
    // refused for its width alone.
    if (limit <= 0 || size.glWidth() > limit || size.glHeight() > limit)
        return false;

    if (! makeSharedGLContextCurrent())
        return false;

    // setupForSize runs only along with a new framebuffer, so size uniforms are set once per
    // allocation and not for each draw.
    if (firstPass.framebuffer == 0)
    {
        createFramebuffer (size);
        setupForSize (size);
    }

    // Binding and viewport belong to the context, where other filters change them, so both are set
    // on each successful call.
    glBindFramebuffer (GL_FRAMEBUFFER, firstPass.framebuffer);
    glViewport (0, 0, size.glWidth(), size.glHeight());
    return true;
}

bool GPUImageFilter::bindFramebufferForReading()
{
    return bindFramebuffer();
}

// Replaces the stored names without any GL call. A nonzero framebuffer keeps bindFramebuffer from
// making its own, and deleteFramebuffer later deletes the adopted one.
void GPUImageFilter::adoptFramebuffer (unsigned int newFramebuffer, unsigned int texture, GPUFrameSize size)
{
    firstPass.framebuffer = newFramebuffer;
    outputTexture = texture;
    frameSize = size;
}

//==============================================================================
void GPUImageFilter::drawQuad (int positionIndex, const float* vertices, int coordinateIndex, const float* coordinates)
{
    // A negative index stands for an attribute that was not found; cast to GLuint, -1 would become
    // 4294967295.
    if (positionIndex >= 0)
    {
        glEnableVertexAttribArray ((GLuint) positionIndex);
        glVertexAttribPointer ((GLuint) positionIndex, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    }
    if (coordinateIndex >= 0)
    {
        glEnableVertexAttribArray ((GLuint) coordinateIndex);
        glVertexAttribPointer ((GLuint) coordinateIndex, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    }

    // GL reads the client arrays during this call, so they need not outlive it. Four strip
    // vertices make two triangles.
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
}

bool GPUImageFilter::beginQuad (unsigned int texture)
{
    if (locked || firstPass.program == nullptr)
        return false;

    if (! makeSharedGLContextCurrent() || ! bindFramebuffer())
        return false;

    // The uniform calls that follow act on the current program, so it is selected before the
    // queued values are sent.
    firstPass.program->use();
    applyQueuedUniforms();

    glClearColor (backgroundColour[0], backgroundColour[1], backgroundColour[2], backgroundColour[3]);
    glClear (GL_COLOR_BUFFER_BIT);

    // The sampler receives the unit number 2, not the texture's name. Pass::createFramebuffer
    // binds on unit 1, so allocating an output leaves this binding alone.
    glActiveTexture (GL_TEXTURE2);
    glBindTexture (GL_TEXTURE_2D, texture);
    glUniform1i (firstPass.samplerLocation, 2);
    return true;
}

void GPUImageFilter::renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture)
{
    if (! beginQuad (texture))
        return;

    firstPass.draw (vertices, textureCoordinates);
}

void GPUImageFilter::notifyTargets()
{
    // Both lists are copied together, so receivers[i] still matches indices[i] if a target
    // attaches or detaches while it runs.
    const auto receivers = targets;
    const auto indices = targetIndices;
    const auto size = outputSize();

    for (size_t i = 0; i < receivers.size(); ++i)
    {
        if (receivers[i] == excludedTarget)
            continue;

        // The size goes first, so the target can fit its framebuffer before it draws.
        receivers[i]->adoptInputSize (size, indices[i]);
        receivers[i]->processFrame();
    }
}

GPUFrameSize GPUImageFilter::outputSize()
{
    return frameSize;
}

void GPUImageFilter::setBackgroundColor (float red, float green, float blue, float alpha)
{
    backgroundColour[0] = red;
    backgroundColour[1] = green;
    backgroundColour[2] = blue;
    backgroundColour[3] = alpha;
}

// The queue calls only store values and touch no GL state, so they work before a program exists or
// a context is current.
void GPUImageFilter::queueIntUniform (const std::string& key, int value)          { setQueued (firstPass.ints, key, value); }
void GPUImageFilter::queueFloatUniform (const std::string& key, float value)      { setQueued (firstPass.floats, key, value); }
void GPUImageFilter::queuePointUniform (const std::string& key, float x, float y) { setQueued (firstPass.points, key, std::make_pair (x, y)); }

void GPUImageFilter::applyQueuedUniforms()
{
    firstPass.applyUniforms();
}

//==============================================================================
void GPUImageFilter::Pass::lookUpLocations()
{
    positionAttribute = program->attributeIndex ("position");
    coordinateAttribute = program->attributeIndex ("inputTextureCoordinate");
    samplerLocation = program->uniformIndex ("inputImageTexture");
}

bool GPUImageFilter::Pass::link()
{
    if (program == nullptr)
        return false;
    // A linked program is left alone: linking again would reset its uniforms to 0 and could move
    // locations that other filters have looked up.
    return program->isLinked() || program->link();
}

// Entries stay in the lists and are sent again for each draw. A cached program may be shared, and
// another filter may have set different values on it in between.
void GPUImageFilter::Pass::applyUniforms() const
{
    if (program == nullptr)
        return;

    for (const auto& [key, value] : ints)
        glUniform1i (program->uniformIndex (key), value);

    for (const auto& [key, value] : floats)
        glUniform1f (program->uniformIndex (key), value);

    for (const auto& [key, value] : points)
    {
        const GLfloat pair[2] = { value.first, value.second };
        glUniform2fv (program->uniformIndex (key), 1, pair);
    }
}

void GPUImageFilter::Pass::draw (const float* vertices, const float* textureCoordinates) const
{
    drawQuad (positionAttribute, vertices, coordinateAttribute, textureCoordinates);

    // Client arrays point at memory of this call; leave none enabled for the next program.
    for (int attribute : { positionAttribute, coordinateAttribute })
        if (attribute >= 0)
            glDisableVertexAttribArray ((GLuint) attribute);
}

void GPUImageFilter::Pass::createFramebuffer (unsigned int texture, GPUFrameSize size)
{
    glActiveTexture (GL_TEXTURE1);
    GLuint made = 0;
    glGenFramebuffers (1, &made);
    framebuffer = made;
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);

    glBindTexture (GL_TEXTURE_2D, texture);
    // The null pointer reserves storage without filling it; the contents are undefined until
    // beginQuad clears them.
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, size.glWidth(), size.glHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glCheckFramebufferStatus (GL_FRAMEBUFFER);
    glBindTexture (GL_TEXTURE_2D, 0);
}

void GPUImageFilter::Pass::deleteFramebuffer()
{
    if (framebuffer == 0)
        return;

    if (makeSharedGLContextCurrent())
    {
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        GLuint gone = framebuffer;
        glDeleteFramebuffers (1, &gone);
    }

    // Zero is what makes the next bindFramebuffer create a new one.
    framebuffer = 0;
}
