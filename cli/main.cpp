#include <iostream>

#include "cli/Tintwell.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return tintwell::cli::runTintwell(argc, argv, std::cin, std::cout, std::cerr);
}
