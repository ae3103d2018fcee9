#pragma once
// The request the plug-in hands to the application in the exchange image
// file, and the small flag and action files. Little-endian int32 fields;
// a block is an int32 length and that many bytes. The host's buffers are
// written as they are, one write per block, without an intermediate copy.
#include <cstdint>
#include <string>

namespace sx::plugin
{
/** A rectangle in the host record's own order (top, left, bottom, right). */
struct ExchangeRect
{
    int16_t top = 0, left = 0, bottom = 0, right = 0;
};

/** What the request carries; pointers are the host's, not owned. */
struct ExchangeRequest
{
    std::string effectName = "Prismal Rimfold";
    const char* actionString = nullptr; // a replayed action, NUL-terminated; null for none
    int16_t inHiPlane = 0;
    int16_t inLoPlane = 0;
    ExchangeRect inRect;
    int16_t imageMode = 0;
    int32_t inRowBytes = 0;
    bool haveMask = false;
    ExchangeRect maskRect;
    int32_t maskRowBytes = 0;
    const void* iccProfileData = nullptr;
    int32_t iccProfileSize = 0;
    const void* inData = nullptr;
    const void* maskData = nullptr; // null: a mask block of length 0
};

enum class RequestWriteResult
{
    written,
    refused,      // a block is negative, beyond int32 or has no data; nothing written
    cannotCreate, // the file could not be created (create the folder and try again)
    writeFailed
};

/** (bottom - top) x row bytes in 64 bits. */
int64_t blockLength (int16_t top, int16_t bottom, int32_t rowBytes);

/** Checks every block length, then writes the request atomically to path. */
RequestWriteResult writeExchangeRequest (const std::string& path, const ExchangeRequest& request);

/** One block: int32 length, then the bytes when the length is not 0. */
bool WriteData (int fd, const void* bytes, int32_t length);

/** The flag file: one int32 32, written after the request is complete. */
bool writeFlagFile (const std::string& path);

/** The action data file: the replayed action text exactly, no NUL, no line end. */
bool writeActionDataFile (const std::string& path, const std::string& action);
} // namespace sx::plugin
