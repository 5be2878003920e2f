#!/bin/sh
# The far side of the sample session: greets, then answers every line it is sent.
# Its terminal is a fresh one: it echoes what is typed and ends lines with CR NL.
printf 'Welcome to the sample line. Type a line and press Enter.\n'
while read -r line; do
    printf 'you said: %s\n' "$line"
done
