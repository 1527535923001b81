// libFuzzer target of the frame guard's check of an HTML blob's mark (scripts/fuzz.sh). The input is two
// addresses, split at its first line break. On any input: the first address, once marked, is accepted as
// it is and only with its whole mark; a mark never carries over to the second address unless both are
// the same address; and an address whose mark was not made here is refused.
#include <pageshell/html_blob.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& address)
{
    std::fprintf(stderr, "html blob mark: %s\naddress: %s\n", what, qPrintable(address));
    std::abort();
}

// The address as the frame guard reads it, without its fragment.
QString bare(const QString& text)
{
    return QUrl(text).adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

QString marked(const QString& address, const QString& fragment)
{
    return address + QLatin1Char('#') + fragment;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int split = text.indexOf(QLatin1Char('\n'));
    const QString first = bare(split < 0 ? text : text.left(split));
    const QString second = bare(split < 0 ? QString() : text.mid(split + 1));
    const bool isBlob = QUrl(first).scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0;
    const QString mark = pageshell::htmlBlobFragment(first);

    if (isBlob && bare(first) == first && !pageshell::isMarkedHtmlBlob(QUrl(marked(first, mark))))
        fail("a marked blob is refused", first);
    if (!isBlob && pageshell::isMarkedHtmlBlob(QUrl(marked(first, mark))))
        fail("an address that is no blob is accepted", first);
    if (pageshell::isMarkedHtmlBlob(QUrl(marked(first, mark.chopped(1)))))
        fail("a mark cut short is accepted", first);
    if (second != first && pageshell::isMarkedHtmlBlob(QUrl(marked(second, mark))))
        fail("a mark carries over to another address", second);
    // The input itself, mark and all, as a page would give it: accepted only with the mark made here.
    const QUrl given(text);
    if (pageshell::isMarkedHtmlBlob(given)
        && given.fragment(QUrl::FullyEncoded) != pageshell::htmlBlobFragment(bare(text)))
        fail("an address is accepted with a mark not made for it", text);
    return 0;
}
