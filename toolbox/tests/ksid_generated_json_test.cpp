// The login key's masking on generated texts. JSON records with keys of every kind of value, at any depth,
// some held as JSON texts in the strings of others, written compact or indented: whatever the record, the
// masked copy is JSON that reads as the record with every key's value made "" (or its member left out),
// and all else as it was. And log texts built from parts whose masked forms are known (fuzz/ksid_oracle.h):
// the whole copy is the one its parts make, character for character.
#include "fuzz/ksid_oracle.h"
#include "toolbox/ksid_blanking.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

namespace {

using toolbox::KsidMasking;
using toolbox::maskKsid;

// What the generated record becomes: as written, with the keys' values "" or with their members left out.
enum class Version { Written, Blanked, LeftOut };

class RecordMaker
{
public:
    explicit RecordMaker(unsigned seed)
        : random_(seed)
    {
    }

    // One record in its three versions, made from the same draws.
    std::array<QString, 3> record()
    {
        const std::mt19937::result_type seed = random_();
        std::array<QString, 3> versions;
        for (const Version version : { Version::Written, Version::Blanked, Version::LeftOut }) {
            draws_.seed(seed);
            versions[static_cast<std::size_t>(version)] = text(object(version, 0), version);
        }
        return versions;
    }

private:
    int below(int bound) { return static_cast<int>(draws_() % static_cast<unsigned>(bound)); }

    // Ordinary words of a record, with the characters that strings escape, and no letter of the name.
    QString word()
    {
        static const QString characters
            = QStringLiteral("abcdefghijlmnopqrtuvwxyz0123456789 \\\"/:,=&;{}[]'\t\né面");
        QString written;
        for (int length = below(12); length > 0; --length)
            written += characters.at(below(static_cast<int>(characters.size())));
        return written;
    }

    // A key with the characters JSON escapes, their percent-encodings, and those that end other values.
    QString key()
    {
        static const QString pieces[] = { QStringLiteral("S3cr3t"), QStringLiteral("\\"),
            QStringLiteral("\""), QStringLiteral(" "), QStringLiteral(","), QStringLiteral("}"),
            QStringLiteral("\n"), QStringLiteral("%5C"), QStringLiteral("%22") };
        QString written = QStringLiteral("S3cr3t");
        for (int count = below(4); count > 0; --count)
            written += pieces[below(static_cast<int>(std::size(pieces)))];
        return written;
    }

    QJsonValue keyValue()
    {
        switch (below(7)) {
        case 0:
            return below(1000);
        case 1:
            return true;
        case 2:
            return QJsonValue::Null;
        case 3:
            return QJsonObject { { "v", key() } };
        case 4:
            return QJsonArray { key(), 1 };
        default:
            return key();
        }
    }

    // Text held in a string: sometimes a record's JSON text, which holds keys of its own.
    QJsonValue ordinary(Version version, int depth)
    {
        const int kind = below(depth < 3 ? 6 : 3);
        if (kind == 0)
            return below(100);
        if (kind < 3)
            return word();
        if (kind == 3)
            return QJsonArray { word(), object(version, depth + 1) };
        if (kind == 4)
            return object(version, depth + 1);
        return text(object(version, depth + 1), version);
    }

    QJsonObject object(Version version, int depth)
    {
        QJsonObject made;
        for (int members = below(4); members > 0; --members) {
            const QString name = QStringLiteral("m") + word();
            made.insert(name, ordinary(version, depth));
        }
        if (below(2) == 0) {
            const QJsonValue value = keyValue();
            if (version == Version::Written)
                made.insert(QStringLiteral("ksid"), value);
            else if (version == Version::Blanked)
                made.insert(QStringLiteral("ksid"), QString());
        }
        return made;
    }

    // Compact or indented by a draw made in every version alike.
    QString text(const QJsonObject& object, Version)
    {
        const auto format = below(2) == 0 ? QJsonDocument::Compact : QJsonDocument::Indented;
        return QString::fromUtf8(QJsonDocument(object).toJson(format));
    }

    std::mt19937 random_;
    std::mt19937 draws_;
};

// A JSON value with the JSON texts in its strings read too, so that two texts that differ only in how they
// are laid out compare equal.
QJsonValue read(const QJsonValue& value, int depth = 0)
{
    if (value.isString() && depth < 8) {
        const QJsonDocument inner = QJsonDocument::fromJson(value.toString().toUtf8());
        if (inner.isObject())
            return read(inner.object(), depth + 1);
    }
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonValue& item : value.toArray())
            items.append(read(item, depth));
        return items;
    }
    if (value.isObject()) {
        QJsonObject members;
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member)
            members.insert(member.key(), read(member.value(), depth));
        return members;
    }
    return value;
}

TEST(KsidGeneratedJson, MaskedRecordsStayJsonWithOnlyTheKeysChanged)
{
    RecordMaker maker(57);
    int wrong = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::array<QString, 3> record = maker.record();
        const QString& written = record[0];
        for (const KsidMasking masking : { KsidMasking::Blank, KsidMasking::LeaveOut }) {
            const QString& expected = record[masking == KsidMasking::Blank ? 1 : 2];
            const QString masked = maskKsid(written, masking);
            const QJsonDocument document = QJsonDocument::fromJson(masked.toUtf8());
            const bool right = document.isObject()
                && read(document.object()) == read(QJsonDocument::fromJson(expected.toUtf8()).object());
            if (!right && ++wrong <= 3) {
                ADD_FAILURE() << "record:   " << written.toStdString()
                              << "\nmasked:   " << masked.toStdString()
                              << "\nexpected: " << expected.toStdString();
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Keys in queries, cookies, headers, logfmt and quoted addresses, JSON members three escapes deep and
// percent-encoded, beside prose that names the key and echoes of the values found: outside a key's value
// nothing changes, and JSON stays JSON.
TEST(KsidGeneratedTexts, EachCopyIsTheOneItsPartsMake)
{
    int wrong = 0;
    for (unsigned seed = 0; seed < 20000; ++seed) {
        ksid_oracle::DrawnChoices choices(seed);
        const ksid_oracle::Generated text = ksid_oracle::generated(choices);
        for (const KsidMasking masking : { KsidMasking::Blank, KsidMasking::LeaveOut }) {
            const std::string what = ksid_oracle::mismatch(text, masking, maskKsid(text.text, masking));
            if (!what.empty() && ++wrong <= 3)
                ADD_FAILURE() << "seed " << seed << ", text:\n" << text.text.toStdString() << "\n" << what;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
