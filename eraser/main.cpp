#include "eraser/FrontEndRegistry.h"
#include "eraser/FrontEnds.h"
#include "eraser/ProgramStart.h"

int main(int argc, char** argv)
{
    FrontEndRegistry frontEnds;
    RegisterFrontEnds(frontEnds);
    return ProgramStart::Run(argc, argv, frontEnds);
}
