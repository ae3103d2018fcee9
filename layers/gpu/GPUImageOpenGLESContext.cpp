/*
 * Shares one offscreen context between threads and counts its uses. An optional worker asks for
 * the GPU's limits early, and makeSharedGLContextCurrent waits for that worker before touching the
 * context. The texture limit is cached after the first successful query, so later calls need no
 * context.
 */
#include "layers/gpu/GPUImageOpenGLESContext.h"

#include "layers/gpu/GLHeaders.h"
#include "platform/OffscreenGL.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

namespace
{
GPUImageOpenGLESContext* instance = nullptr;
// -1 means not asked yet; 0 is a valid cached answer.
std::atomic<int32_t> reportedMaxTextureSize { -1 };

std::mutex probeLock;
std::shared_future<void> probe;
std::atomic<bool> probeRunning { false };
// Lets the worker pass waitForGLProbe, where it would otherwise wait for itself.
thread_local bool onProbeThread = false;
} // namespace

void startGLProbe()
{
    const std::lock_guard<std::mutex> guard (probeLock);
    if (probe.valid())
        return;
    // Set before the worker starts, so a caller arriving in between already sees a probe to wait
    // for.
    probeRunning = true;
    probe = std::async (std::launch::async, [] {
                onProbeThread = true;
                getReportedMaxTextureSize();
                sx::OffscreenGL::rendererName();
                probeRunning = false;
            }).share();
}

void waitForGLProbe()
{
    if (! probeRunning.load() || onProbeThread)
        return;
    std::shared_future<void> running;
    {
        // startGLProbe holds this lock until the future is assigned, so the copy is valid here.
        // The wait itself runs without the lock.
        const std::lock_guard<std::mutex> guard (probeLock);
        running = probe;
    }
    if (running.valid())
        running.wait();
}

bool isGLProbeRunning()
{
    return probeRunning.load();
}

GPUImageOpenGLESContext& sharedGLContextInstance()
{
    // Deliberately never deleted: the spec'd lifetime is the process.
    if (instance == nullptr)
        instance = new GPUImageOpenGLESContext();
    return *instance;
}

GPUImageOpenGLESContext::~GPUImageOpenGLESContext()
{
    sx::OffscreenGL::release();
    hasContext = false;
}

GPUImageOpenGLESContext* GPUImageOpenGLESContext::getInstance()
{
    return instance;
}

bool makeSharedGLContextCurrent()
{
    waitForGLProbe();
    auto& holder = sharedGLContextInstance();
    // Counted even when making the context current fails, so callers must balance failures as
    // well.
    ++holder.useCount;
    holder.hasContext = sx::OffscreenGL::makeCurrent();
    return holder.hasContext;
}

void releaseSharedGLContext()
{
    // Making the context current adds a use, so a release without an instance ends at 0, not -1.
    if (instance == nullptr)
        makeSharedGLContextCurrent();

    --sharedGLContextInstance().useCount;
}

void resetSharedGLContextUseCount()
{
    sharedGLContextInstance().useCount = 0;
    sx::OffscreenGL::release();
}

int32_t clampMaxTextureSize (int32_t reported)
{
    // A reported 0 becomes 2048, while 16384 stays 16384.
    return std::max<int32_t> (reported, 2048);
}

int32_t getReportedMaxTextureSize()
{
    waitForGLProbe();
    auto known = reportedMaxTextureSize.load();
    if (known >= 0)
        return known;

    const bool wasCurrent = sx::OffscreenGL::isCurrentHere();
    if (! makeSharedGLContextCurrent())
    {
        // Takes back the use counted by the failed attempt. Nothing is cached, so the next call
        // asks again.
        --sharedGLContextInstance().useCount;
        return 0;
    }

    GLint value = 0;
    glGetIntegerv (GL_MAX_TEXTURE_SIZE, &value);
    reportedMaxTextureSize.store (std::max<int32_t> (value, 0));
    releaseSharedGLContext();

    // At start-up the query runs on the message thread; hand the context back
    // so that a render thread can take it. Inside a render it stays.
    if (! wasCurrent)
        sx::OffscreenGL::release();

    return reportedMaxTextureSize.load();
}

int32_t getMaxTextureSize()
{
    return clampMaxTextureSize (getReportedMaxTextureSize());
}

int32_t getSharedGLContextUseCount()
{
    return instance != nullptr ? instance->useCount : 0;
}
