#pragma once

#include <QString>

namespace toolbox::utility_structs {

// One proxy server offered by the server's basis settings.
struct ProxyServerInfo
{
    QString host;
    QString ip;
    int port = 0;
};

} // namespace toolbox::utility_structs
