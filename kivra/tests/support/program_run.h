#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include <zmq.hpp>

namespace kivra_test {

// The bound of every wait for what the program, its engine or an agent does: reached only by a hang. A
// machine busy with builds makes an engine's start take many times its usual time.
constexpr int kHangBoundMs = 120000;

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
