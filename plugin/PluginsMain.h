#pragma once
// The filter's entry and its four working selectors: the whole image is
// fetched in one buffer, written as the request, the application is started
// and waited for, and its reply goes straight into the host's output buffer.
// A recorded action's string goes to the application on a replay, and the
// string it returns is recorded for the next one. Everything runs on the
// host's calling thread.
#include "plugin/ExchangeRequest.h"
#include "plugin/HostInterface.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sx::plugin
{
/** The globals record, kept in a host handle between calls. */
struct PluginGlobals
{
    int16_t* result;
    host::FilterRecord* filterRecord;
    void* documentInfo;
    char* actionString; // from a replay, NUL-terminated, malloc'ed
    int64_t actionLength;
    bool replyTaken;
};

/** Replaceable steps, so tests can stand in for the request write and the window. */
struct PluginsMainHooks
{
    std::function<RequestWriteResult (const std::string& path, const ExchangeRequest& request)> writeRequest;
    std::function<void()> runUI;
    /** The pause before finish hands back; 0.5 s by default. */
    double finishPause = 0.5;

    /** Back to the real steps. */
    void reset();
    static PluginsMainHooks& get();
};

/** The entry as the module exports it. */
void PluginMain (int16_t selector, host::FilterRecord* record, intptr_t* data, int16_t* result);

void DoAbout();
void DoPrepare();
void DoStart();
void DoContinue();
void DoFinish();
bool ReadActionData();
void WriteForAction();
int16_t KVXFetchPSImageData (host::Rect rect, double scale);

/** Each coordinate times scale, truncated toward zero, saturated to int16. */
host::Rect ScaleShortRect (host::Rect rect, double scale);
inline int32_t ConvertLongToFixed (int32_t n) { return int32_t (uint32_t (n) << 16); }
void SetParamBlockCancelled (int16_t code);

/** The action string the last reply returned, with its NUL; empty for none. */
const std::vector<char>& returnedActionString();

inline constexpr const char* gEffectName = "Prismal Rimfold";
} // namespace sx::plugin
