/*
 * Checks what JsonDocument writes to Qt's message log when parsing fails or when it is given no
 * text. A fixture installs a handler that appends each message to the shared captured list, and it
 * puts back the previous handler afterwards. The tests then check that the messages name the parse
 * error and the input's length but quote none of the input's keys or values.
 */
#include "toolbox/json_document.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using toolbox::JsonDocument;

// Shared with the free handler because qInstallMessageHandler takes a plain function pointer;
// SetUp clears it so that each test sees only its own messages.
QStringList captured;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured.append(message);
}

// Captures Qt's debug output for the lifetime of the fixture.
class DebugOutputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        captured.clear();
        // The previous handler is kept so that TearDown can restore it and later tests log as they
        // did before.
        m_previous = qInstallMessageHandler(capture);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(DebugOutputTest, ParseErrorWritesNoneOfTheInput)
{
    const QString text
        = QStringLiteral("{\"ksid\": \"s3cr3t-login-key\", \"mobile\": \"13800138000\" broken");
    JsonDocument doc;
    QString error;
    EXPECT_FALSE(doc.fromString(text, error));
    ASSERT_FALSE(captured.isEmpty());
    const QString output = captured.join(QLatin1Char('\n'));
    EXPECT_TRUE(output.contains(error)) << output.toStdString();
    // The input's length must appear, so the message describes the input without quoting any of
    // it.
    EXPECT_TRUE(output.contains(QString::number(text.size()))) << output.toStdString();
    for (const char* secret : { "ksid", "s3cr3t", "13800138000" })
        EXPECT_FALSE(output.contains(QLatin1String(secret))) << output.toStdString();
}

TEST_F(DebugOutputTest, NonObjectWritesNoneOfTheInput)
{
    JsonDocument doc;
    QString error;
    EXPECT_FALSE(doc.fromString(QStringLiteral("[{\"ksid\": \"s3cr3t\"}]"), error));
    ASSERT_FALSE(captured.isEmpty());
    const QString output = captured.join(QLatin1Char('\n'));
    EXPECT_TRUE(output.contains(QLatin1String("json is not object"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("s3cr3t"))) << output.toStdString();
}

TEST_F(DebugOutputTest, EmptyTextBuildsAnEmptyDocumentSilently)
{
    EXPECT_EQ(JsonDocument(QString()).toString(), QStringLiteral("{\n}\n"));
    EXPECT_TRUE(captured.isEmpty());
}

} // namespace
