#include "print/watched_job.h"

namespace hostos::print {
namespace {

using P = JobPhase;
using A = JobAnswer;

constexpr int kPhases = 5;
constexpr int kEvents = 7;

constexpr JobStep stay(JobPhase phase)
{
    return { phase, A::None, false };
}
// Answered, and the watcher is done with it.
constexpr JobStep end(JobAnswer told)
{
    return { P::Held, told, true };
}
// Answered, and still canceled.
constexpr JobStep answerAndCancel(JobAnswer told, JobPhase next)
{
    return { next, told, false };
}
// Settled after its answer: nothing more to tell.
constexpr JobStep settle()
{
    return { P::Held, A::None, true };
}

// Rows: the phase; columns: Release, Printed, Failed, PrinterStopped, Undelivered, CancelTimeOut, GiveUp.
// A job that ends answers once; a job answered already leaves without a second answer. A held job cannot
// print, so a stopped printer answers it at once, and it is canceled afterwards; a job that may print is
// canceled first and answered once the spooler confirms, or with a warning at the cancel time-out.
constexpr JobStep kSteps[kPhases][kEvents] = {
    /* Held */
    { stay(P::Released), end(A::Printed), end(A::NotPrinted), answerAndCancel(A::NotPrinted, P::AnsweredHeld),
        answerAndCancel(A::NotPrinted, P::AnsweredHeld), stay(P::Held), stay(P::Held) },
    /* Released */
    { stay(P::Released), end(A::Printed), end(A::NotPrinted), stay(P::Stopping), stay(P::Released),
        stay(P::Released), stay(P::Released) },
    /* Stopping */
    { stay(P::Stopping), end(A::Printed), end(A::NotPrinted), stay(P::Stopping), stay(P::Stopping),
        answerAndCancel(A::NotPrintedMayPrint, P::AnsweredMayPrint), stay(P::Stopping) },
    /* AnsweredHeld: released by somebody after its answer, it may print */
    { stay(P::AnsweredMayPrint), settle(), settle(), stay(P::AnsweredHeld), stay(P::AnsweredHeld),
        stay(P::AnsweredHeld), settle() },
    /* AnsweredMayPrint */
    { stay(P::AnsweredMayPrint), settle(), settle(), stay(P::AnsweredMayPrint), stay(P::AnsweredMayPrint),
        stay(P::AnsweredMayPrint), settle() },
};

} // namespace

JobStep nextStep(JobPhase phase, JobEvent event)
{
    return kSteps[static_cast<int>(phase)][static_cast<int>(event)];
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
