#!/usr/bin/env python3
"""Reports laid out in headless Chromium at A4 and Letter, and
tests/report_boxes.py measuring every text box against its page and its
picture: kolmaren-record's report of a record of three channels (a Gaussian
one, a bursty one, a sine on noise), and kolmaren-compare's report and
picture of the example missions (five random phases; tones, a sweep and
sine-on-random) against a random test.

usage: report_in_chromium.py CHROMIUM KOLMAREN_RECORD KOLMAREN_COMPARE SOURCE_DIR
"""
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

RATE_HZ = 2000
SAMPLES = 30000


def write_record(path):
    random.seed(7)
    with open(path, "w") as out:
        out.write("gaussian bursts sine_on_noise\n")
        for i in range(SAMPLES):
            t = i / RATE_HZ
            burst = 4.0 if (i // 500) % 10 == 0 else 0.5
            out.write("%.8g %.8g %.8g\n" % (random.gauss(0, 1), burst * random.gauss(0, 1),
                                             math.sin(2 * math.pi * 80 * t) + 0.05 * random.gauss(0, 1)))


# The test every example mission is compared with: the example profile for an hour.
RANDOM_TEST = 'q = 10\nexponents = [4, 6.4]\n[[phase]]\nname = "random test"\npsd = "profile.psd"\nduration = 3600\n'
MISSIONS = ["mission.toml", "tones.toml"]


def record_report(program, scratch):
    record = os.path.join(scratch, "flight.txt")
    report = os.path.join(scratch, "flight.html")
    write_record(record)
    run = subprocess.run([program, record, "--rate", str(RATE_HZ), "--q", "10", "--out-dir",
                          os.path.join(scratch, "out"), "--report", report], capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(report):
        raise RuntimeError("kolmaren-record failed (%d): %s" % (run.returncode, run.stderr))
    return [report]


# A picture alone as a page, so that its texts are measured as the report's are.
def picture_page(svg, page):
    with open(svg, encoding="utf-8") as f:
        text = f.read()
    with open(page, "w", encoding="utf-8") as out:
        out.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>%s</body></html>' %
                  text[text.find("<svg"):])


def compare_reports(program, source, scratch):
    examples = os.path.join(source, "examples")
    for name in os.listdir(examples):
        shutil.copy(os.path.join(examples, name), scratch)
    with open(os.path.join(scratch, "test.toml"), "w") as out:
        out.write(RANDOM_TEST)
    pages = []
    for mission in MISSIONS:
        stem = os.path.join(scratch, "compare_" + mission.split(".")[0])
        # Status 1: the test falls short of a mission somewhere, which is what
        # the report shows; 2 would be a failure.
        run = subprocess.run([program, "--mission", mission, "--test", "test.toml", "--report", stem + ".html",
                              "-o", stem + ".svg"], capture_output=True, text=True, cwd=scratch)
        if run.returncode not in (0, 1) or not os.path.exists(stem + ".html"):
            raise RuntimeError("kolmaren-compare on %s failed (%d): %s" % (mission, run.returncode, run.stderr))
        picture_page(stem + ".svg", stem + "_picture.html")
        pages += [stem + ".html", stem + "_picture.html"]
    return pages


def main():
    chromium, record, compare, source = sys.argv[1:5]
    sys.path.insert(0, os.path.join(source, "tests"))
    import report_boxes
    with tempfile.TemporaryDirectory() as scratch:
        try:
            pages = record_report(record, scratch) + compare_reports(compare, source, scratch)
        except RuntimeError as error:
            print(error)
            return 1
        sys.argv = ["report_boxes.py", chromium] + pages
        return report_boxes.main()


if __name__ == "__main__":
    sys.exit(main())
