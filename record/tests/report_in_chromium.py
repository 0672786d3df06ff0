#!/usr/bin/env python3
"""kolmaren-record's report laid out in headless Chromium at A4 and Letter:
a record of three channels (a Gaussian one, a bursty one, a sine on noise)
is written, kolmaren-record makes its report, and tests/report_boxes.py
measures every text box against its page and its picture.

usage: report_in_chromium.py CHROMIUM KOLMAREN_RECORD SOURCE_DIR
"""
import math
import os
import random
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


def main():
    chromium, program, source = sys.argv[1:4]
    sys.path.insert(0, os.path.join(source, "tests"))
    import report_boxes
    with tempfile.TemporaryDirectory() as scratch:
        record = os.path.join(scratch, "flight.txt")
        report = os.path.join(scratch, "flight.html")
        write_record(record)
        run = subprocess.run([program, record, "--rate", str(RATE_HZ), "--q", "10", "--out-dir",
                              os.path.join(scratch, "out"), "--report", report], capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(report):
            print("kolmaren-record failed (%d): %s" % (run.returncode, run.stderr))
            return 1
        sys.argv = ["report_boxes.py", chromium, report]
        return report_boxes.main()


if __name__ == "__main__":
    sys.exit(main())
