/*
 * Hands the arguments to ShellStartup and returns its exit code.
 */
#include "shellstartup.h"

int main(int argc, char *argv[])
{
    return ShellStartup::run(argc, argv);
}
