/*
 * Gathers streamed values into one log entry and hands it to the logger singleton when the object
 * is destroyed, so a temporary logs at the end of its full expression.
 */
#include "toolbox/log/normal_log.h"

#include "log/value_text.h"
#include "toolbox/log/logger.h"

namespace toolbox::log {

NormalLog::NormalLog(const QString& type, const QString& sourceFile, int line, Echo echo)
    : type_(type)
    , sourceFile_(sourceFile)
    , line_(QString::number(line))
    , echo_(echo)
{
}

NormalLog::~NormalLog()
{
    Logger::get()->log(type_, QVariant(toString()), sourceFile_, line_, echo_);
}

// Each value is cut to kQuotedTextChars characters on its own, and toString later joins the items
// with tabs.
NormalLog& NormalLog::operator<<(const QVariant& value)
{
    items_ << boundedText(valueText(value), kQuotedTextChars);
    return *this;
}

QString NormalLog::toString() const
{
    return items_.join(QLatin1Char('\t'));
}

} // namespace toolbox::log
