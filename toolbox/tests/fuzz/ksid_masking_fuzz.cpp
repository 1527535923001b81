// libFuzzer target of the login key's masking (scripts/fuzz.sh). On any text, for both ways of masking:
// the copy is no longer than twice the text plus a note, masking it again changes nothing, and no reader of
// the copy (JSON, a server's of a query or form, of cookies, of headers, and each of what the others decode,
// a few levels down) finds a login key with a value other than the empty one (or than quotes and backslashes
// left of an emptied value's quoting). And the input's bytes, read as the choices of a text built from parts
// whose masked forms are known, make a text whose copy must be exactly the one its parts make: outside a
// key's value nothing may change, and valid JSON stays valid.
#include "ksid_oracle.h"
#include "ksid_readers.h"

#include <toolbox/ksid_blanking.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kGrowth = 64;
// A profile's stored key, as a program hands it to the masking; the dictionary holds it.
const QString kStoredKey = QStringLiteral("S3cr3tKey");

[[noreturn]] void fail(const char* what, const QString& text, const QString& masked)
{
    std::fprintf(
        stderr, "ksid masking: %s\ntext:   %s\nmasked: %s\n", what, qPrintable(text), qPrintable(masked));
    std::abort();
}

void check(const QString& text, toolbox::KsidMasking masking)
{
    const QString masked = toolbox::maskKsid(text, masking);
    if (masked.size() > 2 * text.size() + kGrowth)
        fail("grew", text, masked);
    if (toolbox::maskKsid(masked, masking) != masked)
        fail("masking the copy changed it", text, masked);
    if (ksid_fuzz::readsKey(masked))
        fail("a reader finds the key", text, masked);
    if (masked.contains(kStoredKey))
        fail("the stored key stands in the copy", text, masked);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    toolbox::rememberKsid(kStoredKey);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    check(text, toolbox::KsidMasking::Blank);
    check(text, toolbox::KsidMasking::LeaveOut);
    ksid_oracle::InputChoices choices(data, size);
    const ksid_oracle::Generated generated = ksid_oracle::generated(choices);
    for (const auto masking : { toolbox::KsidMasking::Blank, toolbox::KsidMasking::LeaveOut }) {
        const QString masked = toolbox::maskKsid(generated.text, masking);
        const std::string what = ksid_oracle::mismatch(generated, masking, masked);
        if (!what.empty())
            fail(what.c_str(), generated.text, masked);
        check(generated.text, masking);
    }
    return 0;
}
