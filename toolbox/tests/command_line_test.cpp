/*
 * Tests command line parsing. Switches must match whole arguments exactly, and the profile id is
 * read from the running application's arguments.
 */
#include "toolbox/command_line_arguments.h"
#include "toolbox/command_line_option.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

TEST(CommandLineArguments, SwitchesMatchWholeArgumentsExactly)
{
    const char* argv[] = { "/opt/kivra/kivra_launcher", "-d", "--profile=3" };
    const toolbox::CommandLineArguments arguments(3, argv);
    EXPECT_EQ(arguments.arguments().size(), 3);
    EXPECT_TRUE(arguments.hasSwitch(QStringLiteral("-d")));
    EXPECT_FALSE(arguments.hasSwitch(QStringLiteral("-D")));
    EXPECT_FALSE(arguments.hasSwitch(QStringLiteral("-ic")));
    EXPECT_FALSE(arguments.hasSwitch(QStringLiteral("--profile")));
}

TEST(CommandLineOption, ProfileIdFromTheApplicationArguments)
{
    // Before any application object exists in this test, the id reads as -1.
    EXPECT_EQ(toolbox::commandLineOption().profileId, -1);

    struct Case
    {
        std::vector<const char*> args;
        int profileId;
    };
    // An empty or overflowing number gives -1, and the first of two options wins. The name is
    // case-sensitive, and text around the option does not stop it being found.
    const Case cases[] = {
        { { "--profile=12" }, 12 },
        { { "--profile=" }, -1 },
        { { "--profile=99999999999" }, -1 },
        { {}, -1 },
        { { "x--profile=7y" }, 7 },
        { { "--profile=4", "--profile=5" }, 4 },
        { { "--Profile=4" }, -1 },
    };
    for (const Case& c : cases) {
        // The byte arrays must outlive the application object, which keeps pointers into argv.
        // argc counts them but not the null terminator.
        std::vector<QByteArray> storage { "Kivra" };
        for (const char* arg : c.args)
            storage.emplace_back(arg);
        std::vector<char*> argv;
        for (QByteArray& arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        const QCoreApplication app(argc, argv.data());
        EXPECT_EQ(toolbox::commandLineOption().profileId, c.profileId) << (c.args.empty() ? "" : c.args[0]);
    }
}
