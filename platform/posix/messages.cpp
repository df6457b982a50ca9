// Message boxes, the alert beep, debugger output and the last-error code for Linux.
//
// A host may install a handler that shows a real modal box; without one the box is written to
// standard error with its title and returns at once, as an unattended run needs.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/faults.h"

namespace ny::platform {
namespace {

struct Handlers {
    std::mutex mutex;
    NyMessageHandler message = nullptr;
    void* messageContext = nullptr;
    NyDebugHandler debug = nullptr;
    void* debugContext = nullptr;
};

Handlers& handlers() {
    static Handlers h;
    return h;
}

std::atomic<void*> active{nullptr};
thread_local uint32_t lastErrorCode = 0;

} // namespace

void* activeWindow() {
    return active.load();
}

int messageBox(void* owner, const char* text, const char* title, uint32_t style) {
    NyMessageHandler handler;
    void* context;
    {
        Handlers& h = handlers();
        std::lock_guard lock(h.mutex);
        handler = h.message;
        context = h.messageContext;
    }
    if (handler) return handler(context, owner, text ? text : "", title, style);
    std::fprintf(stderr, "[%s] %s\n", title ? title : "Error", text ? text : "");
    return 1;
}

void messageBeep(uint32_t) {}

void debugOutput(const char* text) {
    Handlers& h = handlers();
    std::lock_guard lock(h.mutex);
    if (h.debug) h.debug(h.debugContext, text ? text : "");
}

uint32_t lastError() {
    return lastErrorCode;
}

namespace posix {

void setLastError(uint32_t code) {
    lastErrorCode = code;
}

void setMessageHandler(NyMessageHandler handler, void* context) {
    Handlers& h = handlers();
    std::lock_guard lock(h.mutex);
    h.message = handler;
    h.messageContext = context;
}

void setDebugHandler(NyDebugHandler handler, void* context) {
    Handlers& h = handlers();
    std::lock_guard lock(h.mutex);
    h.debug = handler;
    h.debugContext = context;
}

void setActiveWindow(void* window) {
    active.store(window);
}

} // namespace posix
} // namespace ny::platform
