#pragma once

#include <toolbox/ksid_blanking.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// Texts built from parts whose masked forms are known, for the login key masking's fuzz target and its
// generated-case test: key values in queries (bare, quoted, in logfmt, percent-encoded inside another
// query's value, with "&" written "\u0026" as Go writes it, in an address in quotes that ends a sentence
// or stands before a bar), cookies, headers, assignments, values in quotes after ":" or "=" (YAML and INI
// lines, key=value prints, SQL), a script's objects, JSON members at escape depths 0 to 3 in compact,
// indented and ", " layouts (values of every kind), log lines carried in JSON strings (values in quotes in
// logfmt, YAML, cookie and header lines, prose and sentences, ending their string or holding their quote
// escaped), arrays of an address before a string that starts as a query's value may end, JSON
// percent-encoded in a query (blanks as "+" or "%20"), prose that names the key without a value, and echoes
// elsewhere of the values found under the name. Each part knows what Blank and LeaveOut must make of it,
// built from the same pieces and never by masking, so the whole copy is compared: outside a key's value
// nothing may change.
namespace ksid_oracle {

// Where a generated text's choices come from.
class Choices
{
public:
    virtual ~Choices() = default;
    // A number from 0 to bound - 1, bound from 1 to 256.
    virtual int below(int bound) = 0;
};

// The choices a fuzzer's input makes, a byte each; 0 once the input is used up.
class InputChoices : public Choices
{
public:
    InputChoices(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    int below(int bound) override { return position_ < size_ ? data_[position_++] % bound : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Choices drawn from a seeded generator.
class DrawnChoices : public Choices
{
public:
    explicit DrawnChoices(unsigned seed)
        : draws_(seed)
    {
    }
    int below(int bound) override { return static_cast<int>(draws_() % static_cast<unsigned>(bound)); }

private:
    std::mt19937 draws_;
};

// A text and the copies each masking must make of it.
struct Generated
{
    QString text;
    QString blanked;
    QString leftOut;
    // The text is one JSON document, and so must each copy be.
    bool json = false;
};

Generated generated(Choices& choices);

// What is wrong with the masked copy of the text, or nothing when it is the one the masking must make.
std::string mismatch(const Generated& generated, toolbox::KsidMasking masking, const QString& copy);

} // namespace ksid_oracle
