// Hand-built request messages for the simulator's tests: a message header
// and a body, with or without the IPC header in front.
#ifndef SSISIM_TESTS_PACKETS_H
#define SSISIM_TESTS_PACKETS_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "acs_requests.h"
#include "be.h"
#include "message_header.h"

namespace ssisim_test {

using Bytes = std::vector<uint8_t>;

// A message header and `body` (a record of acs_requests.h or raw bytes).
inline Bytes message(COMMAND command, int32_t version, const void* body, std::size_t body_length,
                     uint8_t options = EXTENDED, uint32_t extended = 0, uint16_t packet_id = 7, LOCKID lock_id = 0) {
  MESSAGE_HEADER h{};
  h.packet_id = packet_id;
  h.command = command;
  h.message_options = options;
  h.version = version;
  h.extended_options = extended;
  h.lock_id = lock_id;
  std::memcpy(h.access_id.user_id.user_label, "tester", 6);
  Bytes out(sizeof h + body_length);
  std::memcpy(out.data(), &h, sizeof h);
  if (body != nullptr && body_length > 0) std::memcpy(out.data() + sizeof h, body, body_length);
  return out;
}

template <typename Body, typename = std::enable_if_t<std::is_class_v<Body>>>
Bytes message(COMMAND command, int32_t version, const Body& body, uint8_t options = EXTENDED, uint32_t extended = 0) {
  return message(command, version, &body, sizeof body, options, extended);
}

inline Bytes message(COMMAND command, int32_t version, const Bytes& body, uint8_t options = EXTENDED) {
  return message(command, version, body.data(), body.size(), options);
}

// An IPC header in front of `msg`, naming `return_port` as the return socket
// and `pid` as the return process id.
inline Bytes with_ipc(const Bytes& msg, int return_port, uint32_t byte_count = 0, uint32_t pid = 4242) {
  IPC_HEADER ipc{};
  ipc.byte_count = byte_count != 0 ? byte_count : static_cast<uint32_t>(sizeof ipc + msg.size());
  ipc.module_type = TYPE_NONE;
  ipc.seq_num = 1;
  std::snprintf(ipc.return_socket, sizeof ipc.return_socket, "%d", return_port);
  ipc.return_pid = pid;
  Bytes out(sizeof ipc);
  std::memcpy(out.data(), &ipc, sizeof ipc);
  out.insert(out.end(), msg.begin(), msg.end());
  return out;
}

inline MOUNT_REQUEST mount_body() {
  MOUNT_REQUEST m{};
  std::memcpy(m.volume_id.external_label, "VOL001", 6);
  m.count = 1;
  m.drive_id[0] = DRIVEID{{{0, 1}, 2}, 3};
  return m;
}

}  // namespace ssisim_test

#endif
