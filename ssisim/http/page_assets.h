// The status page's style sheet and its script. The script keeps the page
// current by fetching the small JSON pieces (library_pieces.h) every few
// seconds, opens a panel cell by cell when its tile is chosen and looks a
// label up without reloading; the page reads well without it.
#ifndef SSISIM_HTTP_PAGE_ASSETS_H
#define SSISIM_HTTP_PAGE_ASSETS_H

namespace ssisim {

extern const char* const PAGE_STYLE;
extern const char* const PAGE_SCRIPT;

}  // namespace ssisim

#endif
