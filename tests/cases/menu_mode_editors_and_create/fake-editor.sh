# A recording editor: its arguments into argv.txt, the file it got into
# seen.txt, and the unknown column replaced by a known one.
for a in "$@"; do printf '%s\n' "$a" | sed 's/.*\///; s/^rsq[^.]*/WORK/'; done >>argv.txt
file=
for a in "$@"; do file=$a; done
cat "$file" >>seen.txt
sed 's/nosuch/email/' "$file" >"$file.new" && cat "$file.new" >"$file" && rm -f "$file.new"
