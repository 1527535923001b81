#include "remote_debugging.h"

#include <gtest/gtest.h>

namespace {

struct FlagsCase
{
    const char* flags;
    const char* kept; // nullptr: nothing to drop, the value stays as it is
};

} // namespace

// Every way the engine takes the remote-debugging switches from its flags goes, whatever surrounds it;
// the other switches stay as the engine would read them.
TEST(RemoteDebuggingFlags, DropsTheDebuggingSwitchesAndKeepsTheRest)
{
    const FlagsCase cases[] = {
        { "--remote-debugging-port=9222", "" },
        { "--remote-debugging-port 9222", "" },
        { "--remote-debugging-pipe", "" },
        { "-remote-debugging-port=9222", "" },
        { "--disable-gpu --remote-debugging-port=9222 --lang=de", "--disable-gpu --lang=de" },
        { "--remote-debugging-port 9222 --disable-gpu", "--disable-gpu" },
        { "--remote-debugging-port --disable-gpu", "--disable-gpu" },
        { "  --remote-debugging-pipe   --disable-gpu  ", "--disable-gpu" },
        { "--user-agent=\"a b\" --remote-debugging-pipe", "\"--user-agent=a b\"" },
        { "\"--remote-debugging-port=9222\"", "" },
        { "--disable-gpu --lang=de", nullptr },
        { "--remote-debugging-address=127.0.0.1", nullptr },
        { "", nullptr },
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::optional<QString> kept
            = pageshell::remote_debugging::flagsWithout(QString::fromLatin1(c.flags));
        ASSERT_EQ(kept.has_value(), c.kept != nullptr);
        if (kept) {
            EXPECT_EQ(*kept, QString::fromLatin1(c.kept));
        }
    }
}
