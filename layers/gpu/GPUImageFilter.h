#pragma once
// The single-program GPU filter: framebuffer, render pass, queued uniforms,
// rotation of texture coordinates, target notification and read-back.
#include "layers/gpu/GLProgram.h"
#include "layers/gpu/GPUImageOutput.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

/** Draws a full-frame quad with its program into its own texture and hands
    that texture to its targets. Made empty; initWithShaders (or a subclass's
    prepare) creates the output texture and program, the first input size
    the framebuffer. Between readPixels and releasePixels it is locked. */
class GPUImageFilter : public GPUImageOutput
{
public:
    using IntUniforms = std::vector<std::pair<std::string, int>>;
    using FloatUniforms = std::vector<std::pair<std::string, float>>;
    using PointUniforms = std::vector<std::pair<std::string, std::pair<float, float>>>;

    /** What one program draws with: the program, the framebuffer it renders
        into, its attribute and input-sampler look-ups and the uniforms queued
        for it. A one-pass filter holds one, a two-pass filter two. */
    struct Pass
    {
        std::shared_ptr<GLProgram> program;
        unsigned int framebuffer = 0;
        int positionAttribute = -1;
        int coordinateAttribute = -1;
        int samplerLocation = -1;
        IntUniforms ints;
        FloatUniforms floats;
        PointUniforms points;

        /** Looks up "position", "inputTextureCoordinate" and "inputImageTexture". */
        void lookUpLocations();
        /** True when there is a program and it is (or now gets) linked. */
        bool link();
        /** Sets the queued uniforms on the program (which must be in use). */
        void applyUniforms() const;
        /** Draws the quad strip and leaves no attribute array enabled. */
        void draw (const float* vertices, const float* textureCoordinates) const;
        /** Makes a framebuffer drawing into texture, allocated at size. */
        void createFramebuffer (unsigned int texture, GPUFrameSize size);
        void deleteFramebuffer();
    };

    GPUImageFilter() = default;
    ~GPUImageFilter() override;

    void processFrame() override;
    void attachInputTexture (unsigned int texture, int index) override;
    int nextInputIndex() override;
    void adoptInputSize (GPUFrameSize size, int index) override;
    void setRotationMode (int mode, int index) override;
    GPUFrameSize largestOutputSize() override;
    void finishProcessing() override;

    void releaseResources() override;
    void forceProcessingSize (GPUFrameSize size) override;
    void setProcessingSizeHint (GPUFrameSize size) override;
    const uint8_t* readPixels (int32_t& stride) override;
    void releasePixels() override;
    bool readPixelsIntoRows (uint8_t* pixels, int32_t width, int32_t height) override;

    /** Output texture, program (from the cache when use cache is set), the
        attribute and sampler look-ups. True when the program linked; a
        failed link leaves a filter that draws nothing useful. */
    virtual bool initWithShaders (const std::string& vertexSource, const std::string& fragmentSource);
    virtual bool initWithFragmentShader (const std::string& fragmentSource);
    virtual std::shared_ptr<GLProgram> obtainProgram (const std::string& vertexSource, const std::string& fragmentSource);
    virtual bool linkProgram();
    virtual void deleteProgram();
    virtual void bindAttributes();
    /** Called when the framebuffer is made for a size; for size uniforms. */
    virtual void setupForSize (GPUFrameSize size);
    virtual GPUFrameSize rotatedSize (GPUFrameSize size, int index);
    virtual GPUPoint rotatedPoint (GPUPoint point, int mode);
    virtual void inputSizeChanged();
    virtual GPUFrameSize framebufferSize();
    virtual void createFramebuffer (GPUFrameSize size);
    virtual void deleteFramebuffer();
    /** False, binding nothing, when the frame is empty or larger than the GPU
        takes; there is then nothing to draw into or read from. */
    virtual bool bindFramebuffer();
    virtual bool bindFramebufferForReading();
    virtual void adoptFramebuffer (unsigned int framebuffer, unsigned int texture, GPUFrameSize size);
    virtual void renderQuad (const float* vertices, const float* textureCoordinates, unsigned int texture);
    virtual void notifyTargets();
    virtual GPUFrameSize outputSize();
    virtual void setBackgroundColor (float red, float green, float blue, float alpha);
    virtual void queueIntUniform (const std::string& name, int value);
    virtual void queueFloatUniform (const std::string& name, float value);
    virtual void queuePointUniform (const std::string& name, float x, float y);
    virtual void applyQueuedUniforms();

    /** The quad's four vertices (x, y), a triangle strip. */
    static const float* quadVertices();
    /** The four texture coordinates of a rotation mode (mode 0 for any value
        outside 1..5). */
    static const float* textureCoordinatesFor (int mode);
    /** The rotation table: the input point sampled for output point p. */
    static GPUPoint rotatePoint (GPUPoint p, int mode);
    /** Modes 1, 2 and 5 swap width and height. */
    static bool rotationSwapsSides (int mode);

    void setUseCache (bool shouldUse) { useCache = shouldUse; }
    void setCheckSource (bool shouldCheck) { checkSource = shouldCheck; }
    void setName (const std::string& newName) { name = newName; }
    const std::string& getName() const { return name; }
    bool usesCache() const { return useCache; }
    bool isLocked() const { return locked; }
    int getRotationMode() const { return rotationMode; }
    unsigned int getInputTexture() const { return inputTexture; }
    unsigned int getFramebuffer() const { return firstPass.framebuffer; }
    GLProgram* getProgram() const { return firstPass.program.get(); }

    const IntUniforms& getQueuedIntUniforms() const { return firstPass.ints; }
    const FloatUniforms& getQueuedFloatUniforms() const { return firstPass.floats; }
    const PointUniforms& getQueuedPointUniforms() const { return firstPass.points; }

protected:
    /** A name occurs once per list; setting it again moves it to the end. */
    template <typename List, typename Value>
    static void setQueued (List& list, const std::string& key, Value value)
    {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->first == key)
            {
                list.erase (it);
                break;
            }

        list.emplace_back (key, value);
    }

    /** The cache key: the name, or the plain class name when it is empty. */
    const std::string& cacheKey();
    std::shared_ptr<GLProgram> obtainCachedProgram (const std::string& key, const std::string& vertexSource,
                                                    const std::string& fragmentSource);
    /** The start of every quad render: program, uniforms, cleared framebuffer and
        the first input on unit 2; false when this filter cannot render now. */
    bool beginQuad (unsigned int texture);
    /** Draws the strip with the program's two attribute arrays. */
    static void drawQuad (int positionAttribute, const float* vertices,
                          int coordinateAttribute, const float* textureCoordinates);

    unsigned int inputTexture = 0;
    Pass firstPass;
    float backgroundColour[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    int rotationMode = 0;
    bool locked = false;
    bool useCache = false;
    std::string name;
    bool checkSource = false;
};
