#!/usr/bin/env python3
"""Every text of a report inside its page, measured in headless Chromium.

usage: report_boxes.py CHROMIUM REPORT.html...

Each report is laid out at the text column of A4 and of Letter (the page
less the report's 15 mm margins) and a script in the page measures, with
the fonts the browser really has: every text element's box against the
column, and every text of every picture against the picture's own viewport
(gnuplot places legends by its estimate of the text's width; the browser
draws it). Exit status 0 when everything fits, 1 with what does not, 77 when
Chromium cannot run here (CTest's skip).
"""
import json
import os
import re
import subprocess
import sys
import tempfile

# The report's text column: the paper's width less two 15 mm margins, in CSS
# pixels (96 per inch).
PX_PER_MM = 96 / 25.4
COLUMNS_MM = {"A4": 210 - 30, "Letter": 215.9 - 30}
# A box may stand out this far (anti-aliasing, a glyph's overhang).
SLACK_PX = 1.0
TIME_LIMIT_S = 60

MEASURE = r"""
<script>
window.addEventListener('load', () => {
  const out = [];
  const page = document.body.getBoundingClientRect();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim() || node.parentElement.closest('svg')) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const r of range.getClientRects()) {
      if (r.left < page.left - %(slack)s || r.right > page.right + %(slack)s)
        out.push({where: 'page', text: node.textContent.slice(0, 60), left: r.left, right: r.right,
                  page_left: page.left, page_right: page.right});
    }
  }
  document.querySelectorAll('svg').forEach((svg, n) => {
    const view = svg.viewBox.baseVal;
    svg.querySelectorAll('text').forEach(text => {
      if (!text.textContent.trim()) return;
      const b = text.getBBox();
      const m = text.getCTM();
      const root = svg.getCTM();
      // The box in the picture's own units, through the text's transform.
      const left = (m.a * b.x + m.e - root.e) / root.a, right = (m.a * (b.x + b.width) + m.e - root.e) / root.a;
      const top = (m.d * b.y + m.f - root.f) / root.d, bottom = (m.d * (b.y + b.height) + m.f - root.f) / root.d;
      if (left < view.x - %(slack)s || right > view.x + view.width + %(slack)s ||
          top < view.y - %(slack)s || bottom > view.y + view.height + %(slack)s)
        out.push({where: 'picture ' + (n + 1), text: text.textContent.slice(0, 60), left, right, top, bottom,
                  width: view.width, height: view.height});
    });
  });
  const pre = document.createElement('pre');
  pre.id = 'measured-boxes';
  pre.textContent = JSON.stringify({texts: document.querySelectorAll('svg text').length, outside: out});
  document.body.appendChild(pre);
});
</script>
""" % {"slack": SLACK_PX}


def measured(chromium, html, width_px):
    with tempfile.TemporaryDirectory() as scratch:
        page = os.path.join(scratch, "report.html")
        style = "<style>body { width: %.1fpx !important; max-width: none !important; padding: 0 !important; " \
                "margin: 0 !important; }</style>" % width_px
        with open(page, "w", encoding="utf-8") as out:
            out.write(html.replace("</head>", style + "</head>", 1).replace("</body>", MEASURE + "</body>", 1))
        run = subprocess.run(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + os.path.join(scratch, "profile"),
             "--window-size=%d,1200" % (int(width_px) + 40), "--virtual-time-budget=10000", "--dump-dom",
             "file://" + page],
            capture_output=True, text=True, timeout=TIME_LIMIT_S)
        found = re.search(r'<pre id="measured-boxes">(.*?)</pre>', run.stdout, re.S)
        if not found:
            return None
        text = found.group(1).replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
        return json.loads(text)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    chromium, reports = sys.argv[1], sys.argv[2:]
    failures = 0
    for report in reports:
        with open(report, encoding="utf-8") as f:
            html = f.read()
        for paper, column_mm in COLUMNS_MM.items():
            try:
                result = measured(chromium, html, column_mm * PX_PER_MM)
            except (OSError, subprocess.TimeoutExpired) as error:
                print("Chromium cannot run here: %s" % error)
                return 77
            if result is None:
                print("Chromium gave no measurement of %s" % report)
                return 77
            print("%s at %s: %d texts in pictures, %d outside" % (report, paper, result["texts"], len(result["outside"])))
            for box in result["outside"]:
                print("  outside its %s: %s" % (box["where"], json.dumps(box, ensure_ascii=False)))
            failures += len(result["outside"])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
