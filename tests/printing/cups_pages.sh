#!/usr/bin/env bash
# Prints a job of 66-line pages through a real CUPS queue with the PDF printer
# driver, using the options README gives for TARVEN_PRINTER, and checks that
# each 66-line page came out as one sheet: as many PDF pages as printed pages,
# each holding exactly its 66 lines, first and last where they belong.
#
# Needs root (it adds a queue), cupsd, cups-client, printer-driver-cups-pdf and
# poppler-utils. Usage: cups_pages.sh [PAGES]
set -euo pipefail
pages=${1:-3}
# Skipped (77) where no queue can be made: not root, or CUPS not installed.
# Each tool is looked for on its own: command -v answers 0 when any of
# several names is found.
hasTools() {
  local tool
  for tool in cupsd lpadmin lp lpstat pdfinfo pdftoppm python3; do
    command -v "$tool" > /dev/null || return 1
  done
}
if [[ $(id -u) != 0 ]] || ! hasTools || [[ ! -f /etc/cups/cups-pdf.conf ]]; then
  echo "skipped: needs root, cups, printer-driver-cups-pdf and poppler-utils"
  exit 77
fi
queue=tarven-check
options=(-o cpi=10 -o lpi=6 -o media=Letter -o page-top=0 -o page-bottom=0 -o page-left=18 -o page-right=18)

# lpstat -r answers 0 whether or not the scheduler runs: only its text tells.
schedulerRuns() { lpstat -r 2> /dev/null | grep -qx 'scheduler is running'; }
startedScheduler=no
if ! schedulerRuns; then
  # A fresh install in a container leaves the scheduler stopped. Started here,
  # with no hold on this script's output, and stopped again at the end.
  cupsd < /dev/null > /dev/null 2>&1 || { echo "cupsd would not start"; exit 1; }
  startedScheduler=yes
  for _ in $(seq 50); do schedulerRuns && break; sleep 0.2; done
  schedulerRuns || { echo "the CUPS scheduler did not come up"; exit 1; }
fi
cleanUp() {
  lpadmin -x "$queue" 2> /dev/null || true
  if [[ $startedScheduler == yes ]]; then
    pkill -x cupsd 2> /dev/null || true
  fi
}
trap cleanUp EXIT
lpadmin -p "$queue" -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd ||
  { echo "the queue $queue could not be added"; exit 1; }

# The driver writes into the Out folder of its configuration, under $HOME for root.
outFolder=$(sed -n 's/^Out[[:space:]]*//p' /etc/cups/cups-pdf.conf | sed "s|\${HOME}|${HOME:-/root}|")
mkdir -p "$outFolder"
title="tarven-check-$$"
job=$(mktemp)
# Lines as wide as the reports print them: 78 characters, which at 10 an
# inch need all but a quarter inch each side of a Letter sheet.
for ((page = 1; page <= pages; page++)); do
  printf '%s\r\n' "$(printf 'A%.0s' {1..78})"
  for line in $(seq 2 65); do printf '%s\r\n' "$(printf 'x%.0s' {1..78})"; done
  printf '%s\r\n' "$(printf 'Z%.0s' {1..78})"
done > "$job"

lp -d "$queue" -t "$title" "${options[@]}" "$job" > /dev/null
pdf=""
for _ in $(seq 150); do
  pdf=$(ls "$outFolder"/"$title"*.pdf 2> /dev/null | head -1 || true)
  [[ -n $pdf ]] && ! lpstat -o "$queue" 2> /dev/null | grep -q . && break
  sleep 0.2
done
rm -f "$job"
[[ -n $pdf ]] || { echo "no PDF came out of the queue"; exit 1; }

got=$(pdfinfo "$pdf" 2> /dev/null | sed -n 's/^Pages:[[:space:]]*//p')
[[ $got == "$pages" ]] || { echo "$pages pages printed, $got sheets came out"; exit 1; }
# The driver draws its text in fonts that carry no text mapping, so the lines
# are counted on the page itself: at 72 dots an inch, each printed line is one
# band of dark rows, and a sheet of one page holds its 66 bands top to bottom.
for ((page = 1; page <= pages; page++)); do
  bands=$(pdftoppm -r 72 -gray -f "$page" -l "$page" "$pdf" 2> /dev/null | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields = data.split(maxsplit=4)
width, height = int(fields[1]), int(fields[2])
pixels = fields[4]
inked = [min(pixels[y * width:(y + 1) * width]) < 128 for y in range(height)]
print(sum(1 for y in range(height) if inked[y] and (y == 0 or not inked[y - 1])))
')
  [[ $bands == 66 ]] || { echo "sheet $page holds $bands lines, not 66"; exit 1; }
done
rm -f "$pdf"
echo "$pages pages printed, $pages sheets of 66 lines came out"
