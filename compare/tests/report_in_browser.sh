#!/usr/bin/env bash
# The --report of kolmaren-compare, kolmaren-plot and kolmaren-tailor (fields and mission) opened as a reader would: in headless Chromium
# (Debian's chromium). Fails on any console message of the page itself, on a
# reference that leaves the file, on a picture missing from the page as the
# browser built it; prints it to PDF on Letter and on A4 and checks with
# poppler-utils that the verdict is there and that no panel is cut across
# pages. Skips (status 77) with the reason where chromium or poppler-utils
# is missing; CI installs both.
set -u
kolmaren=$1
compare=$2
plot=$3
tailor=$4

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
"$plot" acceptance qual --report plot.html > out.txt 2> err.txt || fail "kolmaren-plot: $(cat err.txt)"
grep -q "kolmaren-plot: wrote plot.html" out.txt || fail "the plot report is not named as written"
"$tailor" acceptance --duration 120 --report tailor.html > out.txt 2> err.txt || fail "kolmaren-tailor: $(cat err.txt)"
grep -q "kolmaren-tailor: wrote tailor.html" out.txt || fail "the tailor report is not named as written"
# A mission of two phases judged for three exponents: one fatigue panel each.
printf '20 0.01\n80 0.04\n350 0.04\n2000 0.007\n' > takeoff.psd
printf '20 0.002\n100 0.005\n500 0.005\n2000 0.001\n' > cruise.psd
printf 'q = 10\nexponents = [4, 6.4, 8]\n[[phase]]\nname = "take-off"\npsd = "takeoff.psd"\nduration = 60\n[[phase]]\nname = "cruise"\npsd = "cruise.psd"\nduration = 3600\n' > mission.toml
"$tailor" --mission mission.toml --duration 600 --out-dir mission_test --report mission.html > out.txt 2> err.txt ||
  fail "kolmaren-tailor --mission: $(cat err.txt)"
grep -q "kolmaren-tailor: wrote mission.html" out.txt || fail "the mission's tailor report is not named as written"

browse() {
  timeout 60 chromium --headless --disable-gpu --no-sandbox --no-first-run --enable-logging=stderr --v=0 "$@"
}

# check REPORT PANELS TEXT PROGRAM PANEL_TITLES: the report's checks in the
# browser and in print.
check() {
  local report=$1 panels=$2 text=$3 program=$4 panel_titles=$5
  # Nothing outside the file: no script, no style sheet, no image, no link
  # but to the file's own ids.
  if grep -Eo "(src|href)=[\"'][^\"'#]" "$report" | grep -q .; then fail "$report: a reference leaves the file"; fi
  if grep -Eiq '<(script|img|link|iframe|object)[ >]' "$report"; then fail "$report: an element that loads something"; fi

  browse --dump-dom "file://$dir/$report" > dom.html 2> log.txt || fail "chromium could not open $report"
  # The page's own console messages; the browser's own log lines are not.
  if grep -F 'CONSOLE' log.txt; then fail "$report: console messages from the page"; fi
  local pictures
  pictures=$(grep -o '<svg' dom.html | wc -l)
  [ "$pictures" -eq "$panels" ] || fail "$report: $pictures pictures in the page as built, not $panels"
  grep -q "$text" dom.html || fail "$report: no '$text' in the page"

  # Letter is chromium's paper; A4 through a copy that asks for it.
  sed 's|</head>|<style>@page { size: A4; }</style></head>|' "$report" > a4.html
  for paper in letter a4; do
    local html=$report
    [ "$paper" = a4 ] && html=a4.html
    browse --no-pdf-header-footer --print-to-pdf="$dir/$paper.pdf" "file://$dir/$html" > /dev/null 2>&1 ||
      fail "chromium could not print $report on $paper"
    local size pages
    size=$(pdfinfo "$paper.pdf" | sed -n 's/^Page size: *//p')
    case "$paper:$size" in
      letter:612*792*|a4:59[45]*84[12]*) ;;
      *) fail "$report: $paper printed on pages of $size" ;;
    esac
    pages=$(pdfinfo "$paper.pdf" | sed -n 's/^Pages: *//p')
    pdftotext "$paper.pdf" all.txt
    grep -q "$text" all.txt || fail "$report: no '$text' in the $paper PDF"
    grep -q "Made by $program" all.txt || fail "$report: no program line in the $paper PDF"
    # Each panel whole on one page: its title and its x axis's title on the
    # same page, every panel once.
    local whole=0 page titles axes
    for page in $(seq 1 "$pages"); do
      pdftotext -f "$page" -l "$page" "$paper.pdf" page.txt
      titles=$(grep -Ec "^($panel_titles)" page.txt)
      axes=$(grep -Ec '^(Natural frequency \(Hz\)|Frequency \(Hz\))$' page.txt)
      [ "$titles" -eq "$axes" ] || fail "$report, $paper page $page: $titles panel titles but $axes x axes: a panel cut"
      whole=$((whole + titles))
    done
    [ "$whole" -eq "$panels" ] || fail "$report: $whole whole panels in the $paper PDF, not $panels"
    echo "$report on $paper: $pages pages, $panels whole panels"
  done
}

check report.html 5 'Test qual against field acceptance: COVERED' kolmaren-compare \
  'Input PSDs|Acceleration response spectrum \(VRS\)|Extreme response spectrum|Fatigue damage spectrum|Margins, test over field'
check plot.html 4 'acceptance: overall 4.284 GRMS' kolmaren-plot \
  'Input PSD$|Acceleration response spectrum$|Relative displacement spectrum|Fatigue response spectrum'
tailor_panels='Input PSDs: the|Acceleration response spectrum \(VRS\)|Fatigue damage spectrum, b ='
check tailor.html 4 'The tailored test in tailored/ covers' kolmaren-tailor "$tailor_panels"
check mission.html 5 'The tailored test in mission_test/ covers' kolmaren-tailor "$tailor_panels"
echo "reports checked in chromium"
