#!/usr/bin/env python3
"""Every GoogleTest binary of a build run once whole, its tests shuffled and
repeated, in the working directory ctest gives it: a test that passes only
alone in its process (leaning on what another left behind, or tripping over
it) fails here.

    tests/whole_and_shuffled.py BUILD_DIR [--repeat N] [--seed S]

Exit status 0 when every binary passed, 1 when one failed (each named).
"""
import argparse
import json
import os
import subprocess
import sys


def binaries(build):
    """(binary, working directory, environment, time limit) per GoogleTest
    binary that ctest knows, in ctest's order."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if len(command) < 2 or not command[1].startswith("--gtest_filter="):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        entry = found.setdefault(command[0], {
            "cwd": properties.get("WORKING_DIRECTORY", build),
            "env": properties.get("ENVIRONMENT", []),
            "limit": 0.0,
        })
        entry["limit"] += float(properties.get("TIMEOUT", 120))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--seed", type=int, default=0, help="0: a new shuffle each time")
    args = parser.parse_args()
    failed = []
    for binary, how in binaries(args.build).items():
        env = dict(os.environ)
        for assignment in how["env"]:
            name, _, value = assignment.partition("=")
            env[name] = value
        command = [binary, "--gtest_shuffle", f"--gtest_repeat={args.repeat}",
                   f"--gtest_random_seed={args.seed}", "--gtest_brief=1"]
        print(f"== {os.path.relpath(binary, args.build)}", flush=True)
        try:
            result = subprocess.run(command, cwd=how["cwd"], env=env, stdin=subprocess.DEVNULL,
                                    timeout=how["limit"] * args.repeat)
            if result.returncode != 0:
                failed.append(binary)
        except subprocess.TimeoutExpired:
            print(f"{binary}: did not finish within {how['limit'] * args.repeat:.0f} s", flush=True)
            failed.append(binary)
    for binary in failed:
        print(f"whole_and_shuffled.py: {os.path.relpath(binary, args.build)} failed run whole and shuffled",
              file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
