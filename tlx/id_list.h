// Identifier lists of a command line: at most MAX_ID_COUNT of them, each
// read by its kind's parser; the first one that is too many or no id ends
// the command with a usage error.
#ifndef TOLMA_TLX_ID_LIST_H
#define TOLMA_TLX_ID_LIST_H

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context.h"
#include "identifier.h"
#include "output.h"

// What the usage errors of one list say.
struct IdListWording {
  std::string too_many;                                      // more than MAX_ID_COUNT
  std::function<std::string(const std::string&)> not_an_id;  // the message for one bad text
};

// "at most 42 drives at a time"; "drive \"x\" is not a drive id", or what
// `problem` says where the kind words its own.
inline IdListWording id_list_wording(const std::string& kind, std::string (*problem)(const std::string&) = nullptr) {
  IdListWording w;
  w.too_many = "at most " + std::to_string(MAX_ID_COUNT) + " " + kind + "s at a time";
  if (problem != nullptr)
    w.not_an_id = problem;
  else
    w.not_an_id = [kind](const std::string& t) { return kind + " \"" + t + "\" is not a " + kind + " id"; };
  return w;
}

// Parses `texts` into `ids`; on a bad list reports the usage error into
// `status` and returns false. `limit`: the most ids the command takes (the
// queries take any number and ask in batches).
template <typename T>
bool parse_id_list(const Context& ctx, const std::vector<std::string>& texts,
                   std::optional<T> (*parse)(const std::string&), const IdListWording& wording, std::vector<T>& ids,
                   int& status, size_t limit = static_cast<size_t>(MAX_ID_COUNT)) {
  if (texts.size() > limit) {
    status = ctx.output().usage(wording.too_many);
    return false;
  }
  for (const std::string& t : texts) {
    std::optional<T> id = parse(t);
    if (!id) {
      status = ctx.output().usage(wording.not_an_id(t));
      return false;
    }
    ids.push_back(*id);
  }
  return true;
}

// Whether the elements of a response answer each identifier asked, all by
// their text forms: "" when they do, else the reason, naming the first one
// without a result ("it lists no result for 0,0,10,1 (nor for 2 more asked
// for)").
inline std::string unanswered(const std::vector<std::string>& asked, const std::vector<std::string>& answered) {
  std::string first;
  size_t missing = 0;
  for (const std::string& a : asked) {
    if (std::find(answered.begin(), answered.end(), a) != answered.end()) continue;
    if (missing++ == 0) first = a;
  }
  if (missing == 0) return "";
  std::string more = missing > 1 ? " (nor for " + std::to_string(missing - 1) + " more asked for)" : "";
  return "it lists no result for " + first + more;
}

#endif
