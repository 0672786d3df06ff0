#!/usr/bin/env python3
"""Reports laid out in headless Chromium at A4 and Letter, and
tests/report_boxes.py measuring every text box against its page and its
picture: kolmaren-record's report of a record of three channels (a Gaussian
one, a bursty one, a sine on noise); kolmaren-compare's report and picture
of the example missions (five random phases; tones, a sweep and
sine-on-random) against a random test, and of a mission of eight phases
(in G and in SI); kolmaren-plot's report of one run and of eight;
kolmaren-tailor's report from one field and from the mission of eight
phases.

usage: report_in_chromium.py CHROMIUM KOLMAREN_RECORD KOLMAREN_COMPARE SOURCE_DIR
                             KOLMAREN KOLMAREN_PLOT KOLMAREN_TAILOR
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


# Eight phases, long names and levels a decade apart: the most a legend of
# phases is asked to hold. Each phase's PSD is the example profile scaled.
PHASES = ["taxi out and hold", "take-off and climb", "cruise at altitude", "turbulence encounter",
          "descent and approach", "landing impact", "taxi in", "ground transport by truck"]
PROFILE = [(20, 0.01), (80, 0.04), (350, 0.04), (2000, 0.007)]
RUNS = 8


def run(args, what, cwd, statuses=(0,)):
    done = subprocess.run(args, capture_output=True, text=True, cwd=cwd)
    if done.returncode not in statuses:
        raise RuntimeError("%s failed (%d): %s" % (what, done.returncode, done.stderr))
    return done


def write_eight_phases(scratch):
    phases = ""
    for p, name in enumerate(PHASES):
        scale = 10 ** (p / 4 - 1)
        with open(os.path.join(scratch, "phase%d.psd" % p), "w") as out:
            out.write("".join("%g %g\n" % (f, level * scale) for f, level in PROFILE))
        phases += '[[phase]]\nname = "%s"\npsd = "phase%d.psd"\nduration = %d\noccurrences = %d\n' % (
            name, p, 60 * (p + 1), 1 + p % 3)
    with open(os.path.join(scratch, "eight.toml"), "w") as out:
        out.write("q = 10\nexponents = [4, 6.4]\n" + phases)


# kolmaren's answers: breakpoints from a file (2), the file, the duration,
# the exponent 4 (1), damping as Q (2), Q.
def kolmaren_runs(kolmaren, scratch):
    names = []
    for r in range(RUNS):
        name = "run%d" % (r + 1)
        os.makedirs(os.path.join(scratch, name))
        with open(os.path.join(scratch, name, "in.psd"), "w") as out:
            out.write("".join("%g %g\n" % (f, level * (1 + r / 2)) for f, level in PROFILE))
        done = subprocess.run([kolmaren], input="2\nin.psd\n%d\n1\n2\n10\n" % (60 * (r + 1)),
                              capture_output=True, text=True, cwd=os.path.join(scratch, name))
        if done.returncode != 0:
            raise RuntimeError("kolmaren in %s failed (%d): %s" % (name, done.returncode, done.stderr))
        names.append(name)
    return names


def plot_and_tailor_reports(plot, tailor, runs, scratch):
    pages = []
    for name, dirs in [("plot_one", runs[:1]), ("plot_eight", runs)]:
        run([plot] + dirs + ["--report", name + ".html"], "kolmaren-plot " + name, scratch)
        pages.append(os.path.join(scratch, name + ".html"))
    run([tailor, runs[0], "--duration", "120", "--out-dir", "tailored_field", "--report", "tailor_field.html"],
        "kolmaren-tailor from one field", scratch)
    run([tailor, "--mission", "eight.toml", "--duration", "600", "--out-dir", "tailored", "--report",
         "tailor_eight.html"], "kolmaren-tailor --mission eight.toml", scratch)
    return pages + [os.path.join(scratch, "tailor_field.html"), os.path.join(scratch, "tailor_eight.html")]


def eight_phase_compare(compare, scratch):
    pages = []
    for units in ("g", "si"):
        stem = os.path.join(scratch, "compare_eight_" + units)
        run([compare, "--mission", "eight.toml", "tailored", "--units", units, "--report", stem + ".html",
             "-o", stem + ".svg"], "kolmaren-compare --mission eight.toml", scratch, (0, 1))
        picture_page(stem + ".svg", stem + "_picture.html")
        pages += [stem + ".html", stem + "_picture.html"]
    return pages


def main():
    chromium, record, compare, source, kolmaren, plot, tailor = sys.argv[1:8]
    sys.path.insert(0, os.path.join(source, "tests"))
    import report_boxes
    with tempfile.TemporaryDirectory() as scratch:
        try:
            pages = record_report(record, scratch) + compare_reports(compare, source, scratch)
            write_eight_phases(scratch)
            pages += plot_and_tailor_reports(plot, tailor, kolmaren_runs(kolmaren, scratch), scratch)
            pages += eight_phase_compare(compare, scratch)
        except RuntimeError as error:
            print(error)
            return 1
        sys.argv = ["report_boxes.py", chromium] + pages
        return report_boxes.main()


if __name__ == "__main__":
    sys.exit(main())
