#pragma once
// A named shared-memory mapping (the older system's page-file mapping): a
// zero-filled block of a fixed size that every process opening the same name
// sees. It lives as long as a holder has it open.

#include "platform/NamedObject.h"

#include <cstddef>
#include <string_view>

namespace platform {

class NamedMapping {
public:
    using Mode = NamedObject::Mode;

    // Opens the mapping, or with OpenOrCreate creates it with `size` bytes.
    // An existing mapping keeps the size it was created with.
    NamedMapping(std::string_view name, std::size_t size, Mode mode);
    ~NamedMapping();
    NamedMapping(const NamedMapping&) = delete;
    NamedMapping& operator=(const NamedMapping&) = delete;

    bool valid() const { return view_ != nullptr; }
    bool alreadyExisted() const { return object_.alreadyExisted(); }
    void* view() const { return view_; }
    char* data() const { return static_cast<char*>(view_); }
    std::size_t size() const { return size_; }

private:
    NamedObject object_;
    void* view_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace platform
