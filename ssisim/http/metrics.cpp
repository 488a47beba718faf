/*
 * Writes the library's gauges in the Prometheus text format, one family after the other. st_family
 * gives a family's HELP and TYPE lines and st_sample one value, so the family's heading has to
 * come before its samples and under the same name. The text is built in one string that both
 * helpers append to.
 */
#include "http/view.h"

namespace ssisim {

namespace {

void st_family(std::string& out, const char* name, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
}

void st_sample(std::string& out, const std::string& series, uint64_t value) {
  out += series + " " + std::to_string(value) + "\n";
}

}  // namespace

std::string library_metrics_text(const LibraryGauges& g) {
  std::string out;
  // Without a library there are no families at all, which a reader can tell apart from a library
  // whose values are zero.
  if (!g.library) return out;
  st_family(out, "ssisim_library_drives", "Drives of the library.");
  st_sample(out, "ssisim_library_drives", g.drives);
  st_family(out, "ssisim_library_drives_loaded", "Drives that hold a volume.");
  st_sample(out, "ssisim_library_drives_loaded", g.drives_loaded);
  st_family(out, "ssisim_library_volumes", "Volumes of the library, in cells and in drives.");
  st_sample(out, "ssisim_library_volumes", g.volumes);
  st_family(out, "ssisim_library_free_cells", "Free storage cells, by LSM.");
  // One series per LSM, told apart by its label; an empty list leaves only the family's heading.
  for (const auto& [lsm, free] : g.free_cells)
    st_sample(out, "ssisim_library_free_cells{lsm=\"" + id_text(lsm) + "\"}", free);
  st_family(out, "ssisim_library_scratch_volumes", "Scratch volumes, by pool.");
  for (const auto& p : g.pools)
    st_sample(out, "ssisim_library_scratch_volumes{pool=\"" + std::to_string(p.id) + "\"}", p.scratch);
  st_family(out, "ssisim_library_pool_low_water_mark_volumes", "The low water mark of each pool.");
  for (const auto& p : g.pools)
    st_sample(out, "ssisim_library_pool_low_water_mark_volumes{pool=\"" + std::to_string(p.id) + "\"}",
              p.low_water_mark);
  st_family(out, "ssisim_library_pool_high_water_mark_volumes", "The high water mark of each pool.");
  for (const auto& p : g.pools)
    st_sample(out, "ssisim_library_pool_high_water_mark_volumes{pool=\"" + std::to_string(p.id) + "\"}",
              p.high_water_mark);
  return out;
}

}  // namespace ssisim
