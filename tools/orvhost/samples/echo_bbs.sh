#!/bin/sh
# The far side of the sample session: greets, then answers every line it is sent.
stty icrnl
printf 'Welcome to the sample line. Type a line and press Enter.\r\n'
while read -r line; do
    printf '\r\nyou said: %s\r\n' "$line"
done
