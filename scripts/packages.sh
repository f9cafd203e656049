# Sourced by the set-up scripts.

# as_root COMMAND...: runs it as root, through sudo when not root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    command -v sudo >/dev/null || { echo "Not root and no sudo: cannot run $*" >&2; exit 1; }
    sudo "$@"
  fi
}

# packages_install PACKAGE...: installs those of the Debian or Ubuntu
# packages that are missing.
packages_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    echo "Not root and no sudo: install these first: ${missing[*]}" >&2
    exit 1
  fi
  # Through env: sudo leaves the caller's environment behind.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
}
