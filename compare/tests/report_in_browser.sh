#!/usr/bin/env bash
# kolmaren-compare's --report opened as a reader would: in headless Chromium
# (Debian's chromium). Fails on any console message of the page itself, on a
# reference that leaves the file, on a picture missing from the page as the
# browser built it; prints it to PDF on Letter and on A4 and checks with
# poppler-utils that the verdict is there and that no panel is cut across
# pages. Skips (status 77) with the reason where chromium or poppler-utils
# is missing; CI installs both.
set -u
kolmaren=$1
compare=$2

for tool in chromium pdfinfo pdftotext; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed (Debian packages chromium, poppler-utils)"
    exit 77
  fi
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
export HOME="$dir"  # chromium's profile and crash files stay in here

fail() { echo "FAIL: $*"; exit 1; }

# A qualification level against its acceptance level, as in the README.
mkdir qual acceptance
for b in 1 2; do
  (cd qual && printf '1\n4\n20 0.01\n80 0.04\n350 0.04\n2000 0.007\n120\n%s\n1\n0.05\n' "$b" | "$kolmaren" > /dev/null) ||
    fail "kolmaren could not make the test run"
  (cd acceptance && printf '1\n4\n20 0.005\n80 0.02\n350 0.02\n2000 0.0035\n60\n%s\n1\n0.05\n' "$b" | "$kolmaren" > /dev/null) ||
    fail "kolmaren could not make the field run"
done
"$compare" acceptance qual --report report.html > out.txt 2> err.txt || fail "kolmaren-compare: $(cat err.txt)"
grep -q "kolmaren-compare: wrote report.html" out.txt || fail "the report is not named as written"

# Nothing outside the file: no script, no style sheet, no image, no link but
# to the file's own ids.
if grep -Eo "(src|href)=[\"'][^\"'#]" report.html | grep -q .; then fail "a reference leaves the file"; fi
if grep -Eiq '<(script|img|link|iframe|object)[ >]' report.html; then fail "an element that loads something"; fi

browse() {
  timeout 60 chromium --headless --disable-gpu --no-sandbox --no-first-run --enable-logging=stderr --v=0 "$@"
}

browse --dump-dom "file://$dir/report.html" > dom.html 2> log.txt || fail "chromium could not open the report"
# The page's own console messages; the browser's own log lines are not.
if grep -F 'CONSOLE' log.txt; then fail "console messages from the page"; fi
pictures=$(grep -o '<svg' dom.html | wc -l)
[ "$pictures" -eq 5 ] || fail "$pictures pictures in the page as built, not 5"
grep -q 'Test qual against field acceptance: COVERED' dom.html || fail "no verdict in the page"

# Letter is chromium's paper; A4 through a copy that asks for it.
sed 's|</head>|<style>@page { size: A4; }</style></head>|' report.html > report-a4.html
for paper in letter a4; do
  html=report.html
  [ "$paper" = a4 ] && html=report-a4.html
  browse --no-pdf-header-footer --print-to-pdf="$dir/$paper.pdf" "file://$dir/$html" > /dev/null 2>&1 ||
    fail "chromium could not print on $paper"
  size=$(pdfinfo "$paper.pdf" | sed -n 's/^Page size: *//p')
  case "$paper:$size" in
    letter:612*792*|a4:59[45]*84[12]*) ;;
    *) fail "$paper printed on pages of $size" ;;
  esac
  pages=$(pdfinfo "$paper.pdf" | sed -n 's/^Pages: *//p')
  pdftotext "$paper.pdf" all.txt
  grep -q 'COVERED' all.txt || fail "no verdict in the $paper PDF"
  grep -q 'Made by kolmaren-compare' all.txt || fail "no program line in the $paper PDF"
  # Each panel whole on one page: its title and its x axis's title on the
  # same page, every panel once.
  whole=0
  for page in $(seq 1 "$pages"); do
    pdftotext -f "$page" -l "$page" "$paper.pdf" page.txt
    titles=$(grep -Ec '^(Input PSDs|Acceleration response spectrum \(VRS\)|Extreme response spectrum|Fatigue damage spectrum|Margins, test over field)' page.txt)
    axes=$(grep -Ec '^(Natural frequency \(Hz\)|Frequency \(Hz\))$' page.txt)
    [ "$titles" -eq "$axes" ] || fail "$paper page $page: $titles panel titles but $axes x axes: a panel cut across pages"
    whole=$((whole + titles))
  done
  [ "$whole" -eq 5 ] || fail "$whole whole panels in the $paper PDF, not 5"
  echo "$paper: $pages pages, 5 whole panels"
done
echo "report checked in chromium"
