#include "support/served_documents.h"

namespace kivra_test {

LoopbackHttpServer::Response served(const QByteArray& type, const QByteArray& body, bool cspSandbox)
{
    LoopbackHttpServer::Response response;
    response.body = body;
    response.headers = { { "Content-Type", type } };
    if (cspSandbox)
        response.headers.append(qMakePair(
            QByteArrayLiteral("Content-Security-Policy"), QByteArrayLiteral("sandbox allow-scripts")));
    return response;
}

QByteArray svgCalling(const QByteArray& script)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"><script><![CDATA[" + script
        + "]]></script><circle cx=\"20\" cy=\"20\" r=\"10\"/></svg>";
}

QByteArray xhtmlCalling(const QByteArray& script)
{
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><script><![CDATA[" + script
        + "]]></script></body></html>";
}

} // namespace kivra_test
