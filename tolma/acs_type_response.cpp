// Printable names of response types.
#include <cstdio>

#include "acsapi_response.h"

namespace {

struct st_rt_name {
  ACS_RESPONSE_TYPE value;
  const char* name;
};

// Walked in this order; RT_LAST ends the walk.
const st_rt_name st_rt_table[] = {
    {RT_FIRST, "RT_FIRST"},
    {RT_ACKNOWLEDGE, "RT_ACKNOWLEDGE"},
    {RT_INTERMEDIATE, "RT_INTERMEDIATE"},
    {RT_FINAL, "RT_FINAL"},
    {RT_NONE, "RT_NONE"},
    {RT_LAST, "RT_LAST"},
};

char st_text[80];

}  // namespace

const char* acs_type_response(ACS_RESPONSE_TYPE type) {
  const st_rt_name* entry = &st_rt_table[1];
  for (; entry->value != RT_LAST; ++entry) {
    if (entry->value == type) return entry->name;
  }
  std::snprintf(st_text, sizeof st_text, "%s", entry->name);
  return st_text;
}
