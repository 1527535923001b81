#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace toolbox::ksid {

// The ways a key may stand in a logged text, by first character and longest first.
class KeyForms
{
public:
    // Adds the key as written, JSON-escaped once to three times, and percent-encoded (in either hex case).
    void add(QStringView key);
    bool empty() const { return forms_.empty(); }
    // The characters the forms start with, each once: most characters of a text start none.
    const std::vector<char16_t>& firsts() const { return firsts_; }
    // The longest form that starts at `position`, or 0.
    int matchAt(QStringView text, int position) const;

private:
    void addForm(QString form);

    // Sorted by first character, longest first within it.
    std::vector<QString> forms_;
    std::vector<char16_t> firsts_;
};

// The login keys known by their values: those the programs remembered (each profile's stored key) and
// those found under the name in the text being masked. A second line of defence beside the name's rules,
// which depends on no spelling of the name: wherever a known key stands in a text, in any of its forms, it
// is taken out.
class KnownKeys
{
public:
    // With the keys remembered so far.
    KnownKeys();

    // A value found under the name. One that has not a key's shape (mayBeKey) is passed over: a word that
    // stands elsewhere in ordinary text.
    void found(QStringView value);

    bool empty() const;
    // How many values were found so far.
    std::size_t foundCount() const { return foundValues_.size(); }

    // The text with every form of every known key taken out, with the JSON escape it stands in if any, read
    // once from start to end; the text itself where none stands in it.
    QString takenOut(const QString& text) const;

private:
    std::shared_ptr<const KeyForms> remembered_;
    KeyForms found_;
    std::vector<QString> foundValues_;
};

// Whether a value has a login key's shape, as toolbox::rememberKsid says it.
bool mayBeKey(QStringView value);

// Whether a key may start with the character.
bool mayStartKey(QChar c);

// Remembers a key for every masking from now on, in any thread.
void rememberKey(const QString& key);

} // namespace toolbox::ksid
