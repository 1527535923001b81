#include "ksid/ksid_scan.h"

#include "ksid/json_escapes.h"
#include "ksid/ksid_parameters.h"

#include <algorithm>

namespace replaced_masking::ksid {
namespace {

const QLatin1String kName("ksid");

// A text can only name the key when a letter of its name can be read from it: the letter itself (in a
// case that folds to it), or an escape that reads as one.
bool mayNameKsid(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const ushort u = c.unicode();
        return u == '\\' || u == '%' || u == 'k' || u == 'K'
            || (u >= 0x80 && c.toCaseFolded() == QLatin1Char('k'));
    });
}

int skipBlanks(QStringView text, int position)
{
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    return position;
}

// A JSON string from its opening quote: the content ends at the first quote that no backslash escapes;
// a string never closed runs to the end of the text.
struct StringToken
{
    int open;
    int contentEnd;
    int end;
};

StringToken stringAt(QStringView text, int open)
{
    const int size = static_cast<int>(text.size());
    int position = open + 1;
    while (position < size && text.at(position) != QLatin1Char('"'))
        position += text.at(position) == QLatin1Char('\\') ? 2 : 1;
    if (position >= size)
        return { open, size, size };
    return { open, position, position + 1 };
}

bool endsBareWord(QChar c)
{
    return c.isSpace() || QStringView(u",:{}[]\"").contains(c);
}

// Where the JSON value from `start` ends: after a string's closing quote, after the bracket that closes
// an object or array, or after a bare word (number, true, false, null); at the end of a cut text.
int valueEnd(QStringView text, int start)
{
    const int size = static_cast<int>(text.size());
    if (start == size)
        return start;
    const QChar first = text.at(start);
    if (first == QLatin1Char('"'))
        return stringAt(text, start).end;
    if (first != QLatin1Char('{') && first != QLatin1Char('[')) {
        int end = start;
        while (end < size && !endsBareWord(text.at(end)))
            ++end;
        return end;
    }
    int depth = 0;
    for (int position = start; position < size;) {
        const QChar c = text.at(position);
        if (c == QLatin1Char('"')) {
            position = stringAt(text, position).end;
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && --depth == 0)
            return position + 1;
        ++position;
    }
    return size;
}

// One level of a text: its strings and the runs of plain text between them.
class Scan
{
public:
    Scan(QStringView text, KsidMasking masking)
        : text_(text)
        , size_(static_cast<int>(text.size()))
        , masking_(masking)
    {
    }

    TextEdits run();

private:
    int afterString(const StringToken& token);
    int member(const StringToken& name, int valueStart);
    void leaveOut(int nameOpen, int valueEnd);
    void blankContent(const StringToken& token);
    void plainRun(int from, int to);
    void scanRead(int from, QStringView written, const QString& read);

    QStringView text_;
    int size_;
    KsidMasking masking_;
    TextEdits edits_;
    // The last character outside strings that is not blank, or -1: a member left out takes the comma
    // before it along, when there is one.
    int lastMark_ = -1;
    bool valueIsNextString_ = false;
};

TextEdits Scan::run()
{
    int runStart = 0;
    int position = 0;
    while (position < size_) {
        const QChar c = text_.at(position);
        if (c == QLatin1Char('\\')) {
            position += 2;
            continue;
        }
        if (c != QLatin1Char('"')) {
            ++position;
            continue;
        }
        plainRun(runStart, position);
        position = afterString(stringAt(text_, position));
        runStart = position;
    }
    plainRun(runStart, size_);
    return std::move(edits_);
}

int Scan::afterString(const StringToken& token)
{
    if (valueIsNextString_) {
        valueIsNextString_ = false;
        blankContent(token);
        lastMark_ = token.end - 1;
        return token.end;
    }
    const QStringView written = text_.mid(token.open + 1, token.contentEnd - token.open - 1);
    const QString content = readJsonEscapes(written);
    const int colon = skipBlanks(text_, token.end);
    if (colon < size_ && text_.at(colon) == QLatin1Char(':')
        && content.compare(kName, Qt::CaseInsensitive) == 0)
        return member(token, skipBlanks(text_, colon + 1));
    scanRead(token.open + 1, written, content);
    lastMark_ = token.end - 1;
    return token.end;
}

// A value of any kind under the key is the key: blanked to the empty string, or left out with its name.
int Scan::member(const StringToken& name, int valueStart)
{
    const int end = valueEnd(text_, valueStart);
    if (masking_ == KsidMasking::LeaveOut)
        leaveOut(name.open, end);
    else if (valueStart < size_ && text_.at(valueStart) == QLatin1Char('"'))
        blankContent(stringAt(text_, valueStart));
    else if (end > valueStart)
        edits_.push_back({ valueStart, end, QStringLiteral("\"\"") });
    lastMark_ = std::max(end, valueStart) - 1;
    return std::max(end, valueStart);
}

void Scan::leaveOut(int nameOpen, int valueEnd)
{
    if (lastMark_ >= 0 && text_.at(lastMark_) == QLatin1Char(',')) {
        edits_.push_back({ lastMark_, valueEnd, QString() });
        return;
    }
    const int comma = skipBlanks(text_, valueEnd);
    if (comma < size_ && text_.at(comma) == QLatin1Char(','))
        edits_.push_back({ nameOpen, skipBlanks(text_, comma + 1), QString() });
    else
        edits_.push_back({ nameOpen, valueEnd, QString() });
}

void Scan::blankContent(const StringToken& token)
{
    if (token.contentEnd > token.open + 1)
        edits_.push_back({ token.open + 1, token.contentEnd, QString() });
}

void Scan::plainRun(int from, int to)
{
    if (from >= to)
        return;
    for (int position = to - 1; position >= from; --position) {
        if (!text_.at(position).isSpace()) {
            lastMark_ = position;
            break;
        }
    }
    const QStringView run = text_.mid(from, to - from);
    const KsidParameters found = findKsidParameters(run);
    for (const TextEdit& value : found.values)
        edits_.push_back({ from + value.start, from + value.end, QString() });
    valueIsNextString_ = found.valueIsNextString && to < size_;
    if (!run.contains(QLatin1Char('\\')))
        return;
    // Plain text may hold escaped JSON or an escaped name ("{\"ksid\": ...}", "k\u0073id=...").
    const QString read = readJsonEscapes(run);
    if (read.size() < run.size())
        scanRead(from, run, read);
}

// The edits found in the read text, made in the written text that starts at `from`.
void Scan::scanRead(int from, QStringView written, const QString& read)
{
    if (!mayNameKsid(read))
        return;
    const TextEdits found = Scan(read, masking_).run();
    if (found.empty())
        return;
    std::vector<int> readPositions;
    for (const TextEdit& edit : found) {
        readPositions.push_back(edit.start);
        readPositions.push_back(edit.end);
    }
    std::sort(readPositions.begin(), readPositions.end());
    const std::vector<int> positions = writtenPositions(written, readPositions);
    const auto writtenAt = [&](int readPosition) {
        const auto at = std::lower_bound(readPositions.begin(), readPositions.end(), readPosition);
        return from + positions[static_cast<std::size_t>(at - readPositions.begin())];
    };
    for (const TextEdit& edit : found)
        edits_.push_back({ writtenAt(edit.start), writtenAt(edit.end), jsonEscaped(edit.replacement) });
}

} // namespace

TextEdits ksidEdits(QStringView text, KsidMasking masking)
{
    if (!mayNameKsid(text))
        return {};
    return Scan(text, masking).run();
}

} // namespace replaced_masking::ksid
