#!/bin/sh
# Fails, naming the page and what man said, when man warns about any of the
# manual pages given (source or installed, compressed or not), as it reads
# them for a reader in a UTF-8 locale on an 80-column terminal.
#   manual_pages.sh PAGE...
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "man warns about $page: $warnings" >&2
        exit 1
    fi
    echo "man: no warnings for $page"
done
