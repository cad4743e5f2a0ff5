// A stand-in view program for the view client's tests: an executable file (the client runs only
// those, through their open fd) that runs the shell script beside it, named as it is with ".sh"
// added, so that each test says in one line of shell what its view does.
#include <string>

#include <unistd.h>

int main(int, char** argv)
{
    const std::string script = std::string(argv[0]) + ".sh";
    char shell[] = "/bin/sh";
    char* const arguments[] = {shell, const_cast<char*>(script.c_str()), nullptr};
    ::execv(shell, arguments);
    return 127;
}
