// findpoi CARD ...: see nav/findpoi/find_poi.h.
#include <cstdio>

#include "nav/findpoi/find_poi.h"

// Runs RunFindPoi with its output on stdout; a failed flush returns 1.
int main(int argc, char** argv) {
    const int rc = nav::findpoi::RunFindPoi(argc, argv, stdout);
    return std::fflush(stdout) == 0 ? rc : 1;
}
