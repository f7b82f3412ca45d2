# shellcheck shell=bash
# Shared by run.sh, test.sh and the other scripts, each part in a file of its
# own under scripts/lib. Sourced, not run.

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
# shellcheck source=scripts/lib/verdict.sh
source "$project_root/scripts/lib/verdict.sh"
