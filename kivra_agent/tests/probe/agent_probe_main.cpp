// A main program's stand-in in the agent's tests: "hold-profile <id>" takes the profile's lock as a main
// program does at its start, says "held" or "refused" and keeps the lock until its standard input ends or it
// is killed.
#include <toolbox/process.h>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const std::string command = argc > 2 ? argv[1] : "";
    if (command != "hold-profile") {
        std::cerr << "usage: agent_test_probe hold-profile <id>\n";
        return 64;
    }
    std::cout << (toolbox::process::createKivraProfileMutex(std::stoll(argv[2])) ? "held" : "refused")
              << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) { }
    return 0;
}
