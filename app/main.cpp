#include "app/driver.h"

int main(int argc, char** argv) { return morsehom::runMorsehom(argc, argv); }
