#include "ksid/level_scan.h"

#include "ksid/char_search.h"
#include "ksid/spelling.h"
#include "ksid/value_extent.h"

#include <algorithm>

namespace toolbox::ksid {
namespace {

// What stands before a name on its line: only blanks after a line break or the text's start (a header's
// line), or after a query's "=" (a header's line as a query's value), or something else.
struct HeaderLine
{
    enum Kind { None, LineStart, QueryValue } kind;
    // The line break, the "=", or -1 at the text's start.
    int at;
};

// How many backslashes stand right before `position`.
int backslashesBefore(QStringView text, int position)
{
    int run = 0;
    while (position - run > 0 && text.at(position - run - 1) == QLatin1Char('\\'))
        ++run;
    return run;
}

class LevelScan
{
public:
    LevelScan(const Level& level, KsidMasking masking, Findings& findings, KnownKeys& known)
        : level_(level)
        , text_(level.text)
        , size_(static_cast<int>(level.text.size()))
        , masking_(masking)
        , findings_(findings)
        , known_(known)
    {
    }

    void run();

private:
    int site(int nameStart, int nameEnd);
    bool readsOn(const ValueExtent& value, int opening) const;
    ValueForm formOf(int nameStart, QChar separator, bool quoted);
    HeaderLine headerLineStart(int nameStart) const;
    bool onCookieLine(int position);
    EnclosingQuotes quotesBefore(int position);
    bool blankAt(int position) const;
    int blanksEnd(int position) const;
    void mask(int nameStart, int separator, bool quotedName, const ValueExtent& value);
    bool leaveOut(int nameStart, int valueEnd);
    void edit(int start, int end, const QString& replacement);

    const Level& level_;
    QStringView text_;
    int size_;
    KsidMasking masking_;
    Findings& findings_;
    KnownKeys& known_;
    // How far the text has been read for a cookie header, whether its line so far names one, and the last
    // double quote before it (the one that opens the string a header in a string stands in) and the
    // backslashes that escape it.
    int cookieScanned_ = 0;
    bool cookieLine_ = false;
    int quoteBeforeCookie_ = -1;
    int backslashesBeforeCookie_ = 0;
    // How far the text has been read for quotes, and the last of each kind before that.
    int quotesScanned_ = 0;
    EnclosingQuotes lastQuotes_;
    // Where a shallower reading's edits of the current name end in the logged text, or -1; where this
    // reading's end.
    int maskedBefore_ = -1;
    int maskedNow_ = -1;
    // What else tells where the current name's value ends.
    ValueBounds bounds_;
};

void LevelScan::run()
{
    for (int position = 0;; ++position) {
        // Most characters start no name: passed over at once.
        position = nextOf<u'k', u'K', u'%', kKelvinSign>(text_, position);
        if (position == size_)
            return;
        if (continuesName(unitBefore(text_, position)))
            continue;
        const int name = nameEnd(text_, position);
        const int next = name < 0 ? -1 : site(position, name);
        if (next > position)
            position = next - 1;
    }
}

// Where the scan goes on after the value that follows the name, or -1 when no value follows it.
int LevelScan::site(int nameStart, int position)
{
    // What follows the name is read as this level writes it: an escaped quote or separator ("\"", "%3D")
    // is read at the next level, where the name stands as its reader sees it.
    // A "+" is a blank too, as a server decodes a form: a query's value may hold a header's line.
    bool quoteAfter = false;
    for (; position < size_; ++position) {
        const QChar c = text_.at(position);
        if (isQuote(c))
            quoteAfter = true;
        else if (!isBlank(c) && c != QLatin1Char('+'))
            break;
    }
    // A JSON member's name, in quotes on both sides as this level writes them.
    const bool quotedName = quoteAfter && nameStart > 0 && text_.at(nameStart - 1) == QLatin1Char('"');
    if (position >= size_)
        return -1;
    const QChar separator = text_.at(position);
    if (separator != QLatin1Char(':') && separator != QLatin1Char('='))
        return -1;
    bounds_ = ValueBounds();
    bounds_.inQueryValue = anyPercentRead(level_, position, position + 1);
    ValueForm form = formOf(nameStart, separator, quotedName || quoteAfter);
    // "ksid = value", written with blanks around its "=" as a script or a note writes it, is no query; in a
    // query's value ("?n=a%20ksid%20%3D%20K&y=1") it ends where that value ends.
    if (form == ValueForm::Query && isBlank(text_.at(position - 1)) && position + 1 < size_
        && isBlank(text_.at(position + 1)) && !isLineBreak(text_.at(position + 1)))
        form = anyPercentRead(level_, position - 1, position + 2) ? ValueForm::HeaderInQuery
                                                                  : ValueForm::Assignment;
    // "=ksid: value", a blank written as such after the ":", is no query's value, which a blank would end:
    // a header's line, as a decoded form's value is printed, whose value is the rest of the line.
    if (form == ValueForm::HeaderInQuery && position + 1 < size_ && isBlank(text_.at(position + 1))
        && !anyPercentRead(level_, position + 1, position + 2))
        form = ValueForm::Header;
    // A query's value starts right after its "=", as a server reads it; a cookie's after the blanks a
    // server trims.
    const int start = form == ValueForm::Query ? position + 1
        : form == ValueForm::Cookie            ? skipBlanksOnLine(text_, position + 1)
                                               : blanksEnd(position + 1);
    if (start >= size_)
        return -1;
    // "ksid:" at a line's end in a header or a script holds nothing: the next line is no value of it. A
    // JSON member's value may follow on the next line.
    const QStringView blanks = text_.mid(position + 1, start - position - 1);
    if (!quotedName && (blanks.contains(QLatin1Char('\n')) || blanks.contains(QLatin1Char('\r'))))
        return -1;
    // The shallowest reading of a name decides where its value ends, also when that value is empty: a
    // deeper reading misreads its escapes and must not take more. Only a value that stopped at an escape
    // goes on in the next reading, which masks what it reads past that stop.
    const int nameOrigin = level_.origin(nameStart);
    const auto masked = findings_.sites.find(nameOrigin);
    if (masked != findings_.sites.end() && !masked->second.unfinished)
        return -1;
    maskedBefore_ = masked == findings_.sites.end() ? -1 : masked->second.end;
    // A cookie's value stands in the string that holds its header, if any: quotes between the header and the
    // name ("Cookie: a=\"x\"; ksid=") open no string that its value could close.
    EnclosingQuotes enclosing = quotesBefore(nameStart);
    if (form == ValueForm::Cookie)
        enclosing.onlyDoubleQuote(
            quoteBeforeCookie_, quoteBeforeCookie_ >= 0 ? level_.written(quoteBeforeCookie_) : 0);
    const ValueExtent value = valueAt(level_, start, form, enclosing, bounds_);
    maskedNow_ = std::max(maskedBefore_, level_.origin(value.end));
    if (value.end > value.start)
        mask(nameStart, position, quotedName, value);
    // Where a value still stops at an escape at the deepest reading, the name is held back.
    findings_.sites[nameOrigin] = { maskedNow_, readsOn(value, enclosing.doubleQuote) };
    return value.end > value.start ? value.end : -1;
}

// Whether a value may go on in a deeper reading: one in quotes that a deeper reading reads, or a bare one
// that stops at an escape, other than the closing quote of the string the name stands in written as its
// opening quote at `opening` is ("\\\"" after "\\\"ksid=a"), which ends it at every reading.
bool LevelScan::readsOn(const ValueExtent& value, int opening) const
{
    if (value.deferred)
        return true;
    const int end = value.end;
    if (value.isString() || end >= size_ || !startsEscape(text_, end))
        return false;
    int quote = end;
    while (quote < size_ && text_.at(quote) == QLatin1Char('\\'))
        ++quote;
    if (opening < 0 || quote == size_ || text_.at(quote) != QLatin1Char('"'))
        return true;
    // The opening quote's backslashes, counted no further than one more than the closing one's.
    const int backslashes = quote - end;
    int before = opening;
    while (before > 0 && opening - before <= backslashes && text_.at(before - 1) == QLatin1Char('\\'))
        --before;
    // Quotes or backslashes that a percent-encoding gave are read at other readings than those that JSON
    // escapes gave: two quotes written alike here may read apart later, and the next reading decides.
    if (anyPercentRead(level_, end, quote + 1) || anyPercentRead(level_, before, opening + 1))
        return true;
    return opening - before != backslashes;
}

// `quoted`: the name is followed by a quote, as a member's is ("'ksid':").
ValueForm LevelScan::formOf(int nameStart, QChar separator, bool quoted)
{
    if (separator == QLatin1Char('='))
        return onCookieLine(nameStart) ? ValueForm::Cookie : ValueForm::Query;
    if (quoted)
        return ValueForm::Member;
    const HeaderLine header = headerLineStart(nameStart);
    if (header.kind == HeaderLine::QueryValue) {
        bounds_.encodedSeparators = anyPercentRead(level_, header.at, header.at + 1);
        return ValueForm::HeaderInQuery;
    }
    // A line a percent-encoding broke stands in a query's value, and ends where that value ends; one a JSON
    // escape broke stands in a string, and ends where that string ends.
    if (header.kind == HeaderLine::LineStart && header.at >= 0) {
        const unsigned char mark = level_.marks != nullptr ? level_.marks[header.at] : 0;
        if ((mark & kPercentRead) != 0 || text_.at(header.at) == QLatin1Char('%'))
            return ValueForm::HeaderInQuery;
        bounds_.stringDepth = mark;
    }
    if (header.kind == HeaderLine::LineStart)
        return ValueForm::Header;
    const int lineStart = skipSpacesBack(text_, nameStart);
    return isQuote(text_.at(lineStart - 1)) ? ValueForm::HeaderInString : ValueForm::Script;
}

// A header's line stands at a line's start, or as a query's value, which its reader reads as a text (where
// a "+" is a blank, as a server decodes a form). What stands before the name is read as a server decodes
// it too ("%3Dksid:", "%0A%20ksid:"): the reading that decodes it reads a header, whose value is the rest
// of the line or of the query's value, where this one would read a member's, which ends sooner.
HeaderLine LevelScan::headerLineStart(int nameStart) const
{
    int position = nameStart;
    while (position > 0) {
        const QChar before = unitBefore(text_, position);
        const bool encoded = position >= 3 && text_.at(position - 3) == QLatin1Char('%')
            && unitAt(text_, position - 3).end == position;
        const int unit = position - (encoded ? 3 : 1);
        if (isLineBreak(before))
            return { HeaderLine::LineStart, unit };
        if (before == QLatin1Char('='))
            return { HeaderLine::QueryValue, unit };
        if (before != QLatin1Char(' ') && before != QLatin1Char('\t') && before != QLatin1Char('+'))
            return { HeaderLine::None, -1 };
        position = unit;
    }
    return { HeaderLine::LineStart, -1 };
}

// Whether "cookie:" stands before `position` on its line, in any letter case ("Set-Cookie:" too), and in
// the same string where a string holds it: its closing quote, written as its opening one and after as many
// backslashes, ends the header as a line's end does. Names are asked about left to right, so the text is read
// for it once, from where the last question left off.
bool LevelScan::onCookieLine(int position)
{
    static const QLatin1String header("cookie");
    for (cookieScanned_ = nextOf<u'"', u'\n', u'\r', u'c', u'C'>(text_, cookieScanned_);
         cookieScanned_ < position;
         cookieScanned_ = nextOf<u'"', u'\n', u'\r', u'c', u'C'>(text_, cookieScanned_ + 1)) {
        const ushort c = text_.at(cookieScanned_).unicode();
        if (c == '"') {
            const bool closes = cookieLine_ && quoteBeforeCookie_ >= 0
                && level_.written(cookieScanned_) == level_.written(quoteBeforeCookie_)
                && backslashesBefore(text_, cookieScanned_) == backslashesBeforeCookie_;
            cookieLine_ = cookieLine_ && !closes;
            if (!cookieLine_) {
                quoteBeforeCookie_ = cookieScanned_;
                backslashesBeforeCookie_ = backslashesBefore(text_, cookieScanned_);
            }
        } else if (c == '\n' || c == '\r') {
            cookieLine_ = false;
        } else if ((c | 0x20) == 'c'
            && text_.mid(cookieScanned_, header.size()).compare(header, Qt::CaseInsensitive) == 0) {
            const int colon = skipSpaces(text_, cookieScanned_ + header.size());
            cookieLine_ = cookieLine_ || (colon < size_ && text_.at(colon) == QLatin1Char(':'));
        }
    }
    return cookieLine_;
}

// Where the quotes before `position` stand. Names are asked about left to right, so the text is read for
// them once, from where the last question left off.
EnclosingQuotes LevelScan::quotesBefore(int position)
{
    for (quotesScanned_ = nextOf<u'"', u'\''>(text_, quotesScanned_); quotesScanned_ < position;
         quotesScanned_ = nextOf<u'"', u'\''>(text_, quotesScanned_ + 1))
        lastQuotes_.note(text_.at(quotesScanned_), level_.written(quotesScanned_), quotesScanned_);
    return lastQuotes_;
}

// A blank as this level's reader reads it: where a percent-encoding was read, a "+" too, as a form's reader
// decodes it, but for one that was itself encoded ("%2B").
bool LevelScan::blankAt(int position) const
{
    const QChar c = text_.at(position);
    return isBlank(c)
        || (c == QLatin1Char('+') && level_.percentRead && (level_.marks[position] & kPercentRead) == 0);
}

int LevelScan::blanksEnd(int position) const
{
    while (position < size_ && blankAt(position))
        ++position;
    return position;
}

// A string's inside is taken out; any other value (a number, true, null, an object, an array) becomes the
// empty string after a member's name, so that JSON stays JSON; elsewhere it is taken out.
void LevelScan::mask(int nameStart, int separator, bool quotedName, const ValueExtent& value)
{
    if (value.isString() && value.contentEnd == value.contentStart)
        return;
    if (value.isString())
        known_.found(text_.mid(value.contentStart, value.contentEnd - value.contentStart));
    else if (text_.at(value.start) != QLatin1Char('{') && text_.at(value.start) != QLatin1Char('['))
        known_.found(text_.mid(value.start, value.end - value.start));
    // A member a shallower reading has read stands as that reading left it: only what goes on past its
    // value is taken out.
    if (masking_ == KsidMasking::LeaveOut && quotedName && maskedBefore_ < 0
        && leaveOut(nameStart, value.end))
        return;
    if (value.isString()) {
        edit(value.contentStart, value.contentEnd, QString());
        return;
    }
    // "" is written as the name's opening quote is written ("\"\"" one string down, "%22%22" in a query's
    // percent-encoded JSON), so that the member reads as one with an empty string at this reading and the
    // text around it as before at every other. Where that would write more than twice the member (a quote
    // written at length before a short value, crafted only), the value is taken out instead.
    if (quotedName) {
        const QStringView quote = level_.writing(nameStart - 1);
        const int member = level_.origin(value.end) - level_.origin(nameStart - 1);
        const int written = level_.origin(value.end) - level_.origin(value.start);
        if (2 * quote.size() <= member + written) {
            edit(value.start, value.end, quote.toString().repeated(2));
            return;
        }
    }
    // A member's value may stand on a later line: where it does, or a string or bracket follows the value
    // taken out, the separator goes with it, so that what follows is not read as the value when masked
    // again.
    const int next = blanksEnd(value.end);
    const QChar following = next < size_ ? text_.at(next) : QChar();
    const bool opensNext
        = isQuote(following) || following == QLatin1Char('{') || following == QLatin1Char('[');
    const QStringView blanks = text_.mid(separator, value.start - separator);
    const bool laterLine = blanks.contains(QLatin1Char('\n')) || blanks.contains(QLatin1Char('\r'));
    edit(quotedName && (opensNext || laterLine) ? separator : value.start, value.end, QString());
}

// Notes a JSON member to be left out, so that what stays is the same JSON without it. Only where it stands
// as a member (after "{" or ",", before "}" or ","): what is left on either side then never joins into a
// new name.
bool LevelScan::leaveOut(int nameStart, int valueEnd)
{
    if (nameStart == 0 || text_.at(nameStart - 1) != QLatin1Char('"'))
        return false;
    const int open = nameStart - 1;
    int before = open - 1;
    while (before >= 0 && blankAt(before))
        --before;
    const int after = blanksEnd(valueEnd);
    const QChar previous = before >= 0 ? text_.at(before) : QLatin1Char('{');
    const QChar next = after < size_ ? text_.at(after) : QLatin1Char('}');
    if ((previous != QLatin1Char('{') && previous != QLatin1Char(','))
        || (next != QLatin1Char('}') && next != QLatin1Char(',')))
        return false;
    const bool commaBefore = previous == QLatin1Char(',');
    const bool commaAfter = next == QLatin1Char(',');
    findings_.leftOut.push_back({ level_.origin(open), level_.origin(valueEnd),
        commaBefore ? level_.origin(before) : -1, level_.origin(before + 1),
        commaAfter ? level_.origin(after) : -1, commaAfter ? level_.origin(blanksEnd(after + 1)) : -1 });
    maskedNow_ = std::max(maskedNow_, level_.origin(valueEnd));
    return true;
}

void LevelScan::edit(int start, int end, const QString& replacement)
{
    int from = level_.origin(start);
    const int to = level_.origin(end);
    const bool pastMasked = from >= maskedBefore_;
    from = std::max(from, maskedBefore_);
    if (to <= from)
        return;
    findings_.edits.push_back({ from, to, pastMasked ? replacement : QString() });
    maskedNow_ = std::max(maskedNow_, to);
}

} // namespace

TextEdits Findings::allEdits() const
{
    TextEdits all = edits;
    std::vector<LeftOutMember> members = leftOut;
    std::sort(members.begin(), members.end(),
        [](const LeftOutMember& a, const LeftOutMember& b) { return a.start < b.start; });
    for (std::size_t first = 0; first < members.size();) {
        std::size_t last = first;
        while (last + 1 < members.size() && members[last].commaAfter >= 0
            && members[last].commaAfter == members[last + 1].commaBefore)
            ++last;
        const LeftOutMember& head = members[first];
        const LeftOutMember& tail = members[last];
        if (head.commaBefore >= 0)
            all.push_back({ head.commaBefore, tail.end, QString() });
        else if (tail.commaAfter >= 0)
            all.push_back({ head.start, tail.afterComma, QString() });
        else
            all.push_back({ head.afterOpening, tail.end, QString() });
        first = last + 1;
    }
    return all;
}

void scanLevel(const Level& level, KsidMasking masking, Findings& findings, KnownKeys& known)
{
    LevelScan(level, masking, findings, known).run();
}

} // namespace toolbox::ksid
