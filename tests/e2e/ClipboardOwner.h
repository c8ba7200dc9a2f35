#pragma once
// The X clipboard (the CLIPBOARD selection) holding a text of the test's
// choosing, as when an operator copies it in another program: a connection
// of its own owns the selection and a thread of its own hands the text to
// whoever asks (Keymox's Ctrl+V) until the owner is destroyed.
//
// Include it after gtest where both are used: Xlib's macros clash with
// gtest's names.

#include <atomic>
#include <poll.h>
#include <string>
#include <thread>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {

class ClipboardOwner {
public:
    // utf8: the text, offered as UTF8_STRING.
    explicit ClipboardOwner(std::string utf8)
        : text_(std::move(utf8)), display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targets_ = XInternAtom(display_, "TARGETS", False);
        utf8String_ = XInternAtom(display_, "UTF8_STRING", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        owned_ = XGetSelectionOwner(display_, clipboard_) == window_;
        thread_ = std::thread([this] { Serve(); });
    }
    ~ClipboardOwner() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool owned() const { return owned_; }

private:
    // Answers each request: the list of targets, the text, or a refusal of
    // any other target.
    void Serve() {
        while (!stop_) {
            if (XPending(display_) == 0) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&fd, 1, 50);
                continue;
            }
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // An older client may name no property: the target stands for it.
            reply.xselection.property = request.property != 0 ? request.property : request.target;
            if (request.target == targets_) {
                const Atom offered[] = {targets_, utf8String_};
                XChangeProperty(display_, request.requestor, reply.xselection.property, XA_ATOM, 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(offered),
                                2);
            } else if (request.target == utf8String_) {
                XChangeProperty(display_, request.requestor, reply.xselection.property, utf8String_,
                                8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()),
                                static_cast<int>(text_.size()));
            } else {
                reply.xselection.property = 0;
            }
            XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
            XFlush(display_);
        }
    }

    std::string text_;
    Display* display_;
    Window window_ = 0;
    Atom clipboard_ = 0, targets_ = 0, utf8String_ = 0;
    bool owned_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace e2e
