#!/usr/bin/env bash
# Builds the Debian package with CPack, checks what it holds, then installs it
# into a throw-away root and uses it there as a laboratory's IT would: the
# account and folder the package makes, init, a tick as the service user, the
# unit, an upgrade over an operator's files, and the removal.
#
# The throw-away root is an overlay over this machine's own root (so every
# dependency is there) inside a mount namespace of its own: whatever dpkg and
# the maintainer scripts write lands in a tmpfs that vanishes with the
# namespace, and this machine is never changed.
#
# usage: package_test.sh BUILD_DIR PROJECT_VERSION       exit 77: install part skipped
set -euo pipefail

build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "-- $*"; }

if [[ -z ${GELMIRA_IN_NAMESPACE:-} ]]; then
    # Everything below runs in a private mount namespace when one can be had.
    if [[ $(id -u) -eq 0 ]] && unshare --mount --propagation private true 2>/dev/null; then
        exec unshare --mount --propagation private env GELMIRA_IN_NAMESPACE=1 bash "$0" "$@"
    fi
    export GELMIRA_IN_NAMESPACE=none
fi

work=$(mktemp -d /tmp/gelmira-package.XXXXXX)
# The throw-away root sees this machine's /dev: unmount before removing, and
# never let rm cross into another file system.
trap 'umount -R "$work/overlay" 2>/dev/null; rm -rf --one-file-system "$work"' EXIT

# --- The package --------------------------------------------------------------

build_package() { # VERSION OUTDIR
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$2" -D CPACK_PACKAGE_VERSION="$1" \
        >"$2.log" 2>&1 || { cat "$2.log"; fail "cpack could not build the package"; }
    ls "$2"/gelmira_"$1"_*.deb
}
deb=$(build_package "$version" "$work/out")
note "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == gelmira ]] || fail "package name $(field Package)"
[[ $(field Version) == "$version" ]] || fail "version $(field Version), the project says $version"
depends=$(field Depends)
for needed in fonts-liberation2 fonts-wqy-microhei fontconfig passwd libqt6core6 libqt6gui6 libgsf-1-114 libcurl4; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
[[ -n $(field Maintainer) ]] || fail "no Maintainer"

dpkg-deb -c "$deb" | awk '{print $1, $6}' >"$work/contents"
has() { grep -q " \\./${1#/}\$" "$work/contents" || fail "the package lacks $1"; }
mode_of() { awk -v f="./${1#/}" '$2 == f {print $1}' "$work/contents"; }
has /usr/bin/gelmira-cli
has /lib/systemd/system/gelmira.service
has /usr/share/man/man1/gelmira-cli.1.gz
[[ $(mode_of /usr/bin/gelmira-cli) == -rwxr-xr-x ]] || fail "gelmira-cli is $(mode_of /usr/bin/gelmira-cli)"
desk=no
if grep -q ' \./usr/bin/gelmira$' "$work/contents"; then
    desk=yes
    has /usr/share/applications/gelmira.desktop
    has /usr/share/icons/hicolor/scalable/apps/gelmira.svg
    has /usr/share/man/man1/gelmira.1.gz
    [[ $depends == *qt6-qpa-plugins* ]] || fail "the desk needs qt6-qpa-plugins: $depends"
fi
# Nothing in the program folder or in /etc: an upgrade cannot replace an
# operator's settings, workbooks or logs.
if grep -E ' \./(var|etc)/' "$work/contents"; then
    fail "the package ships files in /var or /etc"
fi
note "contents checked (desk: $desk)"

# Debian's own package checker, when it is installed: no errors; warnings are shown.
if command -v lintian >/dev/null; then
    lintian --allow-root "$deb" >"$work/lintian" 2>&1 || true
    cat "$work/lintian"
    if grep -q '^E: ' "$work/lintian"; then
        fail "lintian found errors"
    fi
    note "lintian checked"
else
    echo "note: lintian not available, the package was not checked by it"
fi

dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
    [[ -x $work/control/$script ]] || fail "$script is not executable"
    sh -n "$work/control/$script" || fail "$script is not valid sh"
done

# The man page: no roff warnings, and every command the tool knows is in it.
dpkg-deb -x "$deb" "$work/root"
if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/gelmira-cli.1.gz" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man page warnings: $warnings"
fi
zcat "$work/root/usr/share/man/man1/gelmira-cli.1.gz" | sed 's/\\-/-/g' >"$work/man.txt"
commands=$("$work/root/usr/bin/gelmira-cli" --help | awk '/^commands:/ {on = 1; next} on && NF {print $1}')
[[ -n $commands ]] || fail "gelmira-cli --help lists no commands"
for command in $commands; do
    # Described where a command's entry begins: ".B run", ".BI "init " DIR", "\fBtick\fR".
    grep -Eq '^(\.B |\.BI "|\\fB)'"$command"'([ "\\]|$)' "$work/man.txt" ||
        fail "the man page does not describe the command $command"
done
note "man page checked"

if [[ $desk == yes ]]; then
    entry=$work/root/usr/share/applications/gelmira.desktop
    grep -q '^Exec=.*gelmira --home /var/lib/gelmira' "$entry" || fail "the desktop entry does not start the desk on /var/lib/gelmira"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "desktop entry"
    fi
fi

# --- A throw-away root --------------------------------------------------------

root=$work/overlay/root
if [[ $GELMIRA_IN_NAMESPACE != 1 ]] || ! {
    mkdir -p "$work/overlay" &&
        mount -t tmpfs -o size=1g tmpfs "$work/overlay" &&
        mkdir -p "$work/overlay/upper" "$work/overlay/work" "$root" &&
        mount -t overlay overlay -o lowerdir=/,upperdir="$work/overlay/upper",workdir="$work/overlay/work" "$root" &&
        mount -t proc proc "$root/proc" &&
        mount --rbind /dev "$root/dev" &&
        mount -t tmpfs tmpfs "$root/run" &&
        mount -t tmpfs tmpfs "$root/tmp"
}; then
    echo "SKIPPED: no throw-away root on this machine (needs root, mount namespaces and overlayfs);"
    echo "         only the package's contents were checked"
    exit 77
fi
in_root() { chroot "$root" "$@"; }
as_service() { chroot "$root" env HOME=/var/lib/gelmira setpriv --reuid=gelmira --regid=gelmira --clear-groups sh -c "umask 0002; $1"; }

if in_root dpkg -s gelmira >/dev/null 2>&1; then
    in_root dpkg --purge gelmira >/dev/null || fail "could not clear an earlier gelmira from the throw-away root"
fi
if in_root getent passwd gelmira >/dev/null || [[ -e $root/var/lib/gelmira ]]; then
    echo "SKIPPED: this machine already has a gelmira account or /var/lib/gelmira"
    exit 77
fi

cp "$deb" "$root/tmp/gelmira.deb"
in_root dpkg -i /tmp/gelmira.deb >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg -i"; }
note "installed into the throw-away root"

# The account, the group and the folder.
account=$(in_root getent passwd gelmira) || fail "no gelmira user"
IFS=: read -r _ _ uid _ _ user_home shell <<<"$account"
[[ $uid -lt 1000 ]] || fail "gelmira is not a system user (uid $uid)"
[[ $user_home == /var/lib/gelmira && $shell == /usr/sbin/nologin ]] || fail "account: $account"
in_root getent group gelmira >/dev/null || fail "no gelmira group"
owner() { in_root stat -c "$1" "$2" 2>/dev/null; } # names as the throw-away root knows them
[[ $(owner '%U:%G %a' /var/lib/gelmira) == "gelmira:gelmira 2775" ]] ||
    fail "/var/lib/gelmira is $(owner '%U:%G %a' /var/lib/gelmira)"
# A first installation made a program folder owned by the service.
for file in config.ini users.ini QC_Target.example.xls; do
    [[ $(owner '%U:%G %A' "/var/lib/gelmira/$file") == "gelmira:gelmira -rw-rw-r--" ]] ||
        fail "the first installation did not make $file for the service"
done

# The unit, checked by systemd's own reader (it also wants the man page).
if in_root sh -c 'command -v systemd-analyze' >/dev/null; then
    verdict=$(in_root systemd-analyze verify /lib/systemd/system/gelmira.service 2>&1) ||
        fail "systemd-analyze verify: $verdict"
    [[ -z $verdict ]] || fail "systemd-analyze verify: $verdict"
    note "unit verified by systemd-analyze"
else
    echo "note: systemd-analyze not available, the unit was not verified"
fi
unit=$root/lib/systemd/system/gelmira.service
for line in 'ExecStart=/usr/bin/gelmira-cli run --home /var/lib/gelmira' 'User=gelmira' \
    'Restart=on-failure' 'RestartPreventExitStatus=1' 'KillSignal=SIGTERM'; do
    grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
stop=$(sed -n 's/^TimeoutStopSec=\([0-9]*\)s$/\1/p' "$unit")
[[ -n $stop && $stop -gt 30 ]] || fail "TimeoutStopSec must leave the 30 s a stop may take"

# init, then a tick as the service runs it: the example targets are not taken,
# the real ones (here a copy of the example) are.
as_service '/usr/bin/gelmira-cli init /var/lib/gelmira/second' >/dev/null || fail "init as the service user"
[[ -f $root/var/lib/gelmira/second/config.ini ]] || fail "init wrote no config.ini"
if as_service '/usr/bin/gelmira-cli --home /var/lib/gelmira tick' 2>"$work/tick.err"; then
    fail "a tick started without QC_Target.xls"
fi
grep -q 'File QC_Target.xls not present!' "$work/tick.err" || fail "tick without targets: $(cat "$work/tick.err")"
as_service 'cp /var/lib/gelmira/QC_Target.example.xls /var/lib/gelmira/QC_Target.xls'
as_service '/usr/bin/gelmira-cli --home /var/lib/gelmira tick' 2>"$work/tick.err" ||
    fail "tick on the new program folder: $(cat "$work/tick.err")"
[[ -d $root/var/lib/gelmira/Dest && -f $root/var/lib/gelmira/QC/log.txt ]] || fail "start-up made no working folders"
# What the service writes, a member of the group may change (the desk on the same folder).
[[ $(owner '%G %A' /var/lib/gelmira/QC/log.txt) == "gelmira -rw-rw-r--" ]] ||
    fail "QC/log.txt is $(owner '%G %A' /var/lib/gelmira/QC/log.txt)"
note "init and tick work as the service user"

# An upgrade leaves the operator's files alone and makes nothing new in the folder.
printf '[Main]\nSource=/data/vision/export\nCycle=45\n' >"$root/var/lib/gelmira/config.ini"
printf '[Main]\nusercount=1\nuser0=ana\npw0=secret\n' >"$root/var/lib/gelmira/users.ini"
printf 'an operator log line\n' >>"$root/var/lib/gelmira/log.txt"
rm "$root/var/lib/gelmira/QC_Target.example.xls"
(cd "$root/var/lib/gelmira" && find . -type f -exec md5sum {} + | sort) >"$work/before"
newer=$(build_package "$version.1" "$work/newer")
cp "$newer" "$root/tmp/gelmira-newer.deb"
in_root dpkg -i /tmp/gelmira-newer.deb >"$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log"; fail "upgrade"; }
[[ $(in_root dpkg-query -W -f '${Version}' gelmira) == "$version.1" ]] || fail "the upgrade did not install"
(cd "$root/var/lib/gelmira" && find . -type f -exec md5sum {} + | sort) >"$work/after"
diff "$work/before" "$work/after" || fail "the upgrade changed the program folder"
note "upgrade kept the program folder as it was"

# Removal, even purge, keeps the laboratory's folder and account.
in_root dpkg --purge gelmira >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purge"; }
[[ ! -e $root/usr/bin/gelmira-cli && ! -e $unit ]] || fail "purge left the program"
(cd "$root/var/lib/gelmira" && find . -type f -exec md5sum {} + | sort) >"$work/purged"
diff "$work/before" "$work/purged" || fail "the purge changed the program folder"
in_root getent passwd gelmira >/dev/null || fail "the purge removed the account"
note "purge kept the program folder"

echo "package: all checks passed"
