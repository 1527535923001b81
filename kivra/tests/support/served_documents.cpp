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

QByteArray silentWave()
{
    // 8-bit mono PCM at 8 kHz; 0x80 is silence.
    const QByteArray samples(8000, char(0x80));
    QByteArray wave;
    const auto add = [&wave](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave.append(char((value >> (8 * i)) & 0xff));
    };
    wave.append("RIFF");
    add(36 + samples.size(), 4);
    wave.append("WAVEfmt ");
    add(16, 4); // the format chunk's size
    add(1, 2); // PCM
    add(1, 2); // one channel
    add(8000, 4); // samples a second
    add(8000, 4); // bytes a second
    add(1, 2); // bytes a sample
    add(8, 2); // bits a sample
    wave.append("data");
    add(samples.size(), 4);
    return wave + samples;
}

} // namespace kivra_test
