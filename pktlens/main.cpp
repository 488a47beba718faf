// pktlens: decodes the packets recorded in a trace log read on standard
// input and prints every header and body field of each.
#include <unistd.h>

#include <cstdio>

#include "td_decode.h"
#include "td_out.h"
#include "td_print.h"

int main(int argc, char** argv) {
  td_output_format = 0;
  td_adi_protocol = 0;
  opterr = 0;  // the usage line is the only complaint
  int option;
  while ((option = getopt(argc, argv, "sa")) != -1) {
    switch (option) {
      case 'a': td_adi_protocol = 1; break;
      case 's': td_output_format = 1; break;
      default: std::fputs("Usage: pktlens [-s] [-a] < infile\n", stderr); break;
    }
  }
  td_get_packet();
  td_out_flush();
  return 0;
}
