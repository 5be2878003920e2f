#!/bin/sh
# Paints a known screen on its terminal: colours, full blocks, a double-line box and
# grey, then a last line, and waits to be hung up.
e=$(printf '\033')
printf '%s[2J%s[H' "$e" "$e"
printf '%s[1;33;44mTITLE%s[0m\n' "$e" "$e"
printf '%s[31m\333\333%s[1;32m\333%s[0m\n' "$e" "$e" "$e"
printf '\311\315\315\315\273\n'
printf '\272   \272\n'
printf '\310\315\315\315\274\n'
printf '%s[30;47mgrey%s[0m\n' "$e" "$e"
printf 'painted\n'
read -r _end
