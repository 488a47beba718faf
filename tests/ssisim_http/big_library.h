// An inventory of a large library for the status page's tests: two LSMs of
// panels of 25 x 40 cells (as many as the volumes fill, and ten more each),
// sixteen drives, a CAP, and `volumes` volumes V00000, V00001, ... filled
// in cell order, LSM 0,0 first; every tenth a scratch volume of pool 5 and
// every 997th a cleaning cartridge. At most 100,000 volumes (the labels).
#ifndef SSISIM_HTTP_TESTS_BIG_LIBRARY_H
#define SSISIM_HTTP_TESTS_BIG_LIBRARY_H

#include <cstddef>
#include <string>

namespace http_test {

std::string big_inventory(std::size_t volumes);

// Where big_inventory puts volume `n`: "0,L,P,R,C".
std::string big_library_cell(std::size_t n, std::size_t volumes);

}  // namespace http_test

#endif
