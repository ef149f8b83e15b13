# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""tavo-measure keeps the promises the sheet's analysis relies on: the raw output is the
latency longer than the input and, with the power off, is the input delayed by exactly the
reported latency; a power event acts at its sample, however the blocks fall; bad jobs fail
with a message.

    check_tool.py path/to/tavo-measure
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

TOOL = None


class Tool(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="tavo-measure-check-")
        self.dir = self.folder.name
        rng = np.random.default_rng(3)
        self.signal = (0.25 * rng.standard_normal(5000)).astype(np.float32)
        self.signal.tofile(os.path.join(self.dir, "in.f32"))

    def tearDown(self):
        self.folder.cleanup()

    def run_jobs(self, jobs):
        with open(os.path.join(self.dir, "jobs.json"), "w") as f:
            json.dump({"jobs": jobs}, f)
        done = subprocess.run([TOOL, os.path.join(self.dir, "jobs.json"), os.path.join(self.dir, "results.json")],
                              capture_output=True, text=True)
        if done.returncode != 0:
            return done, None
        with open(os.path.join(self.dir, "results.json")) as f:
            return done, {r["name"]: r for r in json.load(f)["results"]}

    def output(self, name):
        return np.fromfile(os.path.join(self.dir, name + ".f32"), dtype=np.float32)

    def test_power_off_gives_the_input_delayed_by_the_reported_latency(self):
        cases = [("OFF", 48000, 512), ("2x", 44100, 64), ("4x", 96000, 1000), ("8x", 48000, 7), ("16x", 48000, 512)]
        jobs = [{"name": "off-%s-%d-%d" % case, "input": "in.f32", "output": "off-%s-%d-%d.f32" % case,
                 "oversampling": case[0], "sampleRate": case[1], "block": case[2], "power": False} for case in cases]
        done, results = self.run_jobs(jobs)
        self.assertEqual(done.returncode, 0, done.stderr)
        latencies = {}
        for job in jobs:
            result = results[job["name"]]
            latency = result["latency"]
            latencies[job["oversampling"]] = latency
            out = self.output(job["name"])
            self.assertEqual(len(out), len(self.signal) + latency)
            self.assertGreater(latency, 0)
            np.testing.assert_array_equal(out[latency:], self.signal, err_msg=job["name"])
            np.testing.assert_array_equal(out[:latency], 0.0)
        self.assertEqual(latencies["OFF"], latencies["2x"])
        self.assertLess(latencies["2x"], latencies["4x"])

    def test_a_power_event_acts_at_its_sample_wherever_the_blocks_fall(self):
        at = 1234  # not on a block boundary of 512
        jobs = [{"name": "wet", "input": "in.f32", "output": "wet.f32"},
                {"name": "switch", "input": "in.f32", "output": "switch.f32",
                 "powerEvents": [{"at": at, "power": False}]}]
        done, _ = self.run_jobs(jobs)
        self.assertEqual(done.returncode, 0, done.stderr)
        wet, switched = self.output("wet"), self.output("switch")
        np.testing.assert_array_equal(switched[:at], wet[:at])
        self.assertNotEqual(switched[at], wet[at])

    def test_settings_are_applied_and_reported(self):
        job = {"name": "set", "input": "in.f32", "output": "set.f32", "inputDb": 6.5, "outputDb": -3,
               "oversampling": "8x"}
        done, results = self.run_jobs([job])
        self.assertEqual(done.returncode, 0, done.stderr)
        settings = results["set"]["settings"]
        self.assertIn("input 6.5", settings)
        self.assertIn("output -3.0", settings)
        self.assertIn("oversampling 8x", settings)
        self.assertEqual(results["set"]["oversamplingFactor"], 8)

    def test_bad_jobs_fail_with_a_message(self):
        cases = [
            ({"name": "x", "input": "missing.f32", "output": "x.f32"}, "cannot read"),
            ({"name": "x", "input": "in.f32", "output": "x.f32", "oversampling": "3x"}, "not a choice"),
            ({"name": "x", "input": "in.f32", "output": "x.f32", "inputDb": 40}, "out of range"),
            ({"name": "x", "input": "in.f32"}, "no 'output'"),
            ({"name": "x", "input": "in.f32", "output": "x.f32", "block": 0}, "out of range"),
        ]
        for job, message in cases:
            with self.subTest(message=message):
                done, _ = self.run_jobs([job])
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)

    def test_usage(self):
        self.assertEqual(subprocess.run([TOOL], capture_output=True).returncode, 2)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
