#pragma once

namespace toolbox {

struct CommandLineOption
{
    // The profile the main program shows, from "--profile=<id>"; -1 when none was given.
    int profileId = -1;
};

// Read from the application object's arguments; the profile id stays -1 before that object exists.
// Call from the thread that made the application object.
CommandLineOption commandLineOption();

} // namespace toolbox
