// Where the status server's access token is written, readable by this user
// alone, and how the folders of simulators that were killed are found and
// removed.
//
// The token goes, in this order of choice,
//   - to the file that --token-file names (replaced if it is there);
//   - to "token" in the service manager's runtime folder of the unit,
//     $RUNTIME_DIRECTORY (the first, if it names several), which systemd
//     makes for the unit and removes when it stops;
//   - to "token" in a new folder ssisim-http.XXXXXX of its own under $TMPDIR
//     (or /tmp), beside a file "pid" that records this process (its id and
//     start time), so that a later simulator can tell the folder of one
//     that was killed and remove it.
#ifndef SSISIM_HTTP_TOKEN_FILE_H
#define SSISIM_HTTP_TOKEN_FILE_H

#include <string>

namespace ssisim {

// Writes `token` as chosen above (`requested`: --token-file, "" for none);
// its path, "" with a message in `error` on failure. Before it makes a new
// folder, it removes the stale ones (remove_stale_token_folders).
std::string write_token_file(const std::string& token, const std::string& requested, std::string& error);

// Removes the token file, and its folder when it is one of those made above.
void remove_token_file(const std::string& path);

// Removes, in `base`, the folders ssisim-http.XXXXXX of simulators that
// are gone: only real folders (a symbolic link is never followed) of this
// user, mode 0700, whose "pid" record names a process that no longer runs
// (or another one that took its id), and that hold nothing but "token" and
// "pid". The number removed.
int remove_stale_token_folders(const std::string& base);

}  // namespace ssisim

#endif
