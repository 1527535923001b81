/*
 * Reports a network connection when any non-loopback interface is up, running and has an address,
 * or, failing that, when the route table holds a default route that is up.
 */
#include "hostos/network.h"

#include "platform/interfaces.h"

#include <net/route.h>

namespace hostos::network {

bool hasConnectInternet()
{
    for (const platform::InterfaceRecord& record : platform::readInterfaces()) {
        if (!record.loopback && record.upAndRunning && record.hasAddress)
            return true;
    }
    for (const platform::RouteRecord& route : platform::readRoutes()) {
        if (route.destination == 0 && route.mask == 0 && (route.flags & RTF_UP))
            return true;
    }
    return false;
}

} // namespace hostos::network
