// Requests whose lists are longer than one request holds: the list is sent
// in batches of MAX_ID_COUNT, one request after another, and the results
// are answered as one report. The first batch that fails ends the run.
#ifndef TOLMA_TLX_BATCHES_H
#define TOLMA_TLX_BATCHES_H

#include <cstddef>
#include <functional>
#include <vector>

#include "exchange.h"

// Runs `one` for each batch of `items` (begin index, count), at most
// MAX_ID_COUNT a time; an empty list runs once with no items.
template <typename T>
Outcome in_batches(const std::vector<T>& items, const std::function<Outcome(const T* first, uint16_t count)>& one) {
  if (items.empty()) return one(nullptr, 0);
  Outcome o;
  for (size_t at = 0; at < items.size(); at += static_cast<size_t>(MAX_ID_COUNT)) {
    size_t n = items.size() - at < static_cast<size_t>(MAX_ID_COUNT) ? items.size() - at : MAX_ID_COUNT;
    o = one(items.data() + at, static_cast<uint16_t>(n));
    if (!o.ok()) return o;
  }
  return o;
}

#endif
