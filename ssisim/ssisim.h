// The program's entry: option parsing, start-up and the event loop.
#ifndef SSISIM_SSISIM_H
#define SSISIM_SSISIM_H

namespace ssisim {

int run_main(int argc, char** argv);

}  // namespace ssisim

#endif
