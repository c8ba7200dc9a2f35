#include "keyboard/glue/GlobalHotKey.h"

#include "platform/MainThreadWait.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

constexpr xcb_keysym_t KeysymLowerK = 0x006b;
constexpr xcb_keysym_t KeysymUpperK = 0x004b;
constexpr xcb_keysym_t KeysymNumLock = 0xff7f;

// Qt's own X connection; null on any other platform.
QNativeInterface::QX11Application* X11() {
    return qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                              : nullptr;
}

// The keycodes that carry any of syms in the current keyboard mapping.
std::vector<std::uint8_t> KeycodesOf(xcb_connection_t* connection,
                                     std::initializer_list<xcb_keysym_t> syms) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    std::vector<std::uint8_t> codes;
    if (!reply || reply->keysyms_per_keycode == 0)
        return codes;
    const xcb_keysym_t* table = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count && (code + 1) * perCode <= length; ++code) {
        const xcb_keysym_t* own = table + code * perCode;
        if (std::any_of(own, own + perCode, [&](xcb_keysym_t sym) {
                return std::find(syms.begin(), syms.end(), sym) != syms.end();
            }))
            codes.push_back(static_cast<std::uint8_t>(first + code));
    }
    return codes;
}

// The modifier bit that Num Lock sets; Mod2, where most layouts put it, when
// the modifier map does not tell.
std::uint16_t NumLockMask(xcb_connection_t* connection) {
    const std::vector<std::uint8_t> numLock = KeycodesOf(connection, {KeysymNumLock});
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (reply) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                if (std::find(numLock.begin(), numLock.end(), codes[modifier * perModifier + i]) !=
                    numLock.end())
                    return static_cast<std::uint16_t>(1u << modifier);
    }
    return XCB_MOD_MASK_2;
}

} // namespace

GlobalHotKey::GlobalHotKey(QWidget* window, std::function<void()> onPressed)
    : onPressed_(std::move(onPressed)) {
    if (grab()) {
        mode_ = Mode::X11Grab;
        QCoreApplication::instance()->installNativeEventFilter(this);
        return;
    }
    if (window != nullptr) {
        shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), window);
        shortcut_->setContext(Qt::ApplicationShortcut);
        connect(shortcut_, &QShortcut::activated, this, &GlobalHotKey::pressed);
    }
}

GlobalHotKey::~GlobalHotKey() {
    if (mode_ == Mode::X11Grab) {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrab();
    }
    delete shortcut_.data();
}

bool GlobalHotKey::grab() {
    QNativeInterface::QX11Application* x11 = X11();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;
    if (Display* display = x11->display(); display != nullptr)
        root_ = static_cast<std::uint32_t>(XDefaultRootWindow(display));
    else
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    keycodes_ = KeycodesOf(connection, {KeysymLowerK, KeysymUpperK});
    if (keycodes_.empty())
        return false;
    const std::uint16_t numLock = NumLockMask(connection);
    ignoredMask_ = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock);
    for (std::uint16_t extra :
         {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}, numLock, ignoredMask_})
        modifiers_.push_back(static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | extra));

    // Every key event of the grab goes to the root window (not to one of our
    // own windows when they have the focus), so the filter always sees it.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint8_t code : keycodes_)
        for (std::uint16_t modifiers : modifiers_)
            cookies.push_back(xcb_grab_key_checked(connection, 0, root_, modifiers, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool granted = true;
    for (xcb_void_cookie_t cookie : cookies) {
        // BadAccess: another client holds the same grab.
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error)
            granted = false;
    }
    if (!granted)
        ungrab();
    return granted;
}

void GlobalHotKey::ungrab() {
    QNativeInterface::QX11Application* x11 = X11();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    // Releases only grabs of this connection; one held by another client
    // stays. Waits for the server's answers, so the key is free on return.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint8_t code : keycodes_)
        for (std::uint16_t modifiers : modifiers_)
            cookies.push_back(xcb_ungrab_key_checked(connection, code, root_, modifiers));
    for (xcb_void_cookie_t cookie : cookies)
        XcbReply<xcb_generic_error_t>(xcb_request_check(connection, cookie));
    keycodes_.clear();
    modifiers_.clear();
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->event != root_ ||
        std::find(keycodes_.begin(), keycodes_.end(), key->detail) == keycodes_.end() ||
        (key->state & 0xff & ~ignoredMask_) != XCB_MOD_MASK_CONTROL)
        return false;
    if (type == XCB_KEY_PRESS)
        pressed();
    return true;
}

void GlobalHotKey::pressed() {
    // Later, from the event loop: the handler may run a modal window, which
    // must not start inside Qt's handling of an X event.
    QMetaObject::invokeMethod(this, &GlobalHotKey::handle, Qt::QueuedConnection);
}

void GlobalHotKey::handle() {
    // Nor inside a wait's turn of the event loop (a transmission's end, the
    // close box's): the key is the operator's input, which such a turn
    // leaves for later, as it does every other key.
    if (platform::InsideWaitTurn()) {
        QTimer::singleShot(platform::MainWaitSliceMs, this, &GlobalHotKey::handle);
        return;
    }
    if (onPressed_)
        onPressed_();
}
