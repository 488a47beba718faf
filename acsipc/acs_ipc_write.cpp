// The SSI's socket: its name from the environment, and writes to it.
#include <cstdlib>
#include <cstring>

#include "acs_transport.h"
#include "acsipc.h"
#include "cl_ipc.h"

namespace {

// Up to 16 characters and a NUL. Fixed for the process once determined.
constexpr size_t ACS_SSI_SOCKNAME_MAX = 16;
char st_ssi_sockname[ACS_SSI_SOCKNAME_MAX + 1];
bool st_ssi_sockname_set = false;

constexpr const char* ACS_DEFAULT_SSI_SOCKET = "50004";

}  // namespace

const char* acs_get_sockname() {
  if (st_ssi_sockname_set) return st_ssi_sockname;
  const char* value = std::getenv("TOLMA_SSI_SOCKET");
  if (value == nullptr) value = ACS_DEFAULT_SSI_SOCKET;
  size_t length = 0;
  for (const char* p = value; *p != '\0'; ++p, ++length) {
    // Only decimal digits name a socket. A value too long for the name
    // buffer is refused the same way rather than cut to another port.
    if (*p < '0' || *p > '9' || length >= ACS_SSI_SOCKNAME_MAX) {
      acs_caller = ACS_CALLER_GET_SOCKNAME;
      acs_error(ACSMSG_BAD_SOCKET_NAME, value);
      return nullptr;
    }
  }
  std::memcpy(st_ssi_sockname, value, length + 1);
  st_ssi_sockname_set = true;
  return st_ssi_sockname;
}

STATUS acs_socket_ipc_write(void* packet, int32_t byte_count) {
  const char* name = acs_get_sockname();
  // A missing name is refused by cl_ipc_write like any other bad name.
  if (cl_ipc_write(name, packet, byte_count) != STATUS_SUCCESS) {
    acs_caller = ACS_CALLER_IPC_WRITE;
    acs_error(ACSMSG_IPC_WRITE_FAILED);
    return STATUS_IPC_FAILURE;
  }
  return STATUS_SUCCESS;
}
