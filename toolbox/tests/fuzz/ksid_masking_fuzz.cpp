// libFuzzer target of the login key's masking (scripts/fuzz.sh). On any text, for both ways of masking:
// the copy is no longer than the text plus a note, masking it again changes nothing, and a JSON reader of
// the copy, or of the JSON texts held in its strings a few levels down, finds no login key with a value
// other than the empty string.
#include <toolbox/ksid_blanking.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kGrowth = 64;
// Levels of JSON texts inside strings that the check reads: fewer than the masking reads.
constexpr int kStringLevels = 4;

[[noreturn]] void fail(const char* what, const QString& text, const QString& masked)
{
    std::fprintf(
        stderr, "ksid masking: %s\ntext:   %s\nmasked: %s\n", what, qPrintable(text), qPrintable(masked));
    std::abort();
}

struct Found
{
    QJsonValue value;
    int level;
};

// Whether a reader of the text as JSON finds a login key with a value other than "".
bool readsKey(const QString& text)
{
    std::vector<Found> pending;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isObject())
        pending.push_back({ document.object(), 0 });
    else if (document.isArray())
        pending.push_back({ document.array(), 0 });
    while (!pending.empty()) {
        const Found found = pending.back();
        pending.pop_back();
        if (found.value.isString()) {
            if (found.level == kStringLevels)
                continue;
            const QJsonDocument inner = QJsonDocument::fromJson(found.value.toString().toUtf8());
            if (inner.isObject())
                pending.push_back({ inner.object(), found.level + 1 });
            else if (inner.isArray())
                pending.push_back({ inner.array(), found.level + 1 });
        } else if (found.value.isArray()) {
            for (const QJsonValue& item : found.value.toArray())
                pending.push_back({ item, found.level });
        } else if (found.value.isObject()) {
            const QJsonObject object = found.value.toObject();
            for (auto member = object.begin(); member != object.end(); ++member) {
                if (member.key().toCaseFolded() == QLatin1String("ksid")
                    && member.value() != QJsonValue(QString()))
                    return true;
                pending.push_back({ member.value(), found.level });
            }
        }
    }
    return false;
}

void check(const QString& text, toolbox::KsidMasking masking)
{
    const QString masked = toolbox::maskKsid(text, masking);
    if (masked.size() > text.size() + kGrowth)
        fail("grew", text, masked);
    if (toolbox::maskKsid(masked, masking) != masked)
        fail("masking the copy changed it", text, masked);
    if (readsKey(masked))
        fail("a reader finds the key", text, masked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    check(text, toolbox::KsidMasking::Blank);
    check(text, toolbox::KsidMasking::LeaveOut);
    return 0;
}
