#pragma once

#include "pack_engine.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

namespace webapp_test {

// The main program's answers to the sample's self-test on a plain machine: one profile, no printer,
// nothing that opens web addresses and no printer panel (the programs answer false when they could not
// start one). What a call stores (environment values, the clipboard, the settings mode) later calls
// read back. The bridge's own refusals (calls it never hands on) get no answer, nor does a reload.
// Any thread.
class PlainDesktop
{
public:
    std::optional<Answer> answer(const Request& request);

private:
    Answer answerLocked(const QString& method, const QJsonObject& params);

    std::mutex mutex_; // guards the stored values below
    QMap<QString, QString> env_;
    QString clipboard_;
    QString settingsMode_ = QStringLiteral("basis");
    QJsonObject profile_;
};

} // namespace webapp_test
