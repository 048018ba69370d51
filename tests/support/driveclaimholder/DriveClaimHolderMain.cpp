// Another program of the suite, for the drive-claim tests: claims the drive its argument
// names (\\.\PhysicalDriveN) on the machine WINAPI_MACHINE names and says "held", or says
// "refused" and who holds it and ends with 1. A held claim lasts until standard input ends.
#include "common/Trust/DriveClaims.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drive_claim_holder \\\\.\\PhysicalDriveN\n");
        return 2;
    }
    std::string holder;
    if (!Common::Trust::DriveClaims::Claim(argv[1], &holder)) {
        std::printf("refused %s\n", holder.c_str());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {}
    return 0;
}
