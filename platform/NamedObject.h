#pragma once
// A named kernel object with the lifetime the older system gave it: it exists
// while at least one holder has it open, and disappears when the last holder
// closes it or dies. Each holder keeps a shared flock on the object's file;
// whoever finds no live holder (re)initialises the file, so a stale object
// left by a crashed run is never seen by the next one; the last one to close
// unlinks it.

#include "platform/UniqueFd.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class NamedObject {
public:
    enum class Mode { OpenOnly, OpenOrCreate };

    // kind keeps the kinds of object apart in the folder ("map", "mtx").
    // After construction, valid() tells whether the object was opened; a
    // created (or re-initialised) object is a zero-filled file of `size` bytes.
    // `initialise`, when given, sets a new or re-initialised file up while the
    // folder's guard lock is still held, so no other holder sees it half-made.
    using Initialiser = std::function<bool(int fd)>;
    NamedObject(std::string_view kind, std::string_view name, std::size_t size, Mode mode,
                const Initialiser& initialise = {});
    ~NamedObject();
    NamedObject(NamedObject&&) noexcept = default;
    NamedObject& operator=(NamedObject&&) = delete;
    NamedObject(const NamedObject&) = delete;
    NamedObject& operator=(const NamedObject&) = delete;

    bool valid() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    // A live object of this name was there before this holder opened it.
    bool alreadyExisted() const { return existed_; }
    // The object's size in bytes (0 when not valid).
    std::size_t size() const { return size_; }
    // errno of a failed open or create.
    int error() const { return error_; }

private:
    UniqueFd fd_;
    std::string path_;
    std::size_t size_ = 0;
    bool existed_ = false;
    int error_ = 0;
};

} // namespace platform
