/*
 * Runs body and returns false when it is empty or throws anything, true otherwise.
 */
#include "postway/exec.h"

namespace PostwayNameSpace {

bool Exec(const std::function<void()>& body)
{
    try {
        if (!body)
            return false;
        body();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace PostwayNameSpace
