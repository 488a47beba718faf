# The number of compilers a build runs at once, for scripts that build:
# JOBS=N in the environment, or -j N on their command line (jobs_option);
# default 6, which a machine with two cores and a few GiB of memory takes as
# well as a large one. $1 of jobs_check is the script's name for messages.
JOBS=${JOBS:-6}

jobs_check() {
  case $JOBS in
    '' | *[!0-9]* | 0*) echo "$1: the number of compilers (JOBS or -j) must be a whole number above 0, not \"$JOBS\"" >&2; exit 2 ;;
  esac
}
