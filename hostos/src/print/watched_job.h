#pragma once

#include "print/spooler_if.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>

namespace hostos::print {

// Where a receipt's spooler job stands for the watcher. Only a job in line can be released; only a job
// that may print can print after its answer, which is why it is canceled before it is answered.
enum class JobPhase {
    Held, // in line, unanswered: the spooler keeps it back until it is released, so it cannot print
    Released, // in line, unanswered: released (its release asked, or seen released), so it may print
    Stopping, // its printer stopped while it may print: canceled, answered once the spooler confirms
    AnsweredHeld, // answered not printed, never released: canceled again until the spooler confirms
    AnsweredMayPrint, // answered not printed with a warning, its cancel unconfirmed: it may print yet
};

// What happens to a job.
enum class JobEvent {
    Release, // its release was asked (one without an answer may still be carried out), or it was seen
             // released
    Printed, // the spooler finished it
    Failed, // the spooler canceled or aborted it, or does not know it
    PrinterStopped, // the job in print on its queue made no progress for the time-out
    Undelivered, // its hand-over failed and the spooler never confirmed the cancel of the job it made
    CancelTimeOut, // its cancel was not confirmed within the cancel time-out
    GiveUp, // answered long ago and still not confirmed canceled: left to the agent's next start
};

// What the caller is told when a job takes a step.
enum class JobAnswer {
    None,
    Printed,
    NotPrinted,
    NotPrintedMayPrint, // not printed, with the warning that it may print until its cancel gets through
};

struct JobStep
{
    JobPhase next;
    JobAnswer answer;
    bool settled; // the watcher is done with the job
    bool impossible; // the event cannot come in the phase: nothing changes, and it is logged
};

// The one transition function of a job's phase.
JobStep nextStep(JobPhase phase, JobEvent event);

// For the log.
const char* nameOf(JobPhase phase);
const char* nameOf(JobEvent event);

bool isInLine(JobPhase phase);
bool mayPrint(JobPhase phase);
bool isAnswered(JobPhase phase);

// One receipt's job as the watcher follows it, its times on the watcher's clock.
struct WatchedJob
{
    using Callback = std::function<void(int jobId, const QString& printerName, bool printed)>;

    std::uint64_t serial = 0;
    HandedOverJob handOver;
    Callback callback;
    JobPhase phase = JobPhase::Held;
    // The spooler showed it held at the last look: a release not asked yet, or one it refused.
    bool shownHeld = false;
    // Answered or ended: the watcher is done with it, and takes it out after the look.
    bool settled = false;
    std::chrono::milliseconds handedOverAt { 0 };
    // The moment its printer was found stopped (Stopping) or it was answered (Answered*).
    std::chrono::milliseconds stoppedAt { 0 };
    std::chrono::milliseconds answeredAt { 0 };
    // When an answered job was last canceled again, and a retry later may be again.
    std::chrono::milliseconds nextCancel { 0 };
    // Its own connections to a network printer (keys of the spooler's printerIntake), those that came
    // while it was in print.
    QStringList connections;
};

} // namespace hostos::print
