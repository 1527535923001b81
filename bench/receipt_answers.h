#pragma once

#include "storeops/printer/printer.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A restaurant order of forty lines, told apart by its number.
inline QByteArray benchReceipt(int number)
{
    QByteArray bytes("\x1b@\x1b\x61\x01");
    bytes += QStringLiteral("青禾桌 订单 #%1\n").arg(number).toUtf8();
    for (int line = 0; line < 40; ++line)
        bytes += QStringLiteral("招牌红烧牛肉面 %1 号    x1    28.50\n").arg(line).toUtf8();
    bytes += QByteArray("\x1dV\x42\x00", 4);
    return bytes;
}

// The bytes the printer gets for a receipt.
inline QByteArray documentOf(const QByteArray& bytes)
{
    const hostos::print::Document document = storeops::Printer::buildDocument(bytes);
    return QByteArray(static_cast<const char*>(document.content()), document.contentLength());
}

// The answers of a burst's receipts, by receipt number, as they come from the print queue; shared with
// the callbacks, so that a late one finds them alive.
class ReceiptAnswers
{
public:
    explicit ReceiptAnswers(int count)
        : answers_(static_cast<size_t>(count))
    {
    }
    static std::function<void(bool)> callback(const std::shared_ptr<ReceiptAnswers>& answers, int number)
    {
        return [answers, number](bool printed) {
            std::lock_guard<std::mutex> lock(answers->mutex_);
            answers->answers_[static_cast<size_t>(number)] = printed;
            answers->changed_.notify_all();
        };
    }
    // True when every receipt was answered within the guard.
    bool waitForAll(std::chrono::milliseconds guard)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, guard, [this] {
            return std::all_of(answers_.begin(), answers_.end(),
                [](const std::optional<bool>& answer) { return answer.has_value(); });
        });
    }
    // None while the receipt is not answered yet.
    std::optional<bool> of(int number)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answers_[static_cast<size_t>(number)];
    }
    // "printed", "not printed" or "no answer yet".
    std::string describe(int number)
    {
        const std::optional<bool> answer = of(number);
        return !answer ? "no answer yet" : (*answer ? "printed" : "not printed");
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<bool>> answers_;
};
