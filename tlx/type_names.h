// The names of media and drive types as the server's media query gives
// them, for the reports that show types beside their numbers.
#ifndef TOLMA_TLX_TYPE_NAMES_H
#define TOLMA_TLX_TYPE_NAMES_H

#include <map>
#include <string>
#include <vector>

#include "acsapi.h"
#include "context.h"
#include "output.h"

struct TypeNames {
  std::map<int, std::string> media;
  std::map<int, std::string> drives;
  // The media types each drive type reads.
  std::map<int, std::vector<int>> reads;

  // "DATA1 (0)", or the number alone when the name is not known.
  std::string media_text(int media_type) const;
  std::string drive_text(int drive_type) const;
  // The name, or null.
  Json media_name(int media_type) const;
  Json drive_name(int drive_type) const;
};

// Asks the server's media query; a server that does not answer it leaves
// the names empty, and the reports show numbers alone.
TypeNames ask_type_names(const Context& ctx);

// The names of a media query's table.
TypeNames type_names_of(const QU_MEDIA_RESPONSE& media);

#endif
