// quarnel-calc: the calculation of the window, from the command line. The
// program is RunCalcCommand on the process's own streams.
#include <iostream>

#include "app/calc_command.h"

int main(int argc, char** argv) {
  return quarnel::RunCalcCommand(argc, argv, std::cout, std::cerr);
}
