// tintwell-apply: the tintwell command line with the image library loaded,
// started by `tintwell apply`.
#include <iostream>

#include "cli/images/ApplyCommand.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return tintwell::cli::runTintwell(argc, argv, std::cin, std::cout, std::cerr,
                                      tintwell::cli::runApplyRequest);
}
