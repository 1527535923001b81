#pragma once

#include <testsupport/hang_bound.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include <zmq.hpp>

namespace kivra_test {

using testsupport::kHangBoundMs;

// The test process's one bus context, the bus library set up on it at first use.
zmq::context_t& busContext();

// Polls (every 50 ms) until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int boundMs);

// Starts the built program copied as "Kivra" into the folder, offscreen and without GPU, from the folder
// unless another working directory is named; its errors go to the test's. The variables are set for it
// last, over the test's environment and those settings.
void startKivra(QProcess& process, const QString& folder, const QStringList& arguments,
    const QString& workingDirectory = QString(),
    const QProcessEnvironment& variables = QProcessEnvironment());

} // namespace kivra_test
