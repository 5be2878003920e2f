#!/bin/sh
# A small program that paints with ANSI sequences: colours, cursor movement, saved
# positions and erases, and enough lines to scroll. On a terminal it takes raw mode
# (its lines end in CR LF of their own), says it is ready and waits for one line of
# input, so that it starts writing only once the line is set up.
stty raw -echo 2>/dev/null
printf 'ready\r\n'
read -r _go
e=$(printf '\033')
printf '%s[HANSI demo\r\n' "$e"
for c in 31 32 33 34 35 36 37; do
  printf '%s[1;%sm colour %s %s[0;%s;44m on blue %s[0m\r\n' "$e" "$c" "$c" "$e" "$c" "$e"
done
printf 'overwritten line\r\n'
printf '%s[A%s[5Cxx%s[K\r\n' "$e" "$e" "$e"
printf 'left part erased%s[8D%s[1K\r\n' "$e" "$e"
printf '%s[swhole line%s[2K%s[u%s[Bmoved\r\n' "$e" "$e" "$e" "$e"
printf '%s[20;30Hat row 20%s[2;40H%s[7mreverse%s[0m' "$e" "$e" "$e" "$e"
printf '%s[21;1H' "$e"
i=1
while [ "$i" -le 30 ]; do
  printf 'line %s of the scroll%s[%sC|%s[3%sm*%s[m\r\n' "$i" "$e" "$((i % 7))" "$e" "$((i % 8))" "$e"
  i=$((i + 1))
done
printf '%s[10;10H%s[J' "$e" "$e"
printf '%s[5;5Hend%s[1;1H%s[1Jtop' "$e" "$e" "$e"
printf '%s[2J%s[Hsecond screen\r\n%s[32mgreen%s[m and plain\r\n' "$e" "$e" "$e" "$e"
printf 'last line without end'
