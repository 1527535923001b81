/*
 * Serves the tone operations and the push of a message to every browser page. Tone listing and
 * choice go through the settings store, and only a listed tone id becomes the current tone.
 * Playback calls are handed to TonePlayCenter, which queues them to the GUI thread, so the replies
 * confirm the request, not the sound.
 */
#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_table.h"
#include "thrift_handler/reply_forms.h"
#include "thrift_handler/request_arguments.h"
#include "tone_play_center.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <storeops/profile/agent_context.h>
#include <storeops/service_utility/notify.h>

#include <optional>

using toolbox::ipc_define::RequestMsg;
using toolbox::ipc_define::ResponseMsg;
using toolbox::utility_structs::ToneInfo;

namespace ThriftHandler {
namespace {

using kivra_agent::TonePlayCenter;

ResponseMsg availableTones(const RequestMsg& request)
{
    ResponseMsg response = reply(request);
    // Each tone adds one JSON text in the list's order; with no tones the reply carries the id and
    // no results.
    addRecords(response, storeops::settingsStore().reader().allTones());
    return response;
}

ResponseMsg currentTone(const RequestMsg& request)
{
    ResponseMsg response = reply(request);
    addRecord(response, storeops::settingsStore().reader().currentTone());
    return response;
}

ResponseMsg setCurrentTone(const RequestMsg& request)
{
    // A missing or non-integer argument reads as 0, so it matches only a tone listed with id 0.
    const int toneId = lenientIntArgument(request, 0);
    std::optional<ToneInfo> chosen;
    // Only a listed tone is ever stored.
    for (const ToneInfo& tone : storeops::settingsStore().reader().allTones()) {
        // There is no break: with repeated ids, the last matching tone wins.
        if (tone.id == toneId)
            chosen = tone;
    }
    if (!chosen)
        return reply(request, { false });
    return reply(request, { storeops::settingsStore().writer().setCurrentTone(*chosen) });
}

// Both answer without results: the reply does not wait for the GUI thread.
ResponseMsg startPlayTone(const RequestMsg& request)
{
    const int profileId = profileIdArgument(request);
    // Missing, extra or non-integer arguments give -1, which is answered with a reply lacking an
    // id that clients count as failed.
    if (profileId == -1)
        return emptyReply();
    TonePlayCenter::get()->startPlayTone(profileId);
    return reply(request);
}

ResponseMsg stopPlayTone(const RequestMsg& request)
{
    const int profileId = profileIdArgument(request);
    if (profileId == -1)
        return emptyReply();
    TonePlayCenter::get()->stopPlayTone(profileId);
    return reply(request);
}

ResponseMsg playToneOnce(const RequestMsg& request)
{
    // Tone 3 plays ":/tones/tones/3.wav"; an id with no such resource plays nothing, yet the reply
    // still says true.
    TonePlayCenter::get()->playToneOnce(TonePlayCenter::toneResourcePath(lenientIntArgument(request, 0)));
    return reply(request, { true });
}

ResponseMsg pushMsgToAllBrowsers(const RequestMsg& request)
{
    storeops::utility::pushMsgToAllBrowser(textArgument(request, 0));
    return reply(request);
}

} // namespace

// The operations of tones and page messages.
void registerToneOperations(OperationTable& table)
{
    table.add(QStringLiteral("getAvailableTones"), availableTones);
    table.add(QStringLiteral("getCurrentTone"), currentTone);
    table.add(QStringLiteral("setCurrentTone"), setCurrentTone);
    table.add(QStringLiteral("startPlayTone"), startPlayTone);
    table.add(QStringLiteral("stopPlayTone"), stopPlayTone);
    table.add(QStringLiteral("playToneOnce"), playToneOnce);
    table.add(QStringLiteral("pushMsgToAllBrowsers"), pushMsgToAllBrowsers);
}

} // namespace ThriftHandler
