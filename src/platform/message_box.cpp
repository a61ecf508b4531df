/*
 * Routes message boxes to one process-wide handler guarded by a mutex; with none installed, the
 * text goes to stderr and BatchAnswer picks the reply.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;

int DefaultMessageBox(const std::string& text, UINT nType) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return BatchAnswer(nType);
}

}  // namespace

int BatchAnswer(UINT nType) {
    switch (nType & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return IDYES;
        default:
            return IDOK;
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

int AfxMessageBox(const std::string& text, UINT nType) {
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied under the lock and called outside it, so a handler may show another box or
        // replace itself without deadlock.
        handler = g_handler;
    }
    return handler ? handler(text, nType) : DefaultMessageBox(text, nType);
}
