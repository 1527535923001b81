#include "pageshell/remote_debugging.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QStringList>

#include <vector>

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
        // The engine trims every word of blanks before it looks for a switch.
        { "--disable-gpu \t--remote-debugging-port=9340", "--disable-gpu" },
        { "--disable-gpu\t --remote-debugging-pipe\t", "--disable-gpu\t" },
        { "--disable-gpu \n--remote-debugging-port=9340\r\n", "--disable-gpu" },
        { "\v--remote-debugging-port=9340\f --lang=de", "--lang=de" },
        { "\"\t--remote-debugging-port=9340\"", "" },
        { "\t--remote-debugging-port\t 9340 --lang=de", "--lang=de" },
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

// A program's own arguments are read by the engine too when its flags variable is unset: the same
// switches, in the same spellings, leave them, and the rest stay in their order.
TEST(RemoteDebuggingArguments, DropsTheDebuggingSwitchesAndKeepsTheRest)
{
    struct ArgumentsCase
    {
        QByteArrayList arguments; // after the program's name
        QByteArrayList kept;
    };
    const ArgumentsCase cases[] = {
        { { "--remote-debugging-port=9222" }, {} },
        { { "--profile=7", "--remote-debugging-port", "9222", "-d" }, { "--profile=7", "-d" } },
        { { "\t--remote-debugging-pipe", "-ic" }, { "-ic" } },
        { { "--remote-debugging-port=9222\n", "\r-remote-debugging-pipe" }, {} },
        { { "--profile=7", "-d" }, { "--profile=7", "-d" } },
        { {}, {} },
    };
    for (const ArgumentsCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QByteArrayList words { "kivra" };
        words += c.arguments;
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(argv.size()) - 1;

        pageshell::remote_debugging::dropFromArguments(argc, argv.data());

        QByteArrayList kept;
        for (int i = 1; i < argc; ++i)
            kept << argv[static_cast<size_t>(i)];
        EXPECT_EQ(kept, c.kept);
        EXPECT_STREQ(argv[0], "kivra");
        EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
    }
}
