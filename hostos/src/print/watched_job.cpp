#include "print/watched_job.h"

namespace hostos::print {
namespace {

using P = JobPhase;
using A = JobAnswer;

constexpr int kPhases = 5;
constexpr int kEvents = 7;

constexpr JobStep stay(JobPhase phase)
{
    return { phase, A::None, false, false };
}
// The event cannot come in this phase: the job stays as it is, and the watcher logs it.
constexpr JobStep never(JobPhase phase)
{
    return { phase, A::None, false, true };
}
// Answered, and the watcher is done with it.
constexpr JobStep end(JobAnswer told)
{
    return { P::Held, told, true, false };
}
// Answered, and still canceled.
constexpr JobStep answerAndCancel(JobAnswer told, JobPhase next)
{
    return { next, told, false, false };
}
// Settled after its answer: nothing more to tell.
constexpr JobStep settle()
{
    return { P::Held, A::None, true, false };
}

// Rows: the phase; columns: Release, Printed, Failed, PrinterStopped, Undelivered, CancelTimeOut, GiveUp.
// A job that ends answers once; a job answered already leaves without a second answer. A held job cannot
// print, so a stopped printer answers it at once, and it is canceled afterwards; a job that may print is
// canceled first and answered once the spooler confirms, or with a warning at the cancel time-out. Only a
// job in line takes a stopped printer, only a new one a failed hand-over, only a stopping one the cancel
// time-out, only an answered one the give-up: anything else of these cannot happen (`never`).
constexpr JobStep kSteps[kPhases][kEvents] = {
    /* Held */
    { stay(P::Released), end(A::Printed), end(A::NotPrinted), answerAndCancel(A::NotPrinted, P::AnsweredHeld),
        answerAndCancel(A::NotPrinted, P::AnsweredHeld), never(P::Held), never(P::Held) },
    /* Released */
    { stay(P::Released), end(A::Printed), end(A::NotPrinted), stay(P::Stopping), never(P::Released),
        never(P::Released), never(P::Released) },
    /* Stopping: seen released again, it changes nothing */
    { stay(P::Stopping), end(A::Printed), end(A::NotPrinted), never(P::Stopping), never(P::Stopping),
        answerAndCancel(A::NotPrintedMayPrint, P::AnsweredMayPrint), never(P::Stopping) },
    /* AnsweredHeld: released by somebody after its answer, it may print */
    { stay(P::AnsweredMayPrint), settle(), settle(), never(P::AnsweredHeld), never(P::AnsweredHeld),
        never(P::AnsweredHeld), settle() },
    /* AnsweredMayPrint */
    { stay(P::AnsweredMayPrint), settle(), settle(), never(P::AnsweredMayPrint), never(P::AnsweredMayPrint),
        never(P::AnsweredMayPrint), settle() },
};

} // namespace

JobStep nextStep(JobPhase phase, JobEvent event)
{
    return kSteps[static_cast<int>(phase)][static_cast<int>(event)];
}

const char* nameOf(JobPhase phase)
{
    static const char* const kNames[kPhases]
        = { "held", "released", "stopping", "answered held", "answered and may print" };
    return kNames[static_cast<int>(phase)];
}

const char* nameOf(JobEvent event)
{
    static const char* const kNames[kEvents] = { "release", "printed", "failed", "printer stopped",
        "hand-over failed", "cancel time-out", "given up" };
    return kNames[static_cast<int>(event)];
}

bool isInLine(JobPhase phase)
{
    return phase == P::Held || phase == P::Released;
}

bool mayPrint(JobPhase phase)
{
    return phase == P::Released || phase == P::Stopping || phase == P::AnsweredMayPrint;
}

bool isAnswered(JobPhase phase)
{
    return phase == P::AnsweredHeld || phase == P::AnsweredMayPrint;
}

} // namespace hostos::print
