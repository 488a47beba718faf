#!/usr/bin/env bash
# amanda_test.sh BUILD_DIR: Debian's Amanda (server and client, local
# authentication) labels two cartridges with amlabel, backs a small folder
# up with amdump and reads it back with amfetchdump, the bytes compared,
# through its robot changer chg-robot with `tlx mtx` as its mtx program;
# each drive is a file: device on the drive's device path under ssisim
# --media. Amanda runs as its user, backup, and so does the simulator, so
# that the cartridges' stores are that user's. Amanda's own folders
# (/etc/amanda, /var/lib/amanda, /var/log/amanda and the user's home) are
# folders of the work folder, mounted over them in a mount namespace of
# the test's own.
build=$(cd "$1" && pwd)
name="amanda"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
need /usr/sbin/amdump /usr/sbin/amlabel /usr/sbin/amfetchdump /usr/lib/amanda/amandad runuser python3
own_namespace "$@"
make_work
# Amanda's local authentication looks localhost up for IPv6 as well.
ip addr add fd00::1/128 dev lo 2>/dev/null || true
ip addr add 127.0.0.2/32 dev lo 2>/dev/null || true
start_clock

chmod 755 "$work"
for d in etc lib log home; do mkdir -p "$work/amanda-$d"; done
mkdir -p "$work/amanda-lib/gnutar-lists" "$work/conf/test" "$work/data/sub" "$work/restored"
touch "$work/amanda-lib/amandates"
mount --bind "$work/amanda-etc" /etc/amanda
mount --bind "$work/amanda-lib" /var/lib/amanda
mount --bind "$work/amanda-log" /var/log/amanda
mount --bind "$work/amanda-home" "$(getent passwd backup | cut -d: -f6)"
printf 'first file\n' >"$work/data/a.txt"
head -c 300000 /dev/urandom >"$work/data/sub/random.bin"
seq 1 20000 >"$work/data/sub/numbers.txt"

write_inventory TAP001 TAP002 TAP003
# The build folder may lie where the backup user cannot reach it (a home
# folder of mode 0700): the programs that run as that user are copied into
# the work folder.
mkdir -p "$work/bin"
cp "$build/ssisim/ssisim" "$build/tlx/tlx" "$work/bin/"
chown -R backup:backup "$work"
as_backup() { runuser -u backup -- "$@"; }
# The simulator as Amanda's user: the stores it makes are that user's.
rm -f "$work/ready"
as_backup "$work/bin/ssisim" --socket 0 --event-log "$work/event.log" --ready-file "$work/ready" --inventory "$work/inventory" \
  --state "$work/library.db" --media "$media" >>"$work/ssisim.log" 2>&1 &
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.05; done
sim_port=$(sed -n 's/^ssisim: ready on socket \([0-9]*\).*/\1/p' "$work/ready")
[ -n "$sim_port" ] || { echo "ssisim did not start"; exit 1; }
write_changer_conf
# chg-robot runs its mtx program with a cleaned environment and no
# arguments of its own: a two-line wrapper carries tlx's.
printf '#!/bin/sh\nexec %s mtx "$@"\n' "$work/bin/tlx" >"$work/mtx"
chmod +x "$work/mtx"

mkdir -p /etc/amanda/test "$work/conf/test/log" "$work/conf/test/index" "$work/conf/test/curinfo"
cat >/etc/amanda/test/amanda.conf <<CONF
org "tolma"
mailto ""
dumpuser "backup"
dumpcycle 0
runspercycle 1
tapecycle 2
runtapes 1
labelstr "^TAP[0-9][0-9][0-9]\$"
infofile "$work/conf/test/curinfo"
logdir "$work/conf/test/log"
indexdir "$work/conf/test/index"
tapetype "DISK"
define tapetype DISK {
  length 100 mbytes
}
define changer library {
  tpchanger "chg-robot:$work/changer.conf"
  property "mtx" "$work/mtx"
  property "tape-device" "0=file:$media/drives/0,0,10,1" "1=file:$media/drives/0,0,10,2"
  changerfile "$work/conf/test/chg-robot-state"
}
tpchanger "library"
define dumptype simple {
  program "GNUTAR"
  auth "local"
  compress none
  index yes
  record no
  estimate server
}
CONF
echo "localhost $work/data simple" >/etc/amanda/test/disklist
cat >/etc/amanda/amanda-client.conf <<CONF
conf "test"
index_server "localhost"
tape_server "localhost"
auth "local"
CONF
echo "localhost backup amdump amindexd amidxtaped" >"$(getent passwd backup | cut -d: -f6)/.amandahosts"
chown -R backup:backup /etc/amanda "$work" "$(getent passwd backup | cut -d: -f6)"
chmod 600 "$(getent passwd backup | cut -d: -f6)/.amandahosts"
say_time "set up"

as_backup amlabel test TAP001 slot 1 2>&1 | tee -a "$work/amanda.log" | sed 's/^/  /'
as_backup amlabel test TAP002 slot 2 2>&1 | tee -a "$work/amanda.log" | sed 's/^/  /'
say_time "amlabel done"
as_backup amdump test || { echo "amdump failed: $?"; as_backup amreport test --text 2>&1 | tail -40; exit 1; }
say_time "amdump done"
as_backup amreport test --text 2>/dev/null | sed -n '/^STATISTICS/,/^$/p;/DUMP SUMMARY/,$p' | sed 's/^/  /' | head -30
ls -l "$media/cartridges/TAP001" | sed 's/^/  /'
cd "$work/restored"
# Amanda 3.5.1's amfetchdump now and then aborts on an assertion of its own
# transfer code (start_part_impl: "self->paused || self->done") before it
# asks the changer for anything: a race inside Amanda, seen about once in
# 16 runs on a loaded machine. Only that abort is tried once more; any other
# failure fails the test.
fetch() { as_backup amfetchdump -a -p test localhost "$work/data" 2>"$work/amfetchdump.log" >"$work/restored.tar"; }
if ! fetch; then
  if grep -q 'start_part_impl: assertion failed' "$work/amfetchdump.log"; then
    sed 's/^/  /' "$work/amfetchdump.log"
    echo "  amfetchdump aborted on its own transfer assertion; fetching once more"
    fetch
  else
    sed 's/^/  /' "$work/amfetchdump.log"
    echo "amfetchdump failed"
    exit 1
  fi
fi
sed 's/^/  /' "$work/amfetchdump.log"
say_time "amfetchdump done"
tar -xf "$work/restored.tar" -C "$work/restored"
diff -r "$work/data" "$work/restored"
echo "$name: every file fetched is the same, byte for byte"
say_time "passed"
