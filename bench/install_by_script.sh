#!/bin/sh
# The installation a shell script would do instead of the setup program: the same directories,
# each group's files copied with cp, the same archive and tool runs in the same directories,
# the fonts of the 9-pin printer cut out of PACK.DAT with dd, and the empty page file.
# usage: install_by_script.sh DISKETTE_DIR HARD_DISK_DIR MKPACK
set -e
a=$1
c=$2
mkpack=$3
export TALVEK_DRIVES="A=$a;C=$c"
t=$c/TALVEK

# The files of a group's directory, not its subdirectories, as a copy of *.* takes them.
copy_group() {
  find "$1" -maxdepth 1 -type f -exec cp -t "$2" {} +
}

mkdir "$t" "$t/FONTS" "$t/TEXTE" "$t/TEXTE/HANDBUCH" "$t/SYS" "$t/TEMP" "$t/DB"
cp "$a/EINRICHT.EXE" "$t/"
copy_group "$a/TALVEK" "$t/"
cd "$t" && ./TK.EXE && rm TK.EXE
copy_group "$a/TALVEK/TEXTE" "$t/TEXTE/"
cd "$t/TEXTE" && ./TXT.EXE && rm TXT.EXE
copy_group "$a/TALVEK/TEXTE/HANDBUCH" "$t/TEXTE/HANDBUCH/"
cd "$t/TEXTE/HANDBUCH" && ./HANDBUCH.EXE && rm HANDBUCH.EXE
copy_group "$a/TALVEK/SYS" "$t/SYS/"
cd "$t/SYS" && ./SYS.EXE && rm SYS.EXE

cp "$a/PACK.EXE" "$t/FONTS/"
cd "$t/FONTS" && ./PACK.EXE && rm PACK.EXE
"$mkpack" list PACK.DAT |
  sed -n '/\.\(SCR\|09P\)$/{s/^[0-9]* //;s/C:\\TALVEK\\FONTS\\//;y/\\/\//;p}' |
  while read -r offset size path; do
    case $path in */*) mkdir -p "${path%/*}" ;; esac
    dd if=PACK.DAT of="$path" bs=65000 iflag=skip_bytes,count_bytes skip="$offset" \
      count="$size" status=none
  done
rm PACK.DAT

head -c 1388544 /dev/zero > "$t/SYS/ABLAGE.DAT"
cd "$t"
./ANLAGE.EXE /new 'C:\TALVEK\'
./ANLAGE.EXE /printer 1000000
./TYPSTART.EXE
