# shellcheck shell=bash
# A script's set-up, sourced first by run.sh, test.sh and the other scripts:
# it loads what they share, each part a file of its own under scripts/lib
# whose loading does nothing but define it, then takes charge of the
# script's processes and signals (take_charge) and reads which Debian
# release the machine is (read_release). Sourced, not run.

project_root=$(cd "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/.." && pwd)
# shellcheck source=scripts/lib/processes.sh
source "$project_root/scripts/lib/processes.sh"
# shellcheck source=scripts/lib/release.sh
source "$project_root/scripts/lib/release.sh"
# shellcheck source=scripts/lib/packages.sh
source "$project_root/scripts/lib/packages.sh"
# shellcheck source=scripts/lib/build.sh
source "$project_root/scripts/lib/build.sh"
# shellcheck source=scripts/lib/displays.sh
source "$project_root/scripts/lib/displays.sh"

take_charge
read_release
