// TavikPack FSDir OutputRomFile
#include "tools/pack/pack.h"

int main(int argc, char** argv) { return PackMain(argc, argv); }
