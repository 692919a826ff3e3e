// coordconv: see nav/coordconv/coordconv.h.
#include <iostream>
#include <string>
#include <vector>

#include "nav/coordconv/coordconv.h"

// argv + 1 skips the program name, which Run expects to be left out.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return nav::coordconv::Run(args, std::cin, std::cout, std::cerr);
}
