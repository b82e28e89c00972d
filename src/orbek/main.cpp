/*
 * Hands the command line to runEntry and returns its exit code.
 */
#include "orbek/app/app_entry.h"

int main(int argc, char** argv)
{
    return orbek::runEntry(argc, argv);
}
