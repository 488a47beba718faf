// ssisim's diagnostics: one line on standard error each, "TIME ssisim: TEXT",
// whole even when several threads write at once.
#ifndef SSISIM_GATEWAY_DIAGNOSTIC_H
#define SSISIM_GATEWAY_DIAGNOSTIC_H

namespace ssisim {

void diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ssisim

#endif
