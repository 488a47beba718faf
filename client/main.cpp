// apiprobe: exercises every request of the client API against a running SSI.
#include "apiprobe.h"

int main(int argc, char** argv) { return apiprobe::apiprobe_main(argc, argv); }
