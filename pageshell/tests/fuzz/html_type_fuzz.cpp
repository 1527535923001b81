// The reading of a blob's type that decides whether a blob gets the mark of an HTML document (isHtmlType
// in pageshell/src/bridge_close.js), run as the page runs it: the script in a JavaScript engine, on the
// type as a Blob keeps it (empty when it holds a character outside printable ASCII, else in lower case)
// and on the text as it came. Every answer must be that of a reading of the MIME type written here
// apart, parameters and all: true exactly for a text without a comma, of at most 8192 characters, whose
// type and subtype read as text/html. Each input runs in time that grows with its length.
#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

bool isHttpWhitespace(QChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isTokenChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
        || QStringLiteral("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// The type and subtype of a MIME type read step by step, parameters read (and dropped) as well; empty
// when the text does not read as one.
QString essence(const QString& input)
{
    int start = 0;
    int end = input.size();
    while (start < end && isHttpWhitespace(input[start]))
        ++start;
    while (end > start && isHttpWhitespace(input[end - 1]))
        --end;
    const QString text = input.mid(start, end - start);
    int position = 0;
    QString type;
    while (position < text.size() && text[position] != '/')
        type += text[position++];
    if (!isToken(type) || position >= text.size())
        return QString();
    ++position;
    QString subtype;
    while (position < text.size() && text[position] != ';')
        subtype += text[position++];
    while (!subtype.isEmpty() && isHttpWhitespace(subtype.back()))
        subtype.chop(1);
    if (!isToken(subtype))
        return QString();
    std::map<QString, QString> parameters;
    while (position < text.size()) {
        ++position; // the ';'
        while (position < text.size() && isHttpWhitespace(text[position]))
            ++position;
        QString name;
        while (position < text.size() && text[position] != ';' && text[position] != '=')
            name += text[position++];
        name = name.toLower();
        if (position < text.size() && text[position] == ';')
            continue;
        if (position >= text.size())
            break;
        ++position; // the '='
        QString value;
        if (position < text.size() && text[position] == '"') {
            ++position;
            while (position < text.size() && text[position] != '"') {
                if (text[position] == '\\' && position + 1 < text.size())
                    ++position;
                value += text[position++];
            }
            while (position < text.size() && text[position] != ';')
                ++position;
        } else {
            while (position < text.size() && text[position] != ';')
                value += text[position++];
            while (!value.isEmpty() && isHttpWhitespace(value.back()))
                value.chop(1);
            if (value.isEmpty())
                continue;
        }
        if (isToken(name) && parameters.find(name) == parameters.end())
            parameters[name] = value;
    }
    return type.toLower() + QLatin1Char('/') + subtype.toLower();
}

bool expected(const QString& type)
{
    return type.size() <= 8192 && !type.contains(QLatin1Char(','))
        && essence(type) == QLatin1String("text/html");
}

// The Blob's own reading of the type it is given.
QString asBlobKeepsIt(const QString& type)
{
    for (QChar c : type) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return QString();
    }
    return type.toLower();
}

QJSEngine* engine = nullptr;
QJSValue isHtmlType;

void fail(const char* what, const QString& type)
{
    std::fprintf(stderr, "%s: [%s]\n", what, type.toUtf8().constData());
    std::abort();
}

void check(const QString& type)
{
    const QJSValue answer = isHtmlType.call({ QJSValue(type) });
    if (!answer.isBool())
        fail("no answer", type);
    if (answer.toBool() != expected(type))
        fail(answer.toBool() ? "marked, not text/html" : "text/html, not marked", type);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    QFile source(QStringLiteral(PAGESHELL_SOURCE_DIR "/src/bridge_close.js"));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read bridge_close.js\n");
        std::abort();
    }
    engine = new QJSEngine();
    const QJSValue function = engine->evaluate(QStringLiteral("(function () {\n")
        + QString::fromUtf8(source.readAll()) + QStringLiteral("\nreturn isHtmlType;\n})()"));
    if (!function.isCallable()) {
        std::fprintf(stderr, "isHtmlType: %s\n", function.toString().toUtf8().constData());
        std::abort();
    }
    isHtmlType = function;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString type = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    check(type);
    check(asBlobKeepsIt(type));
    // Past the bound: the same text after a long run of parameters.
    if (size < 64)
        check(type + QStringLiteral(";a=b").repeated(2100));
    return 0;
}
