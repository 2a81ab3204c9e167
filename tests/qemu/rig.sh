#!/usr/bin/env bash
# The real-drive rig: runs tolvo inside a QEMU guest (TCG, no KVM needed) whose IDE CD-ROM holds an ISO image, so
# that the program meets the kernel's real sr/sg/libata path and an ATAPI drive; an ATA disk beside it, on the
# other IDE channel, meets the sd path.
#
# Use it from another script:
#   source tests/qemu/rig.sh
#   rig_begin NAME "$@"                      # a test script's start: arguments, skip (77), $work prepared
#   rig_check_host || exit 77                # says why and fails when the guest cannot run here
#   rig_prepare TOLVO_EXE PTYRUN_EXE WORKDIR  # once: the guest's initramfs, WORKDIR/disc.iso and WORKDIR/disk.orig
#     (RIG_DISC_MB sets the size of the disc's data file, 1 MiB by default, of the letter T, or with
#     RIG_DISC_NUMBERED set of numbered 16-byte lines, so that no two blocks are alike; RIG_TOOLS names further host
#     programs to put on the guest's PATH, with their libraries; RIG_DISK_MB the disk's size, 4 MiB by default;
#     RIG_DISK_OPTIONS, at rig_run, more of QEMU's -drive options for the disk, such as its throttling)
#   rig_run WORKDIR JOB.sh [FILE...]          # boots the guest, runs JOB.sh there, prints what it printed
#   rig_run_zs WORKDIR SCRIPT.zs [ARG...]     # runs `tolvo -f SCRIPT.zs ARG...` on the guest's drive
# or from the command line: bash tests/qemu/rig.sh TOLVO_EXE PTYRUN_EXE SCRIPT.zs [ARG...]
#
# In the guest, JOB.sh runs under busybox sh in /work, which holds disc.iso, JOB.sh and the FILEs given (by their
# base names); tolvo and ptyrun (a pseudo-terminal driver, see ptyrun.cpp) are on PATH, the drive is /dev/sr0
# (with its SCSI generic node), the disk is /dev/sda (its sg node is the one in /sys/block/sda/device/scsi_generic),
# and TOLVO_DEVICES is /dev/sr0. The disk holds WORKDIR/disk.orig (numbered 16-byte lines, so that no two 512-byte
# blocks are alike) afresh at each boot; what the guest left on it is WORKDIR/disk.img afterwards. rig_run prints the job's standard output and
# standard error (merged, as the guest's serial line carries them, carriage returns removed) and returns the
# job's exit code; 3 when the guest did not finish the job. Each rig_run boots a fresh guest (some seconds).
# A guest whose serial line carried nothing of the job's (not even its first marker) is booted once more: on a very
# busy machine the guest's serial driver can stall and lose it all, which says nothing of the program (a program
# that hangs is ended by the job's own time-outs, and its markers still come).

# The guest's modules, in the order they load: the SCSI core, libata and the IDE controller, the CD-ROM, the disk
# (sd_mod and the integrity checksums it needs) and sg.
rig_modules="scsi_common scsi_mod libata ata_piix cdrom sr_mod crct10dif_common crc-t10dif crc64 crc64-rocksoft t10-pi"
rig_modules="$rig_modules sd_mod sg"

rig_kernel_version() {
  local kernel
  kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
  [ -n "$kernel" ] && echo "${kernel#/boot/vmlinuz-}"
}

# True when this machine can run the guest; otherwise says what is missing on standard error.
rig_check_host() {
  local tool version
  for tool in qemu-system-x86_64 genisoimage cpio gzip; do
    command -v "$tool" >/dev/null || { echo "real-drive rig: $tool is not installed" >&2; return 1; }
  done
  [ -x /bin/busybox ] && file_is_static /bin/busybox ||
    { echo "real-drive rig: no static busybox (busybox-static)" >&2; return 1; }
  version=$(rig_kernel_version)
  [ -n "$version" ] && [ -r "/boot/vmlinuz-$version" ] ||
    { echo "real-drive rig: no readable kernel in /boot (linux-image-amd64)" >&2; return 1; }
  [ -d "/lib/modules/$version/kernel/drivers/scsi" ] ||
    { echo "real-drive rig: no modules for kernel $version" >&2; return 1; }
  qemu-system-x86_64 -accel tcg -machine help >/dev/null 2>&1 ||
    { echo "real-drive rig: qemu-system-x86_64 cannot run here" >&2; return 1; }
  return 0
}

file_is_static() { ! ldd "$1" >/dev/null 2>&1; }

# The module file of a kernel module (plain or compressed .ko).
rig_module() {
  find "/lib/modules/$1/kernel" -name "$2.ko" -o -name "$2.ko.xz" -o -name "$2.ko.zst" -o -name "$2.ko.gz" | head -n 1
}

rig_prepare() {
  local tolvo=$1 ptyrun=$2 work=$3 root version module file lib tool
  root="$work/root"
  rm -rf "$root"
  mkdir -p "$root"/{bin,proc,sys,dev,tmp,work,opt/tolvo,lib/modules}
  cp /bin/busybox "$root/bin/busybox"
  ln -s busybox "$root/bin/sh"
  cp "$tolvo" "$root/opt/tolvo/tolvo"
  cp "$ptyrun" "$root/bin/ptyrun"
  ln -s /opt/tolvo/tolvo "$root/bin/tolvo"
  local tools=()
  for tool in ${RIG_TOOLS:-}; do
    file=$(command -v "$tool") || { echo "real-drive rig: no program $tool" >&2; return 1; }
    cp "$file" "$root/bin/"
    tools+=("$file")
  done
  for file in "$tolvo" "$ptyrun" "${tools[@]}"; do
    for lib in $(ldd "$file" | awk '/=>/ { print $3 } /^\t\// { print $1 }'); do
      [ -f "$lib" ] || continue
      mkdir -p "$root$(dirname "$lib")"
      cp -L "$lib" "$root$lib"
    done
  done
  version=$(rig_kernel_version)
  for module in $rig_modules; do
    file=$(rig_module "$version" "$module")
    [ -n "$file" ] || { echo "real-drive rig: no module $module" >&2; return 1; }
    case "$file" in
      *.xz) xz -dc "$file" > "$root/lib/modules/$module.ko" ;;
      *.zst) zstd -qdc "$file" > "$root/lib/modules/$module.ko" ;;
      *.gz) gzip -dc "$file" > "$root/lib/modules/$module.ko" ;;
      *) cp "$file" "$root/lib/modules/$module.ko" ;;
    esac
  done
  cat > "$root/init" <<'INIT'
#!/bin/sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
[ -n "$RIG_KERNEL_LOG" ] || dmesg -n 1
for module in @MODULES@; do insmod /lib/modules/$module.ko; done
tries=0
while { [ ! -e /dev/sr0 ] || [ ! -e /dev/sda ] || [ ! -e /dev/sg1 ]; } && [ $tries -lt 300 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
export TOLVO_DEVICES=/dev/sr0 ASAN_OPTIONS=detect_leaks=0 HOME=/tmp
cd /work
echo "@@JOB-BEGIN@@"
sh /work/job.sh 2>&1
echo "@@JOB-END rc=$?@@"
# The serial line sends what was written to it in the background: the last close of the console waits until it
# has all gone out, which a power-off straight away would cut short.
exec </dev/null >/dev/null 2>&1
poweroff -f
INIT
  sed -i "s/@MODULES@/$rig_modules/" "$root/init"
  chmod +x "$root/init"
  # The disc: a few files of known sizes.
  mkdir -p "$work/disc"
  if [ -n "${RIG_DISC_NUMBERED:-}" ]; then
    seq -f '%015.0f' 1 $((${RIG_DISC_MB:-1} * 65536)) > "$work/disc/data.bin"
  else
    head -c $((${RIG_DISC_MB:-1} * 1048576)) /dev/zero | tr '\0' 'T' > "$work/disc/data.bin"
  fi
  echo "tolvo real-drive rig" > "$work/disc/readme.txt"
  genisoimage -quiet -V TOLVO -R -o "$work/disc.iso" "$work/disc" || return 1
  seq -f '%015.0f' 1 $((${RIG_DISK_MB:-4} * 65536)) > "$work/disk.orig"
  cp "$work/disc.iso" "$root/work/disc.iso"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/base.cpio.gz" || return 1
}

# The common start of a guest test script: checks its two arguments, skips (exit 77) where the guest cannot run,
# and prepares the guest in a fresh work folder, $work, removed at exit.
#   rig_begin SCRIPT_NAME TOLVO_EXE PTYRUN_EXE
rig_begin() {
  local name=$1
  shift
  [ $# -eq 2 ] || { echo "usage: $name TOLVO_EXE PTYRUN_EXE" >&2; exit 2; }
  if ! rig_check_host; then
    echo "SKIP: this machine cannot run the real-drive guest"
    exit 77
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  rig_prepare "$1" "$2" "$work" || { echo "FAIL: the guest could not be prepared"; exit 1; }
}

rig_run() {
  local work=$1 job=$2 extra out file version attempt
  shift 2
  extra="$work/job"
  rm -rf "$extra"
  mkdir -p "$extra/work"
  cp "$job" "$extra/work/job.sh"
  for file in "$@"; do cp "$file" "$extra/work/"; done
  (cd "$extra" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/job.cpio.gz"
  cat "$work/base.cpio.gz" "$work/job.cpio.gz" > "$work/initramfs.cpio.gz"
  version=$(rig_kernel_version)
  out="$work/serial.log"
  for attempt in 1 2; do
    rm -f "$out"
    cp "$work/disk.orig" "$work/disk.img"
    timeout 600 qemu-system-x86_64 -accel tcg -m 512 -nographic -no-reboot -monitor none \
      -serial "file:$out" -kernel "/boot/vmlinuz-$version" -initrd "$work/initramfs.cpio.gz" \
      -append "console=ttyS0 ${RIG_KERNEL_LOG:-quiet loglevel=1} panic=-1" \
      -drive "file=$work/disc.iso,media=cdrom,if=ide,index=0,readonly=on" \
      -drive "file=$work/disk.img,media=disk,if=ide,index=2,format=raw${RIG_DISK_OPTIONS:+,$RIG_DISK_OPTIONS}" \
      </dev/null >"$work/qemu.log" 2>&1
    tr -d '\r' < "$out" > "$out.txt"
    grep -q "^@@JOB-END rc=" "$out.txt" && break
    if [ $attempt -eq 1 ] && ! grep -q "@@JOB-BEGIN@@$" "$out.txt"; then
      echo "real-drive rig: the guest's serial line carried nothing of the job; booting it once more. Its console:" >&2
      tail -n 40 "$out.txt" >&2
      continue
    fi
    echo "real-drive rig: the guest did not finish the job; its console:" >&2
    tail -n 40 "$out.txt" >&2
    cat "$work/qemu.log" >&2
    return 3
  done
  # The firmware's screen codes may stand before the first marker on its line.
  awk '/^@@JOB-END rc=/ { exit } on { print } /@@JOB-BEGIN@@$/ { on = 1 }' "$out.txt"
  return "$(sed -n 's/^@@JOB-END rc=\([0-9]*\)@@$/\1/p' "$out.txt")"
}

# Runs a guest job as rig_run does, keeping its output in $out ($work/guest.txt); a job that failed ends the
# test script with its output and exit 1.
#   rig_job JOB [FILE...]
rig_job() {
  out="$work/guest.txt"
  rig_run "$work" "$@" > "$out"
  local rc=$?
  if [ $rc -ne 0 ]; then
    cat "$out"
    echo "FAIL: the guest job ended with $rc"
    exit 1
  fi
}

# A named check of a test script: runs the condition and prints "ok: WHAT" or "FAIL: WHAT", counting the failures
# in rig_failures.
#   rig_check WHAT CONDITION...
rig_failures=0
rig_check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; rig_failures=$((rig_failures + 1)); fi
}
# Conditions for rig_check: the text holds the string, or does not.
rig_has() { grep -qF -- "$2" <<<"$1"; }
rig_lacks() { ! rig_has "$@"; }
# The end of a test script: the guest's output and exit 1 after a failed check, else the message and exit 0.
rig_end() {
  if [ $rig_failures -ne 0 ]; then
    echo "--- the guest's output"
    cat "$out"
    exit 1
  fi
  echo "$1"
  exit 0
}

# The lines of the job's output under the heading "== NAME", up to the next heading.
rig_section() { awk -v name="== $1" '$0 == name { on = 1; next } /^== / { on = 0 } on' "$out"; }

rig_run_zs() {
  local work=$1 script=$2 job
  shift 2
  job="$work/zs-job.sh"
  printf 'tolvo -f /work/%s' "$(basename "$script")" > "$job"
  printf ' %q' "$@" >> "$job"
  echo >> "$job"
  rig_run "$work" "$job" "$script"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  [ $# -ge 3 ] || { echo "usage: rig.sh TOLVO_EXE PTYRUN_EXE SCRIPT.zs [ARG...]" >&2; exit 2; }
  rig_check_host || exit 77
  tolvo=$1 ptyrun=$2
  shift 2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  rig_prepare "$tolvo" "$ptyrun" "$work" || exit 1
  rig_run_zs "$work" "$@"
fi
