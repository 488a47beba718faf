#!/usr/bin/env bash
# bacula_test.sh BUILD_DIR [direct|mtx-changer]: Debian's Bacula (director
# with its SQLite catalogue, storage daemon, file daemon, console) backs a
# small folder up to the simulated library and restores it, every file
# compared byte for byte. The storage daemon's autochanger is the simulated
# robot, through `tlx changer bacula` (direct) or through the stock
# mtx-changer script with `tlx mtx` as its mtx program; each drive's
# Archive Device is the drive's device path under ssisim --media.
# `label barcodes` labels the cartridges, a first job writes one, a second
# job needs another (each volume takes one job), so the storage daemon
# unloads and loads by itself; the simulator is restarted between the
# backups and the restore, which reads the first job's cartridge back.
build=$(cd "$1" && pwd)
contract=${2:-direct}
name="bacula ($contract)"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
need /usr/sbin/bacula-dir /usr/sbin/bacula-sd /usr/sbin/bacula-fd /usr/sbin/bconsole sqlite3 python3 unshare
own_namespace "$@"
make_work
start_clock

write_inventory BAC001 BAC002 BAC003
start_sim
write_changer_conf
dir_port=$(free_port); sd_port=$(free_port); fd_port=$(free_port)
while [ "$sd_port" = "$dir_port" ] || [ "$fd_port" = "$dir_port" ] || [ "$fd_port" = "$sd_port" ]; do
  sd_port=$(free_port); fd_port=$(free_port)
done
mkdir -p "$work/dir" "$work/sd" "$work/fd" "$work/data/sub" "$work/restored"
# The folder backed up: a few files, one of them larger than a block.
printf 'first file\n' >"$work/data/a.txt"
head -c 300000 /dev/urandom >"$work/data/sub/random.bin"
seq 1 20000 >"$work/data/sub/numbers.txt"

# The changer command is short (the storage daemon takes at most 127
# characters): tlx through a link in the work folder.
ln -s "$build/tlx/tlx" "$work/tlx"
if [ "$contract" = direct ]; then
  changer_command="$work/tlx changer bacula $work/changer.conf %o %S %a %d"
else
  # The stock script runs /usr/sbin/mtx and waits for `mt status` to say
  # ONLINE after a load, which a file never does: a copy of it runs tlx mtx
  # and waits for nothing. Its mtx-changer.conf is read from beside it.
  printf '#!/bin/sh\nexec %s mtx "$@"\n' "$work/tlx" >"$work/mtx"
  chmod +x "$work/mtx"
  sed -e "s|^MTX=/usr/sbin/mtx|MTX=$work/mtx|" -e "s|/etc/bacula/scripts/mtx-changer.conf|$work/mtx-changer.conf|" \
    -e 's|^\(\s*\)wait_for_drive \$device|\1: no wait for a file|' /etc/bacula/scripts/mtx-changer >"$work/mtx-changer"
  cp /etc/bacula/scripts/mtx-changer.conf "$work/mtx-changer.conf"
  chmod +x "$work/mtx-changer"
  changer_command="$work/mtx-changer %c %o %S %a %d"
fi

cat >"$work/bacula-dir.conf" <<CONF
Director {
  Name = t-dir
  DIRport = $dir_port
  DirAddress = 127.0.0.1
  QueryFile = "/etc/bacula/scripts/query.sql"
  WorkingDirectory = "$work/dir"
  PidDirectory = "$work/dir"
  Maximum Concurrent Jobs = 1
  Password = "console-secret"
  Messages = Standard
}
Catalog {
  Name = Catalog
  dbdriver = "sqlite3"
  dbname = "bacula"
  user = ""
  password = ""
}
Client {
  Name = t-fd
  Address = 127.0.0.1
  FDPort = $fd_port
  Catalog = Catalog
  Password = "fd-secret"
}
Storage {
  Name = Library
  Address = 127.0.0.1
  SDPort = $sd_port
  Password = "sd-secret"
  Device = Changer
  Media Type = File
  Autochanger = yes
}
Pool {
  Name = Default
  Pool Type = Backup
  Maximum Volume Jobs = 1
  Recycle = no
  AutoPrune = no
}
FileSet {
  Name = Data
  Include {
    Options { signature = SHA1 }
    File = "$work/data"
  }
}
Job {
  Name = Backup
  Type = Backup
  Level = Full
  Client = t-fd
  FileSet = Data
  Storage = Library
  Pool = Default
  Messages = Standard
}
Job {
  Name = Restore
  Type = Restore
  Client = t-fd
  FileSet = Data
  Storage = Library
  Pool = Default
  Messages = Standard
  Where = "$work/restored"
}
Messages {
  Name = Standard
  console = all, !skipped, !saved
  append = "$work/dir/messages" = all, !skipped
  catalog = all
}
CONF

cat >"$work/bacula-sd.conf" <<CONF
Storage {
  Name = t-sd
  SDPort = $sd_port
  SDAddress = 127.0.0.1
  WorkingDirectory = "$work/sd"
  Pid Directory = "$work/sd"
}
Director {
  Name = t-dir
  Password = "sd-secret"
}
Autochanger {
  Name = Changer
  Device = Drive0, Drive1
  Changer Command = "$changer_command"
  Changer Device = "$work/changer.conf"
}
Device {
  Name = Drive0
  Drive Index = 0
  Media Type = File
  Device Type = File
  Archive Device = "$media/drives/0,0,10,1/tape"
  Autochanger = yes
  RandomAccess = yes
  RemovableMedia = yes
  AutomaticMount = yes
  AlwaysOpen = no
  LabelMedia = no
}
Device {
  Name = Drive1
  Drive Index = 1
  Media Type = File
  Device Type = File
  Archive Device = "$media/drives/0,0,10,2/tape"
  Autochanger = yes
  RandomAccess = yes
  RemovableMedia = yes
  AutomaticMount = yes
  AlwaysOpen = no
  LabelMedia = no
}
Messages {
  Name = Standard
  director = t-dir = all
}
CONF

cat >"$work/bacula-fd.conf" <<CONF
FileDaemon {
  Name = t-fd
  FDport = $fd_port
  FDAddress = 127.0.0.1
  WorkingDirectory = "$work/fd"
  Pid Directory = "$work/fd"
}
Director {
  Name = t-dir
  Password = "fd-secret"
}
Messages {
  Name = Standard
  director = t-dir = all, !skipped, !restored
}
CONF

cat >"$work/bconsole.conf" <<CONF
Director {
  Name = t-dir
  DIRport = $dir_port
  address = 127.0.0.1
  Password = "console-secret"
}
CONF

# The catalogue: Debian's table definitions, into the director's folder.
sed "s|XXX_DBNAME_XXX|$work/dir/bacula|; s|^cd /var/lib/bacula||" /usr/share/bacula-director/make_sqlite3_tables >"$work/make_tables"
sh "$work/make_tables" >/dev/null

/usr/sbin/bacula-sd -f -c "$work/bacula-sd.conf" >"$work/sd.log" 2>&1 &
/usr/sbin/bacula-fd -f -c "$work/bacula-fd.conf" >"$work/fd.log" 2>&1 &
/usr/sbin/bacula-dir -f -c "$work/bacula-dir.conf" >"$work/dir.log" 2>&1 &
for port in "$dir_port" "$sd_port" "$fd_port"; do
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
done
say_time "daemons up"

console() { timeout 120 /usr/sbin/bconsole -c "$work/bconsole.conf" >>"$work/console.log" 2>&1; }
# What the console printed for the last commands, from marker on.
shown() { sed -n "/$1/,\$p" "$work/console.log"; }

console <<'CMD'
label barcodes storage=Library pool=Default drive=0 slots=1-3
yes
CMD
say_time "label barcodes done"
grep -E "^3000 OK label|Catalog record for Volume" "$work/console.log" | sed "s/^/  /"
[ "$(grep -c '^3000 OK label' "$work/console.log")" -eq 3 ] || { echo "labelling did not label 3 volumes"; exit 1; }

console <<'CMD'
run job=Backup yes
wait
run job=Backup yes
wait
list jobs
list volumes
CMD
say_time "two backup jobs done"
grep -E "Termination:|Volume name\(s\):|SD Bytes Written:" "$work/dir/messages" | sed "s/^ */  /"
[ "$(grep -c 'Termination: *Backup OK' "$work/dir/messages")" -eq 2 ] || { echo "the backups did not both end OK"; exit 1; }
vol1=$(grep 'Volume name(s):' "$work/dir/messages" | sed -n '1s/.*: *//p')
vol2=$(grep 'Volume name(s):' "$work/dir/messages" | sed -n '2s/.*: *//p')
[ -n "$vol1" ] && [ -n "$vol2" ] && [ "$vol1" != "$vol2" ] || { echo "the two jobs did not use two volumes ($vol1, $vol2)"; exit 1; }
# Their bytes are in the cartridges' stores.
for v in "$vol1" "$vol2"; do
  [ -s "$media/cartridges/$v/tape" ] || { echo "no data in cartridge $v"; exit 1; }
done

# The library goes down and comes back between the backups and the restore.
stop_sim
start_sim
say_time "ssisim restarted"

console <<CMD
restore jobid=1 client=t-fd where=$work/restored all done yes
wait
messages
CMD
say_time "restore done"
grep -E "Termination:|Files Restored:|Bytes Restored:" "$work/dir/messages" | tail -n 3 | sed "s/^ */  /"
grep -q 'Termination: *Restore OK' "$work/dir/messages" || { echo "the restore did not end OK"; exit 1; }
diff -r "$work/data" "$work/restored$work/data"
echo "$name: every file restored is the same, byte for byte"
say_time "passed"
