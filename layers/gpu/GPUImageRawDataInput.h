#pragma once
// The source of a chain: a pixel buffer uploaded into a texture.
#include "layers/gpu/GPUImageOutput.h"

/** Uploads packed A, R, G, B rows byte for byte into its output texture and
    hands them on. Made for one upload each. */
class GPUImageRawDataInput : public GPUImageOutput
{
public:
    GPUImageRawDataInput() = default;
    ~GPUImageRawDataInput() override;

    void releaseResources() override;

    /** Fills the texture from width × height × 4 packed bytes. Refuses (false,
        nothing uploaded) empty sizes, sizes above the GPU's texture limit,
        missing bytes and a missing GPU context. */
    virtual bool uploadBytes (const uint8_t* bytes, GPUFrameSize size);

    /** uploadBytes of a whole buffer. */
    bool uploadImage (const SxImageRgbaBytes& image);

    /** Hands the uploaded size to every target, then has it process. */
    void processData();

    GPUFrameSize getUploadedSize() const { return uploadedSize; }

private:
    GPUFrameSize uploadedSize;
};
