#pragma once

#include <memory>

namespace common {

// Shared ownership with atomic counts and the deleter recorded when the pointer was made:
// exactly what std::shared_ptr gives, so records and process-wide objects use it directly.
template <class T> using RefPtr = std::shared_ptr<T>;

template <class T, class... Args> RefPtr<T> makeRef(Args&&... args)
{
    return std::make_shared<T>(std::forward<Args>(args)...);
}

} // namespace common
