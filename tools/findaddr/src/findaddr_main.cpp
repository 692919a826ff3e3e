// findaddr CARD ...: see nav/findaddr/find_addr.h.
#include <cstdio>

#include "nav/findaddr/find_addr.h"

// Runs RunFindAddr on stdout and exits with 1 when the final flush fails.
int main(int argc, char** argv) {
    const int rc = nav::findaddr::RunFindAddr(argc, argv, stdout);
    return std::fflush(stdout) == 0 ? rc : 1;
}
