/*
 * Turns a trace log into packets, one for each call of next(). Lines are read in order; time-stamp
 * and source lines are remembered until a "0000:" line opens a packet, and dump lines add their
 * bytes to it. A packet has no end mark of its own, so it is handed out when the next one opens or
 * the input ends, after a check that its headers are complete. The first misfit is stored as the
 * error and stops the reader for good.
 */
#include "trace_log.h"

#include <cctype>
#include <cstring>

#include "message_header.h"

namespace {

// Pairs per full dump line: a shorter line ends its packet.
constexpr std::size_t PAIRS_PER_LINE = 16;
// The first pair of a dump line and the distance between pairs.
constexpr std::size_t FIRST_PAIR = 8;
// Two digits and a blank, so the pairs start at index 8, 11, 14 and so on, the sixteenth at 53.
constexpr std::size_t PAIR_STEP = 3;
// A traced packet: a CSI header and at most one message.
constexpr std::size_t MAX_PACKET = CSI_ADI_HEADER_SIZE + MAX_MESSAGE_SIZE;
// Longer lines are kept only this far: no trace line of interest comes near.
constexpr std::size_t MAX_LINE = 4096;

// The next line without its newline, at most MAX_LINE characters of it;
// false at the end of the input. `ended`: the line had its newline;
// `cut`: it was longer than MAX_LINE.
bool st_read_line(std::istream& in, std::string& line, bool& ended, bool& cut) {
  line.clear();
  ended = false;
  cut = false;
  // Reading from the buffer character by character lets an overlong line be consumed to its end
  // while only its beginning is stored, so the next call starts on a new line.
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
    any = true;
    if (c == '\n') {
      ended = true;
      return true;
    }
    if (line.size() < MAX_LINE) {
      line += static_cast<char>(c);
    } else {
      cut = true;
    }
  }
  // A last line without a newline is still returned, with ended false. Only an input with nothing
  // left gives false.
  return any;
}

int st_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The offset has four characters, so its colon is at index 4, as in "0010:".
bool st_is_dump_line(const std::string& line) { return line.size() > 4 && line[4] == ':'; }

}  // namespace

bool is_time_stamp_line(const std::string& line) {
  // The date, the time and their separators take 18 characters and the shortest module name 3.
  // Shorter lines must go before the indexing below.
  if (line.size() < 21) return false;
  if (line[2] != '-' || line[5] != '-' || line[8] != ' ' || line[11] != ':' || line[14] != ':') return false;
  return line.compare(18, 3, "CSI") == 0 || line.compare(18, 3, "SSI") == 0 || line.compare(18, 5, "MOKAR") == 0;
}

std::optional<std::time_t> time_stamp_time(const std::string& line) {
  if (!is_time_stamp_line(line)) return std::nullopt;
  std::tm tm{};
  const char* p = line.c_str();
  auto two = [p](int at, int& out) {
    if (!std::isdigit(static_cast<unsigned char>(p[at])) || !std::isdigit(static_cast<unsigned char>(p[at + 1])))
      return false;
    out = (p[at] - '0') * 10 + (p[at + 1] - '0');
    return true;
  };
  int month = 0, day = 0, year = 0;
  if (!two(0, month) || !two(3, day) || !two(6, year) || !two(9, tm.tm_hour) || !two(12, tm.tm_min) ||
      !two(15, tm.tm_sec))
    return std::nullopt;
  // A second of 60 is allowed for leap seconds.
  if (month < 1 || month > 12 || day < 1 || day > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
    return std::nullopt;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // tm_year counts from 1900, so 24 becomes 124, which is 2024.
  tm.tm_year = year + 100;  // two-digit years are of this century
  // Lets mktime work out whether daylight saving time applied.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

// Returns false so that callers can end with it directly. The pending packet is dropped, and done_
// makes later calls of next() return false at once.
bool TraceReader::fail(std::size_t line, std::string reason) {
  error_ = TraceError{line, std::move(reason)};
  done_ = true;
  pending_.reset();
  return false;
}

// Checks that the pending packet holds its headers and hands it out.
bool TraceReader::finish(TracePacket& packet) {
  TracePacket p = std::move(*pending_);
  pending_.reset();
  const std::size_t csi = csi_header_size(form_);
  std::size_t need = csi + V0_MESSAGE_HEADER_SIZE;
  // The options byte is read only when the shorter header is there in full. If it has EXTENDED
  // set, the longer header is required instead.
  if (p.bytes.size() >= need && (p.bytes[csi + offsetof(MESSAGE_HEADER, message_options)] & EXTENDED) != 0)
    need = csi + sizeof(MESSAGE_HEADER);
  if (p.bytes.size() < need) {
    return fail(last_dump_line_, "the packet that starts on line " + std::to_string(p.line) + " ends after " +
                                     std::to_string(p.bytes.size()) + " bytes, inside its headers (" +
                                     std::to_string(need) + " bytes)");
  }
  packet = std::move(p);
  return true;
}

// Adds one line's bytes to the pending packet, or records why the line does not fit. The tests on
// the line as a whole come first, so pending_ is known to exist before it is used.
bool TraceReader::take_dump_line(const std::string& line, bool ended, bool too_long) {
  if (too_long) return fail(line_number_, "a dump line longer than " + std::to_string(MAX_LINE) + " characters");
  if (!pending_) return fail(line_number_, "a dump line outside a packet (no \"0000:\" line before it)");
  if (pending_ended_)
    return fail(line_number_, "a dump line after the short last line of the packet that starts on line " +
                                  std::to_string(pending_->line));
  if (!ended) return fail(line_number_, "the trace ends in the middle of a dump line");
  std::size_t pairs = 0;
  std::size_t pos = FIRST_PAIR;
  for (; pos < line.size(); pos += PAIR_STEP) {
    // A blank where a pair should start ends the bytes of a short line. After it only blanks may
    // follow, which the second loop checks.
    if (std::isspace(static_cast<unsigned char>(line[pos]))) break;
    int high = st_hex(line[pos]);
    // A single digit at the end of the line has no partner and is refused as no hex pair.
    int low = pos + 1 < line.size() ? st_hex(line[pos + 1]) : -1;
    if (high < 0 || low < 0 || (pos + 2 < line.size() && line[pos + 2] != ' ' && line[pos + 2] != '\t'))
      return fail(line_number_, "column " + std::to_string(pos + 1) + " holds no hex pair");
    if (pending_->bytes.size() >= MAX_PACKET)
      return fail(line_number_, "the packet is longer than " + std::to_string(MAX_PACKET) + " bytes");
    pending_->bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    ++pairs;
  }
  for (; pos < line.size(); ++pos)
    if (!std::isspace(static_cast<unsigned char>(line[pos])))
      return fail(line_number_, "column " + std::to_string(pos + 1) + " holds no hex pair");
  if (pairs == 0) return fail(line_number_, "a dump line without bytes");
  // A full line leaves the packet open. One whose size is a multiple of 16 therefore ends only at
  // the next "0000:" line or the end of the input.
  if (pairs < PAIRS_PER_LINE) pending_ended_ = true;
  last_dump_line_ = line_number_;
  return true;
}

bool TraceReader::next(TracePacket& packet) {
  if (done_) return false;
  std::string line;
  bool ended = false;
  bool too_long = false;
  while (st_read_line(in_, line, ended, too_long)) {
    ++line_number_;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    std::optional<TracePacket> finished;
    // This comes before the dump line is taken, since the line both closes the previous packet and
    // holds the first bytes of the new one, which needs a pending packet to go into.
    if (line.find("0000:") != std::string::npos) {
      if (pending_) {
        TracePacket done;
        if (!finish(done)) return false;
        finished = std::move(done);
      }
      pending_ = TracePacket{};
      pending_->line = line_number_;
      pending_->time_line = time_line_;
      pending_->source_line = source_line_;
      pending_->time = time_stamp_time(time_line_);
      pending_->direction = source_line_.find("From Client") != std::string::npos ||
                                    source_line_.find("To RUVEN") != std::string::npos
                                ? TraceDirection::to_ssi
                                : TraceDirection::to_client;
      pending_ended_ = false;
      // The remembered lines belong to this packet alone; left in place, they would pass to a
      // later packet that has none of its own.
      time_line_.clear();
      source_line_.clear();
    }

    if (st_is_dump_line(line)) {
      // When an earlier packet was just completed, the error waits: this call returns that packet,
      // and the next one returns false with error() set.
      if (!take_dump_line(line, ended, too_long)) {
        // The packet finished before this line is still handed out.
        if (!finished) return false;
        packet = std::move(*finished);
        return true;
      }
    } else if (is_time_stamp_line(line)) {
      time_line_ = line;
    } else if (line.find("Packet source") != std::string::npos) {
      source_line_ = line;
    }
    if (finished) {
      packet = std::move(*finished);
      return true;
    }
  }
  // Set before the last packet is handed out, so the call after it returns false without reading
  // again.
  done_ = true;
  if (pending_) return finish(packet);
  return false;
}
