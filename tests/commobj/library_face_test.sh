#!/usr/bin/env bash
# The shared library's dynamic symbol table holds the exports of the list and the
# ordinal table, and nothing else: no internal function is reachable from outside.
set -u
library=$1 list=$2
want=$( (grep -o '^ORVOBJ10_EXPORT([0-9]*, [A-Z_0-9]*' "$list" | sed 's/.*, //'; echo orvExportTable) | sort)
have=$(nm -D --defined-only "$library" | awk 'NF == 3 {print $3}' | sort)
if [ "$want" = "$have" ]; then
    echo "$(echo "$have" | wc -l) dynamic symbols, the list's exports and orvExportTable"
    exit 0
fi
echo "FAIL: the dynamic symbols of $library differ from the list $list"
diff <(echo "$want") <(echo "$have") | sed 's/^</missing:/; s/^>/extra:  /' | grep -v '^[0-9]'
exit 1
