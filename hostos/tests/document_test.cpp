/*
 * Checks that Document keeps its own copy of the bytes it is given. Changes to the source, to
 * copies and to assigned documents stay apart, and self-assignment keeps the content. Unusable
 * input yields an empty document whose content pointer is still non-null.
 */
#include "hostos/print/document.h"

#include <gtest/gtest.h>

#include <QByteArray>

using hostos::print::Document;

namespace {

QByteArray bytesOf(const Document& document)
{
    // The length comes from contentLength, so embedded zero bytes, like the one in the receipt
    // below, are counted.
    return QByteArray(static_cast<const char*>(document.content()), document.contentLength());
}

TEST(DocumentTest, OwnsACopyOfTheBytes)
{
    QByteArray source("\x1b@receipt\0tail", 14);
    const Document document(source.constData(), source.size());
    source[0] = 'X';

    EXPECT_EQ(bytesOf(document), QByteArray("\x1b@receipt\0tail", 14));
}

TEST(DocumentTest, CopiesNeverShareTheBuffer)
{
    const Document original("abc", 3);
    Document copied(original);
    Document assigned("longer text", 11);
    // Assigning a 3-byte document over an 11-byte one must leave exactly those 3 bytes, in a
    // buffer of its own.
    assigned = original;

    static_cast<char*>(copied.content())[0] = 'X';
    static_cast<char*>(assigned.content())[1] = 'Y';

    EXPECT_EQ(bytesOf(original), QByteArray("abc"));
    EXPECT_EQ(bytesOf(copied), QByteArray("Xbc"));
    EXPECT_EQ(bytesOf(assigned), QByteArray("aYc"));
    EXPECT_NE(copied.content(), original.content());
}

TEST(DocumentTest, SelfAssignmentKeepsTheBytes)
{
    Document document("abc", 3);
    Document& same = document;
    document = same;

    EXPECT_EQ(bytesOf(document), QByteArray("abc"));
}

TEST(DocumentTest, UnusableInputGivesAnEmptyDocument)
{
    const Document empty("abc", 0);
    const Document negative("abc", -5);
    const Document nothing(nullptr, 10);

    for (const Document* document : { &empty, &negative, &nothing }) {
        EXPECT_EQ(document->contentLength(), 0);
        EXPECT_NE(document->content(), nullptr);
    }
}

} // namespace
