// Every request function of the client library with fixed arguments, each
// list full: the requests whose building the protocol benchmark times.
#include "request_cases.h"

#include <cstdio>
#include <cstring>

#include "acsapi.h"

namespace bench_request {

namespace {

// Arguments of the requests: every list is full (42 entries), the largest
// body each request can carry.
struct ST_ARGS {
  // The lists are exactly as long as the count N that the calls below pass, so a request function
  // that reads N entries stays inside them.
  ACS acs[MAX_ID_COUNT];
  LSMID lsm[MAX_ID_COUNT];
  PANELID panel[MAX_ID_COUNT];
  SUBPANELID subpanel[MAX_ID_COUNT];
  CAPID cap[MAX_ID_COUNT];
  DRIVEID drive[MAX_ID_COUNT];
  PORTID port[MAX_ID_COUNT];
  POOLID pool[MAX_ID_COUNT];
  VOLID vol[MAX_ID_COUNT];
  VOLRANGE range[MAX_ID_COUNT];
  REQ_ID req[MAX_ID_COUNT];
  USERID user;
  ST_ARGS() {
    // Has to come before the assignments below, which it would otherwise wipe out. It zeroes
    // padding, unset fields and the tails of the labels, so the arguments have the same bytes in
    // every run. The cast to void* keeps compilers from warning about memset on a class with a
    // constructor.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // Each entry is built from earlier ones, so the order matters: lsm before panel and cap, panel
    // before subpanel and drive, vol before range. The remainders keep the numbers small while the
    // entries vary. For i = 41 this gives ACS 1, LSM 9, panel 1, CAP 2, drive 1 and port 1.
    for (int i = 0; i < MAX_ID_COUNT; ++i) {
      auto a = static_cast<ACS>(i % 4);
      auto l = static_cast<LSM>(i % 16);
      acs[i] = a;
      lsm[i] = LSMID{a, l};
      panel[i] = PANELID{lsm[i], static_cast<PANEL>(i % 20)};
      subpanel[i].panel_id = panel[i];
      // The same block in each panel, rows 1 to 3 and columns 2 to 4, with its start before its
      // end.
      subpanel[i].begin_row = 1;
      subpanel[i].begin_col = 2;
      subpanel[i].end_row = 3;
      subpanel[i].end_col = 4;
      cap[i] = CAPID{lsm[i], static_cast<CAP>(i % 3)};
      drive[i] = DRIVEID{panel[i], static_cast<DRIVE>(i % 4)};
      port[i] = PORTID{a, static_cast<PORT>(i % 8)};
      pool[i].pool = i;
      // Labels run from V00000 to V00041 and are all different.
      std::snprintf(vol[i].external_label, sizeof vol[i].external_label, "V%05d", i);
      range[i].start_vol_id = vol[i];
      range[i].end_vol_id = vol[i];
      // Only the first letter of the copied label changes, so the end sorts after the start: entry
      // 7 spans V00007 to W00007.
      range[i].end_vol_id.external_label[0] = 'W';
      // Starts at 100, so no identifier is zero; the last one is 141.
      req[i] = static_cast<REQ_ID>(100 + i);
    }
    std::snprintf(user.user_label, sizeof user.user_label, "%s", "bench");
  }
};

// The arguments are built once, on the first call, and shared read-only by all cases. Whichever
// case runs first therefore also pays for filling the lists, which matters when single builds are
// timed.
const ST_ARGS& st_args() {
  static const ST_ARGS args;
  return args;
}

constexpr uint16_t N = MAX_ID_COUNT;

// Makes one table entry from a name and a call. The lambda captures nothing, so it converts to the
// plain function pointer in RequestCase; the arguments come from st_args() instead. The call may
// use seq, the packet id passed to build, and a, the shared arguments. The cast to void avoids an
// unused-variable warning in cases without arguments, such as start. The :: before the call makes
// the compiler look the function up at global scope, so the text must begin with the function's
// name.
#define ST_CASE(name, call)            \
  {                                    \
    name, [](uint16_t seq) -> STATUS { \
      const ST_ARGS& a = st_args();    \
      (void)a;                         \
      return ::call;                   \
    }                                  \
  }

// Each name is that of the library function without its acs_ prefix. Building the table calls
// nothing; a request is made only when a caller invokes build.
const RequestCase st_cases[] = {
    ST_CASE("audit_acs", acs_audit_acs(seq, a.acs, &a.cap[0], N)),
    ST_CASE("audit_lsm", acs_audit_lsm(seq, a.lsm, &a.cap[0], N)),
    ST_CASE("audit_panel", acs_audit_panel(seq, a.panel, &a.cap[0], N)),
    ST_CASE("audit_subpanel", acs_audit_subpanel(seq, a.subpanel, &a.cap[0], N)),
    ST_CASE("audit_server", acs_audit_server(seq, &a.cap[0])),
    ST_CASE("cancel", acs_cancel(seq, 7)),
    ST_CASE("clear_lock_drive", acs_clear_lock_drive(seq, a.drive, N)),
    ST_CASE("clear_lock_volume", acs_clear_lock_volume(seq, a.vol, N)),
    ST_CASE("define_pool", acs_define_pool(seq, 10, 90, 0, a.pool, N)),
    ST_CASE("delete_pool", acs_delete_pool(seq, a.pool, N)),
    ST_CASE("dismount", acs_dismount(seq, 0, a.vol[0], a.drive[0], 1)),
    ST_CASE("eject", acs_eject(seq, 0, &a.cap[0], N, a.vol)),
    ST_CASE("xeject", acs_xeject(seq, 0, &a.cap[0], a.range, N)),
    ST_CASE("enter", acs_enter(seq, &a.cap[0], 1)),
    ST_CASE("venter", acs_venter(seq, &a.cap[0], N, a.vol)),
    ST_CASE("idle", acs_idle(seq, 1)),
    ST_CASE("start", acs_start(seq)),
    ST_CASE("lock_drive", acs_lock_drive(seq, 0, &a.user, a.drive, 1, N)),
    ST_CASE("lock_volume", acs_lock_volume(seq, 0, &a.user, a.vol, 1, N)),
    ST_CASE("unlock_drive", acs_unlock_drive(seq, 5, a.drive, N)),
    ST_CASE("unlock_volume", acs_unlock_volume(seq, 5, a.vol, N)),
    ST_CASE("mount", acs_mount(seq, 0, a.vol[0], a.drive[0], 1, 1)),
    ST_CASE("mount_scratch", acs_mount_scratch(seq, 0, 3, a.drive[0], 1)),
    ST_CASE("query_acs", acs_query_acs(seq, a.acs, N)),
    ST_CASE("query_cap", acs_query_cap(seq, a.cap, N)),
    ST_CASE("query_clean", acs_query_clean(seq, a.vol, N)),
    ST_CASE("query_drive", acs_query_drive(seq, a.drive, N)),
    ST_CASE("query_lock_drive", acs_query_lock_drive(seq, a.drive, 0, N)),
    ST_CASE("query_lock_volume", acs_query_lock_volume(seq, a.vol, 0, N)),
    ST_CASE("query_lsm", acs_query_lsm(seq, a.lsm, N)),
    ST_CASE("query_mm_info", acs_query_mm_info(seq)),
    ST_CASE("query_mount", acs_query_mount(seq, a.vol, N)),
    ST_CASE("query_mount_scratch", acs_query_mount_scratch(seq, a.pool, N, 1)),
    ST_CASE("query_pool", acs_query_pool(seq, a.pool, N)),
    ST_CASE("query_port", acs_query_port(seq, a.port, N)),
    ST_CASE("query_request", acs_query_request(seq, a.req, N)),
    ST_CASE("query_scratch", acs_query_scratch(seq, a.pool, N)),
    ST_CASE("query_server", acs_query_server(seq)),
    ST_CASE("query_volume", acs_query_volume(seq, a.vol, N)),
    ST_CASE("set_cap", acs_set_cap(seq, 5, CAP_MODE_AUTOMATIC, a.cap, N)),
    ST_CASE("set_clean", acs_set_clean(seq, 0, 10, a.range, 1, N)),
    ST_CASE("set_scratch", acs_set_scratch(seq, 0, 3, a.range, 1, N)),
    ST_CASE("vary_acs", acs_vary_acs(seq, a.acs, STATE_ONLINE, 1, N)),
    ST_CASE("vary_cap", acs_vary_cap(seq, a.cap, STATE_ONLINE, N)),
    ST_CASE("vary_drive", acs_vary_drive(seq, 0, a.drive, STATE_ONLINE, N)),
    ST_CASE("vary_lsm", acs_vary_lsm(seq, a.lsm, STATE_ONLINE, 1, N)),
    ST_CASE("vary_port", acs_vary_port(seq, a.port, STATE_ONLINE, N)),
};

#undef ST_CASE

}  // namespace

// The count is taken from the array itself, so a new ST_CASE line needs no other change. count is
// written unconditionally and must not be null.
const RequestCase* request_cases(int* count) {
  *count = static_cast<int>(sizeof st_cases / sizeof st_cases[0]);
  // The table has static storage: the pointer stays valid for the whole run and the caller must
  // not free it.
  return st_cases;
}

}  // namespace bench_request
