/*
 * Hands arguments and standard streams to plotMain; its result becomes the exit status.
 */
#include <iostream>

#include "plot/plot_run.h"

int main(int argc, char** argv) { return morsehom::plot::plotMain(argc, argv, std::cout, std::cerr); }
