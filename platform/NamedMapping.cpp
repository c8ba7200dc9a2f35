/*
 * Maps the named object's whole file shared and writable, so every process mapping the same name
 * sees the same bytes.
 */
#include "platform/NamedMapping.h"

#include <sys/mman.h>

namespace platform {

NamedMapping::NamedMapping(std::string_view name, std::size_t size, Mode mode)
    : object_("map", name, size, mode) {
    // mmap refuses a zero length, so an empty object stays invalid.
    if (!object_.valid() || object_.size() == 0)
        return;
    void* view =
        ::mmap(nullptr, object_.size(), PROT_READ | PROT_WRITE, MAP_SHARED, object_.fd(), 0);
    if (view == MAP_FAILED)
        return;
    view_ = view;
    size_ = object_.size();
}

NamedMapping::~NamedMapping() {
    if (view_ != nullptr)
        ::munmap(view_, size_);
}

} // namespace platform
