/*
 * Hands the arguments to runApplication() and exits with its result.
 */
#include "application.h"

int main(int argc, char* argv[])
{
    return norvane::runApplication(argc, argv);
}
