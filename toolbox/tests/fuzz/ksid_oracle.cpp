#include "ksid_oracle.h"

#include <QJsonDocument>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace ksid_oracle {
namespace {

// A part of a text in the three versions the generator knows: as written, as Blank must leave it, as
// LeaveOut must.
struct Versions
{
    QString written;
    QString blanked;
    QString leftOut;
};

Versions same(const QString& text)
{
    return { text, text, text };
}

// A value that stands where the masking reads one of the key's: taken out of both copies.
Versions taken(const QString& value)
{
    return { value, QString(), QString() };
}

Versions operator+(Versions a, const Versions& b)
{
    a.written += b.written;
    a.blanked += b.blanked;
    a.leftOut += b.leftOut;
    return a;
}

Versions operator+(Versions a, const QString& b)
{
    return std::move(a) + same(b);
}

Versions operator+(const QString& a, const Versions& b)
{
    return same(a) + b;
}

template <typename Change> Versions changed(const Versions& versions, Change change)
{
    return { change(versions.written), change(versions.blanked), change(versions.leftOut) };
}

Versions joined(const std::vector<Versions>& parts, const QString& separator)
{
    Versions all;
    for (std::size_t i = 0; i < parts.size(); ++i)
        all = i == 0 ? parts[i] : all + separator + parts[i];
    return all;
}

// How a JSON writer lays out its text.
enum class Layout { Compact, Spaced, Indented };

// How it escapes a string: as Qt does, or also "<", ">" and "&" as Go does ("\u0026").
enum class Escaping { Qt, Go };

QString jsonString(const QString& text, Escaping escaping)
{
    QString written = QStringLiteral("\"");
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\')
            written += QLatin1Char('\\') + c;
        else if (u == '\n')
            written += QLatin1String("\\n");
        else if (u == '\t')
            written += QLatin1String("\\t");
        else if (u < 0x20 || (escaping == Escaping::Go && (u == '<' || u == '>' || u == '&')))
            written += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            written += c;
    }
    return written + QLatin1Char('"');
}

QString indentation(int depth)
{
    return QString(4 * depth, QLatin1Char(' '));
}

// Members or items between their brackets, as the layout writes them.
QString bracketed(const QStringList& inside, const char* brackets, Layout layout, int depth)
{
    const QChar open = QLatin1Char(brackets[0]);
    const QChar close = QLatin1Char(brackets[1]);
    if (layout == Layout::Indented) {
        const QString line = QLatin1Char('\n') + indentation(depth + 1);
        const QString items = inside.isEmpty() ? QString() : line + inside.join(QLatin1Char(',') + line);
        return open + items + QLatin1Char('\n') + indentation(depth) + close;
    }
    return open + inside.join(layout == Layout::Compact ? QStringLiteral(",") : QStringLiteral(", ")) + close;
}

// A member of an object: its name as written between the quotes, its value's JSON text, and whether it
// holds a login key (its value "" in Blank's copy, the member left out of LeaveOut's).
struct Member
{
    QString name;
    Versions value;
    bool key = false;
};

Versions object(const std::vector<Member>& members, Layout layout, int depth)
{
    const QString colon = layout == Layout::Compact ? QStringLiteral(":") : QStringLiteral(": ");
    QStringList written;
    QStringList blanked;
    QStringList leftOut;
    for (const Member& member : members) {
        const QString name = QLatin1Char('"') + member.name + QLatin1Char('"') + colon;
        written << name + member.value.written;
        blanked << name + (member.key ? QStringLiteral("\"\"") : member.value.blanked);
        if (!member.key)
            leftOut << name + member.value.leftOut;
    }
    return { bracketed(written, "{}", layout, depth), bracketed(blanked, "{}", layout, depth),
        bracketed(leftOut, "{}", layout, depth) };
}

Versions array(const std::vector<Versions>& items, Layout layout, int depth)
{
    QStringList written;
    QStringList blanked;
    QStringList leftOut;
    for (const Versions& item : items) {
        written << item.written;
        blanked << item.blanked;
        leftOut << item.leftOut;
    }
    return { bracketed(written, "[]", layout, depth), bracketed(blanked, "[]", layout, depth),
        bracketed(leftOut, "[]", layout, depth) };
}

// As a URL's query writes a value: every character but letters, digits and "-._~" as "%XX".
QString percentEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// As a form writes a value, with blanks as "+" when `plus`.
QString formEncoded(const QString& text, bool plus)
{
    QString encoded = percentEncoded(text);
    return plus ? encoded.replace(QLatin1String("%20"), QLatin1String("+")) : encoded;
}

template <typename T, std::size_t N> constexpr int countOf(const T (&)[N])
{
    return static_cast<int>(N);
}

// Texts that hold no login key and spell no name before a separator.
const char* const kPhrases[]
    = { "order 12 printed on Kitchen, 2 copies", "两碗牛肉面，不要辣；到了请敲后门两下。",
          "ring twice at the back door", "the ksid cookie expired", "no KSID in the request",
          "(ksid) missing", "a \"ksid\" b", "TypeError: profile is undefined", "got [object Object]",
          "order 12345678 paid", "100% paid", "C:\\orders\\12.txt", "it's done", "null", "don't ring" };
// Words a program prints where a value is missing, and other values too short or too plain for a key:
// masked where they stand under the name, kept everywhere else.
const char* const kPlainValues[] = { "undefined", "null", "NaN", "12345678", "true", "abc" };
const char* const kNames[] = { "ksid", "KSID", "Ksid" };
// The name spelled otherwise where each form reads it: with a letter percent-encoded in a URL, JSON-escaped
// in a member's name.
const char* const kEncodedNames[] = { "%6Bsid", "k%73id" };
const char* const kEscapedNames[] = { "k\\u0073id", "\\u006Bsid" };
const char* const kPaths[] = { "/p", "/login", "https://shop.example/menu", "http://127.0.0.1:8080/x" };
const char* const kParameters[] = { "a=1", "lang=zh", "page=2", "q=red%20shoes", "q=%22red%20shoes%22",
    "next=%2Forders", "t=1734339600" };
const char* const kMemberNames[] = { "id", "username", "note", "u", "page", "price", "state", "r" };
const char* const kCookies[] = { "theme=dark", "lang=zh-CN", "seen=1" };
// Strings that follow an address in an array, starting as a value of a query may end.
const char* const kNextItems[]
    = { " (retry)", ", then", "; ok", "& more", ") x", "] y", "} z", "> w", "| v", "ok" };

class TextMaker
{
public:
    explicit TextMaker(Choices& choices)
        : choices_(choices)
    {
    }

    Generated make();

private:
    int below(int bound) { return choices_.below(bound); }
    template <std::size_t N> QString pick(const char* const (&items)[N])
    {
        return QString::fromUtf8(items[below(static_cast<int>(N))]);
    }

    QString key();
    QString keyInQuery();
    Versions valueUnderName(bool inQuery);
    Versions echo(bool inQuery);
    Versions url(int nesting);
    Versions jsonValue(Layout layout, Escaping escaping, int depth, int escapes);
    Versions keyMemberValue(Layout layout, Escaping escaping, int depth);
    Versions jsonObject(Layout layout, Escaping escaping, int depth, int escapes);
    Versions jsonDocument(int escapes);
    Versions inlineJson();
    Versions encodedJsonQuery();
    Versions linePart();
    Versions quotedValue(bool doubleQuotes);
    Versions escapedQuoteValue(bool doubleQuotes);
    Versions quotedLine();
    Versions lineInString();
    Versions itemsAfterAddress(Layout layout, Escaping escaping, int depth);
    Versions line();

    Choices& choices_;
    // The keys placed under the name so far, which the masking takes out wherever else they stand.
    std::vector<QString> keys_;
};

// A login key: a token of letters and digits, as hex, base64, base64url, a UUID or a JWT writes one.
QString TextMaker::key()
{
    static const char* const prefixes[] = { "S3cr3t", "a9F", "eyJhbGci0", "7f3aB", "Zx81" };
    static const QString shapes[] = { QStringLiteral("0123456789abcdef"),
        QStringLiteral("ABCDEFGHIJLMNOPQRSTUVWXYZabcdefghijlmnopqrstuvwxyz0123456789+/"),
        QStringLiteral("ABCDEFGHIJLMNOPQRSTUVWXYZabcdefghijlmnopqrstuvwxyz0123456789-_"),
        QStringLiteral("0123456789abcdef-"), QStringLiteral("abcdefghijlmnopqrstuvwxyz0123456789.") };
    const QString& characters = shapes[below(countOf(shapes))];
    QString token = pick(prefixes);
    for (int length = 5 + below(24); length > 0; --length)
        token += characters.at(below(static_cast<int>(characters.size())));
    if (characters.endsWith(QLatin1Char('/')) && below(2) == 0)
        token += QStringLiteral("==");
    keys_.push_back(token);
    return token;
}

// A key as a query's value writes it, percent-encoded.
QString TextMaker::keyInQuery()
{
    return percentEncoded(key());
}

// What stands under the name: mostly a key, else a word that is none.
Versions TextMaker::valueUnderName(bool inQuery)
{
    if (below(4) == 0)
        return taken(pick(kPlainValues));
    return taken(inQuery ? keyInQuery() : key());
}

// A key placed under the name before, standing elsewhere too; or a plain value, which stays.
Versions TextMaker::echo(bool inQuery)
{
    if (keys_.empty() || below(4) == 0)
        return same(pick(kPlainValues));
    const QString& key = keys_[static_cast<std::size_t>(below(static_cast<int>(keys_.size())))];
    return taken(inQuery ? percentEncoded(key) : key);
}

// A path and query with a key among the parameters, or in the value of one that holds another URL
// percent-encoded; a fragment after them at times.
Versions TextMaker::url(int nesting)
{
    std::vector<Versions> parameters;
    for (int count = below(3); count > 0; --count)
        parameters.push_back(same(pick(kParameters)));
    Versions withKey;
    if (nesting < 2 && below(4) == 0) {
        withKey = QStringLiteral("next=") + changed(url(nesting + 1), percentEncoded);
    } else {
        const QString name = below(4) == 0 ? pick(kEncodedNames) : pick(kNames);
        withKey = name + QStringLiteral("=") + valueUnderName(true);
    }
    parameters.insert(parameters.begin() + below(static_cast<int>(parameters.size()) + 1), withKey);
    // A key found elsewhere stands percent-encoded once in a query; a URL inside another's value holds it
    // encoded twice, a form no reader of the masking takes.
    if (nesting == 0 && below(4) == 0)
        parameters.push_back(QStringLiteral("echo=") + echo(true));
    Versions written = pick(kPaths) + QStringLiteral("?") + joined(parameters, QStringLiteral("&"));
    return below(5) == 0 ? written + QStringLiteral("#top") : written;
}

// A member's value other than a key's: numbers, words, a URL, a JSON text in a string, an object or an
// array.
Versions TextMaker::jsonValue(Layout layout, Escaping escaping, int depth, int escapes)
{
    const auto string = [escaping](const QString& text) { return jsonString(text, escaping); };
    switch (below(depth < 3 ? 11 : 8)) {
    case 0:
        return same(QString::number(below(100)));
    case 1:
        return same(QStringLiteral("12345678"));
    case 2:
        return changed(same(pick(kPhrases)), string);
    case 3:
        return changed(url(0), string);
    case 4:
        return changed(echo(false), string);
    case 5:
        return same(below(2) == 0 ? QStringLiteral("true") : QStringLiteral("null"));
    case 6:
        return changed(lineInString(), string);
    case 7:
        return itemsAfterAddress(layout, escaping, depth);
    case 8:
        return jsonObject(layout, escaping, depth + 1, escapes);
    case 9:
        return array({ same(QStringLiteral("1")), jsonObject(layout, escaping, depth + 1, escapes) }, layout,
            depth + 1);
    default:
        return escapes < 3 ? changed(jsonDocument(escapes + 1), string) : same(QStringLiteral("2"));
    }
}

// A key member's value, of any kind: JSON stays JSON whatever Blank writes in its place.
Versions TextMaker::keyMemberValue(Layout layout, Escaping escaping, int depth)
{
    switch (below(8)) {
    case 0:
        return same(QStringLiteral("7"));
    case 1:
        return same(QStringLiteral("12345678"));
    case 2:
        return same(below(2) == 0 ? QStringLiteral("true") : QStringLiteral("null"));
    case 3:
        return object({ { QStringLiteral("v"), same(QStringLiteral("1")) } }, layout, depth + 1);
    case 4:
        return array({ same(QStringLiteral("\"x\"")), same(QStringLiteral("1")) }, layout, depth + 1);
    default:
        return changed(
            valueUnderName(false), [escaping](const QString& v) { return jsonString(v, escaping); });
    }
}

// An object's members have names of their own, as a writer's do ("k\u0073id" is "ksid"): Qt's reader
// leaks the earlier value of a name given twice.
Versions TextMaker::jsonObject(Layout layout, Escaping escaping, int depth, int escapes)
{
    std::vector<Member> members;
    QStringList names;
    for (int count = below(4); count > 0; --count) {
        const bool key = below(3) == 0;
        const QString name = !key ? pick(kMemberNames) : below(4) == 0 ? pick(kEscapedNames) : pick(kNames);
        // Each escaped name reads as "ksid".
        const QString read = name.contains(QLatin1Char('\\')) ? QStringLiteral("ksid") : name;
        if (names.contains(read))
            continue;
        names << read;
        members.push_back({ name,
            key ? keyMemberValue(layout, escaping, depth) : jsonValue(layout, escaping, depth, escapes),
            key });
    }
    return object(members, layout, depth);
}

// A JSON document, `escapes` levels down in the strings of others.
Versions TextMaker::jsonDocument(int escapes)
{
    const auto layout = static_cast<Layout>(below(3));
    const Escaping escaping = below(4) == 0 ? Escaping::Go : Escaping::Qt;
    const Versions document = jsonObject(layout, escaping, 0, escapes);
    return layout == Layout::Indented ? document + QStringLiteral("\n") : document;
}

// A JSON document on one line of a log.
Versions TextMaker::inlineJson()
{
    const auto layout = below(2) == 0 ? Layout::Compact : Layout::Spaced;
    return jsonObject(layout, Escaping::Qt, 0, 0);
}

// JSON percent-encoded as a query's value, as a page passes a state through a login: the key's member
// at the level that decodes it.
Versions TextMaker::encodedJsonQuery()
{
    const auto layout = below(2) == 0 ? Layout::Compact : Layout::Spaced;
    std::vector<Member> members;
    members.push_back({ QStringLiteral("a"), same(QStringLiteral("1")), false });
    const int first = below(countOf(kNames));
    members.insert(members.begin() + below(2),
        { QString::fromLatin1(kNames[first]), keyMemberValue(layout, Escaping::Qt, 0), true });
    if (below(2) == 0) {
        const QString second = QString::fromLatin1(kNames[(first + 1) % countOf(kNames)]);
        members.push_back({ second, keyMemberValue(layout, Escaping::Qt, 0), true });
    }
    const bool plus = below(2) == 0;
    const Versions state = changed(
        object(members, layout, 0), [plus](const QString& json) { return formEncoded(json, plus); });
    return QStringLiteral("GET /cb?state=") + state + QStringLiteral("&code=200 HTTP/1.1");
}

// One part of a line of prose.
Versions TextMaker::linePart()
{
    switch (below(9)) {
    case 0:
        return same(pick(kPhrases));
    case 1:
        return QStringLiteral("GET ") + url(0) + QStringLiteral(" HTTP/1.1 200");
    case 2:
        return url(0);
    case 3:
        return QStringLiteral("see \"") + url(0) + QStringLiteral("\", then");
    case 4:
        return QStringLiteral("url='") + url(0) + QStringLiteral("', next");
    case 5:
        return QStringLiteral("you sent ") + echo(false);
    case 6:
        return QStringLiteral("{ksid: '") + valueUnderName(false) + QStringLiteral("', a: 1}");
    case 7:
        return encodedJsonQuery();
    default:
        return inlineJson();
    }
}

// What stands under the name in quotes: the inside is the value, the quotes stay.
Versions TextMaker::quotedValue(bool doubleQuotes)
{
    const QString quote = doubleQuotes ? QStringLiteral("\"") : QStringLiteral("'");
    return quote + valueUnderName(false) + quote;
}

// A value in quotes that holds its quote escaped ("'abc\\'NaN'"): the whole inside is the value. No key is
// made of it, so no part of it stands elsewhere.
Versions TextMaker::escapedQuoteValue(bool doubleQuotes)
{
    const QString quote = doubleQuotes ? QStringLiteral("\"") : QStringLiteral("'");
    return quote + taken(pick(kPlainValues) + QLatin1Char('\\') + quote + pick(kPlainValues)) + quote;
}

// A line of a log carried in a JSON string (a record's message): a value in quotes in a logfmt record, a
// header's, YAML or cookie line, prose or a sentence, or ending the string, with its quote escaped inside
// at times. Its double quotes are the string's escaped quotes.
Versions TextMaker::lineInString()
{
    const int shape = below(8);
    if (shape == 7)
        return quotedLine();
    // A cookie's value is read in double quotes only.
    const bool doubleQuotes = shape == 3 || below(2) == 0;
    const Versions value = below(4) == 0 ? escapedQuoteValue(doubleQuotes) : quotedValue(doubleQuotes);
    switch (shape) {
    case 0:
        return QStringLiteral("level=warn msg=\"login ok\" ") + pick(kNames) + QStringLiteral("=") + value
            + QStringLiteral(" user=bob");
    case 1:
        return pick(kNames) + QStringLiteral("=") + value;
    case 2:
        return pick(kNames) + QStringLiteral(": ") + value;
    case 3:
        return QStringLiteral("Cookie: lang=zh; ") + pick(kNames) + QStringLiteral("=") + value;
    case 4:
        return QStringLiteral("note ") + pick(kNames) + QStringLiteral(": ") + value + QStringLiteral(" ok");
    case 5:
        return QStringLiteral("set ") + pick(kNames) + QStringLiteral("=") + value + QStringLiteral(".");
    default:
        return QStringLiteral("x=\"1\" ") + pick(kNames) + QStringLiteral("=") + value;
    }
}

// An array of an address or a line, a number at times, and a string that starts as a query's value may
// end: the quote that closes the address's string opens no value.
Versions TextMaker::itemsAfterAddress(Layout layout, Escaping escaping, int depth)
{
    const auto string = [escaping](const QString& text) { return jsonString(text, escaping); };
    std::vector<Versions> items { changed(below(3) == 0 ? lineInString() : url(0), string) };
    if (below(2) == 0)
        items.push_back(same(QString::number(below(10))));
    items.push_back(changed(same(pick(kNextItems)), string));
    return array(items, layout, depth + 1);
}

// A line that holds the key's value in quotes after ":" or "=" outside JSON, or an address in quotes that
// ends a sentence or stands before a bar: YAML and INI lines, key=value prints, SQL.
Versions TextMaker::quotedLine()
{
    const bool doubleQuotes = below(2) == 0;
    switch (below(7)) {
    case 0: {
        const QString indent = below(2) == 0 ? QString() : QStringLiteral("  ");
        const Versions line = indent + pick(kNames) + QStringLiteral(": ") + quotedValue(doubleQuotes);
        return below(3) == 0 ? line + QStringLiteral(" # set at log-in") : line;
    }
    case 1: {
        static const char* const after[] = { "", ", name=\"bob\"", " user=bob", "; path=/", "&a=1" };
        return pick(kNames) + QStringLiteral("=") + quotedValue(doubleQuotes) + pick(after);
    }
    case 2:
        return QStringLiteral("set ") + pick(kNames) + QStringLiteral(" = ") + quotedValue(doubleQuotes)
            + QStringLiteral(" by hand");
    case 3: {
        const Versions update = QStringLiteral("UPDATE profile SET ") + pick(kNames) + QStringLiteral("=")
            + quotedValue(false) + QStringLiteral(", name='bob' WHERE id=3;");
        return below(2) == 0 ? update : update + QStringLiteral(" -- token ") + echo(false);
    }
    case 4:
        return QStringLiteral("SELECT id FROM profile WHERE ") + pick(kNames) + QStringLiteral(" = ")
            + quotedValue(false) + QStringLiteral(" AND shop = 7");
    case 5:
        return doubleQuotes ? QStringLiteral("open url \"") + url(0) + QStringLiteral("\".")
                            : QStringLiteral("redirect to '") + url(0) + QStringLiteral("'. Then retry");
    default:
        return QStringLiteral("msg=\"GET ") + url(0) + QStringLiteral("\"|next");
    }
}

// A line of a log: prose, a logfmt record, a cookie or key header, an assignment, a line with a value in
// quotes.
Versions TextMaker::line()
{
    switch (below(8)) {
    case 0: {
        const QString separator = below(2) == 0 ? QStringLiteral("; ") : QStringLiteral(";");
        std::vector<Versions> cookies;
        for (int count = below(3); count > 0; --count)
            cookies.push_back(same(pick(kCookies)));
        const Versions cookie = pick(kNames) + QStringLiteral("=") + valueUnderName(false);
        cookies.insert(cookies.begin() + below(static_cast<int>(cookies.size()) + 1), cookie);
        return QStringLiteral("Cookie: ") + joined(cookies, separator);
    }
    case 1:
        return pick(kNames) + QStringLiteral(": ") + valueUnderName(false);
    case 2: {
        const Versions message = below(2) == 0
            ? QStringLiteral("GET ") + url(0)
            : QStringLiteral("GET ") + url(0) + QStringLiteral(" HTTP/1.1");
        return QStringLiteral("level=info msg=\"") + message + QStringLiteral("\" status=200 ") + pick(kNames)
            + QStringLiteral("=") + valueUnderName(true) + QStringLiteral(" user=bob");
    }
    case 3:
        return QStringLiteral("set ") + pick(kNames) + QStringLiteral(" = ") + valueUnderName(false);
    case 4:
    case 5:
        return quotedLine();
    default: {
        std::vector<Versions> parts;
        for (int count = 1 + below(3); count > 0; --count)
            parts.push_back(linePart());
        return joined(parts, QStringLiteral(" "));
    }
    }
}

Generated TextMaker::make()
{
    if (below(3) == 0) {
        const Versions document = jsonDocument(0);
        return { document.written, document.blanked, document.leftOut, true };
    }
    std::vector<Versions> lines;
    for (int count = 1 + below(4); count > 0; --count)
        lines.push_back(line());
    const Versions text = joined(lines, below(2) == 0 ? QStringLiteral("\n") : QStringLiteral("\r\n"));
    return { text.written, text.blanked, text.leftOut, false };
}

} // namespace

Generated generated(Choices& choices)
{
    return TextMaker(choices).make();
}

std::string mismatch(const Generated& generated, toolbox::KsidMasking masking, const QString& copy)
{
    const QString& expected = masking == toolbox::KsidMasking::Blank ? generated.blanked : generated.leftOut;
    if (generated.json && QJsonDocument::fromJson(copy.toUtf8()).isNull())
        return "valid JSON came out invalid";
    if (copy == expected)
        return std::string();
    int at = 0;
    while (at < copy.size() && at < expected.size() && copy.at(at) == expected.at(at))
        ++at;
    return "differs from character " + std::to_string(at) + ": expected " + expected.mid(at, 60).toStdString()
        + "..., masked " + copy.mid(at, 60).toStdString() + "...";
}

} // namespace ksid_oracle
