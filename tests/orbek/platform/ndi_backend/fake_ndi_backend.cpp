// A stand-in NDI backend for the tests: exports the six host functions and records every call, so a
// test can load it by path like a real backend and then read what reached it. Extra exports
// (fake_ndi_*) let the test read the record and steer the results. Built without
// ndi_get_num_connections when FAKE_NDI_INCOMPLETE is defined, to stand for a broken backend.

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Sender
{
    std::string name;
    int width = 0, height = 0, fps = 0;
    std::vector<unsigned char> lastFrame;
    int lastWidth = 0, lastHeight = 0;
};

std::mutex mutex;
std::string callLog;
std::map<int, Sender> senders;
int nextHandle = 1;
int initResult = 1;
bool forceCreateResult = false;
int forcedCreateResult = 0;
int frameSequence = 0;

void logLine(const std::string& line)
{
    callLog += line;
    callLog += '\n';
}

} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int ndi_init()
{
    std::lock_guard lock(mutex);
    logLine("init");
    return initResult;
}

FAKE_EXPORT void ndi_shutdown()
{
    std::lock_guard lock(mutex);
    logLine("shutdown");
}

FAKE_EXPORT int ndi_create_sender(const char* name, int width, int height, int fps)
{
    std::lock_guard lock(mutex);
    const int handle = forceCreateResult ? forcedCreateResult : nextHandle++;
    logLine("create " + std::string(name ? name : "(null)") + " " + std::to_string(width) + "x" +
            std::to_string(height) + "@" + std::to_string(fps) + " -> " + std::to_string(handle));
    if (handle >= 1)
        senders[handle] = Sender{name ? name : "", width, height, fps, {}, 0, 0};
    return handle;
}

FAKE_EXPORT int ndi_send_frame(int handle, const unsigned char* data, int width, int height)
{
    std::lock_guard lock(mutex);
    const auto it = senders.find(handle);
    if (it == senders.end() || !data || width < 1 || height < 1) {
        logLine("send " + std::to_string(handle) + " refused");
        return 0;
    }
    // Taken over before returning, as a backend must.
    it->second.lastFrame.assign(data, data + std::size_t(width) * height * 4);
    it->second.lastWidth = width;
    it->second.lastHeight = height;
    char first[64];
    std::snprintf(first, sizeof first, "%d,%d,%d,%d", data[0], data[1], data[2], data[3]);
    logLine("send " + std::to_string(handle) + " " + std::to_string(width) + "x" + std::to_string(height) + " #" +
            std::to_string(++frameSequence) + " first=" + first);
    return 1;
}

FAKE_EXPORT void ndi_destroy_sender(int handle)
{
    std::lock_guard lock(mutex);
    logLine("destroy " + std::to_string(handle));
    senders.erase(handle);
}

#ifndef FAKE_NDI_INCOMPLETE
FAKE_EXPORT int ndi_get_num_connections(int handle)
{
    std::lock_guard lock(mutex);
    return senders.count(handle) ? 1 : 0;
}
#endif

// --- for the tests ---

// The calls so far, one per line; valid until the next call into this library.
FAKE_EXPORT const char* fake_ndi_log()
{
    static std::string copy;
    std::lock_guard lock(mutex);
    copy = callLog;
    return copy.c_str();
}

FAKE_EXPORT void fake_ndi_reset()
{
    std::lock_guard lock(mutex);
    callLog.clear();
    senders.clear();
    nextHandle = 1;
    initResult = 1;
    forceCreateResult = false;
    forcedCreateResult = 0;
    frameSequence = 0;
}

FAKE_EXPORT void fake_ndi_set_init_result(int result)
{
    std::lock_guard lock(mutex);
    initResult = result;
}

// Every ndi_create_sender returns this from now on (until fake_ndi_reset).
FAKE_EXPORT void fake_ndi_set_create_result(int result)
{
    std::lock_guard lock(mutex);
    forceCreateResult = true;
    forcedCreateResult = result;
}

// Copies the last frame of a sender into out; returns its byte count (-1: no such sender or frame).
FAKE_EXPORT int fake_ndi_last_frame(int handle, unsigned char* out, int capacity, int* width, int* height)
{
    std::lock_guard lock(mutex);
    const auto it = senders.find(handle);
    if (it == senders.end() || it->second.lastFrame.empty())
        return -1;
    const auto& frame = it->second.lastFrame;
    if (out && capacity >= int(frame.size()))
        std::memcpy(out, frame.data(), frame.size());
    if (width)
        *width = it->second.lastWidth;
    if (height)
        *height = it->second.lastHeight;
    return int(frame.size());
}
