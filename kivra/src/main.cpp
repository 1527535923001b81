/*
 * Hands the whole run to kivraMain and returns its exit code.
 */
#include "kivra/kivra_main.h"

int main(int argc, char** argv)
{
    return kivra::kivraMain(argc, argv);
}
