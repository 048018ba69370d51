#include "builder/Program/ProgramStart.h"

int main(int argc, char** argv)
{
    return builderMain(argc, argv);
}
