#include "eraser/Program/FrontEndRegistry.h"
#include "eraser/Program/FrontEnds.h"
#include "eraser/Program/ProgramStart.h"

int main(int argc, char** argv)
{
    FrontEndRegistry frontEnds;
    RegisterFrontEnds(frontEnds);
    return ProgramStart::Run(argc, argv, frontEnds);
}
