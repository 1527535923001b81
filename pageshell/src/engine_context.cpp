/*
 * One EngineContext for the whole process, made on first use and returned by reference.
 */
#include "engine_context.h"

namespace pageshell {

EngineContext& engineContext()
{
    static EngineContext context;
    return context;
}

} // namespace pageshell
